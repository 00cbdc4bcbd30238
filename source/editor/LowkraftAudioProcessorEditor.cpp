#include "LowkraftAudioProcessorEditor.h"

#include "EditorDesign.h"
#include "EditorLayout.h"
#include "ValueEntry.h"
#include "displays/Artwork.h"
#include "displays/MassDisplay.h"
#include "displays/Palette.h"
#include "displays/SegmentMeter.h"
#include "presets/PresetManager.h"
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
const juce::Colour black = juce::Colours::black;
const juce::Colour white = juce::Colours::white;

/** The readout and value-entry text: textPale brightened by 0.16 (0xffe0e8e4). */
const juce::Colour activeReadoutColour = Palette::textPale.brighter (0.16f);

/** Parameter IDs of the six knobs, in knob order: depth, weight, bite, movement, mix, output. */
const std::array<const char*, 6> knobParameterIds{ ParameterIds::sub,      ParameterIds::body, ParameterIds::bite,
                                                   ParameterIds::movement, ParameterIds::mix,  ParameterIds::output };

void drawScrew (juce::Graphics& g, float x, float y)
{
    // A 14-unit head with a 12-unit rim and a diagonal slot 7 units long.
    g.setColour (juce::Colour (0xff050e0f));
    g.fillEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f);
    g.setColour (juce::Colour (0xff526966));
    g.drawEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f, 1.0f);
    g.setColour (juce::Colour (0xff081415));
    g.drawLine (x - 3.5f, y - 3.5f, x + 3.5f, y + 3.5f, 1.2f);
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}
juce::Font plainFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}
} // namespace

LowkraftAudioProcessorEditor::LowkraftAudioProcessorEditor (LowkraftAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit)
    , audioProcessor (processorToEdit)
{
    lookAndFeel = std::make_unique<LowkraftLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, EditorDesign::tooltipDelayMs);
    // The tip's rounded corners and its shadow show the editor through them.
    tooltipWindow->setOpaque (false);

    valueEntry.setMultiLine (false);
    valueEntry.setJustification (juce::Justification::centred);
    valueEntry.setFont (boldFont (11.5f));
    valueEntry.setColour (juce::TextEditor::textColourId, activeReadoutColour);
    valueEntry.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff050f10));
    valueEntry.setColour (juce::TextEditor::outlineColourId, Palette::labelTan.withAlpha ((juce::uint8) 199));
    valueEntry.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentAmber.withAlpha ((juce::uint8) 230));
    valueEntry.setInputRestrictions (EditorDesign::valueEntryMaxLength, EditorDesign::valueEntryAllowedCharacters);
    valueEntry.onReturnKey = [this] { commitValueEntry(); };
    valueEntry.onEscapeKey = [this] { cancelValueEntry(); };
    valueEntry.onFocusLost = [this]
    {
        // Hiding the box after a commit or cancel also takes its focus; by then nothing is being edited.
        if (editingKnob != nullptr)
            commitValueEntry();
    };
    addChildComponent (valueEntry);

    massDisplay = std::make_unique<MassDisplay> (audioProcessor);
    inputMeter = std::make_unique<SegmentMeter> (audioProcessor, true);
    outputMeter = std::make_unique<SegmentMeter> (audioProcessor, false);
    addAndMakeVisible (*massDisplay);
    addAndMakeVisible (*inputMeter);
    addAndMakeVisible (*outputMeter);

    setupKnob (depthKnob, "DEPTH");
    setupKnob (weightKnob, "WEIGHT");
    setupKnob (biteKnob, "BITE");
    setupKnob (movementKnob, "MOVEMENT");
    setupKnob (mixKnob, "MIX");
    setupKnob (outputKnob, "OUTPUT");

    depthKnob.setTooltip ("Octave-down, level-following sub foundation.");
    weightKnob.setTooltip ("Low-mid weight and stereo harmonics.");
    biteKnob.setTooltip ("Upper-bass harmonics and edge.");
    movementKnob.setTooltip ("Envelope-reactive pitch and harmonic motion.");
    mixKnob.setTooltip ("Blend original and processed signal.");
    outputKnob.setTooltip ("Final output trim.");

    for (auto* toggle : { &monoLowsButton, &followButton, &driveButton, &killTrenchButton })
    {
        addAndMakeVisible (*toggle);
        toggle->setClickingTogglesState (true);
    }
    monoLowsButton.setTooltip ("Mono-sums the source low band.");
    followButton.setTooltip ("Track one octave below source. Off: fixed 55 Hz.");
    driveButton.setTooltip ("Wet-only final saturation.");
    killTrenchButton.setTooltip ("24 dB/oct high-pass at 20 Hz to remove infrasonic rumble.");

    for (auto* button : { &prevPresetButton, &nextPresetButton, &saveButton, &initButton, &presetMenuButton })
        addAndMakeVisible (*button);

    auto& parameters = audioProcessor.apvts;
    const auto knobs = allKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        sliderAttachments.push_back (std::make_unique<SliderAttachment> (parameters, knobParameterIds[i], *knobs[i]));

    monoLowsAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::monoLows, monoLowsButton);
    followAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::follow, followButton);
    driveAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::drive, driveButton);
    killTrenchAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::killTrench, killTrenchButton);

    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (+1); };
    saveButton.onClick = [this]
    {
        auto& presets = audioProcessor.presetManager;
        presets.saveCurrentPreset();
        repaint();
    };
    initButton.onClick = [this]
    {
        audioProcessor.presetManager.loadDefaultPreset();
        repaint();
    };
    presetMenuButton.onClick = [this] { showPresetMenu(); };

    presetLabel = getPresetLabelText();

    setResizable (true, true);
    setResizeLimits (EditorDesign::minimumWidth, EditorDesign::minimumHeight, EditorDesign::maximumWidth,
                     EditorDesign::maximumHeight);
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (EditorDesign::aspectRatio);

    readoutLayer = std::make_unique<OverlayLayer> ([this] (juce::Graphics& g) { paintReadoutsAndCaptions (g); });
    addAndMakeVisible (*readoutLayer);

    // Added after every other child, so that it lies above them all when shown.
    addChildComponent (presetDialog);

    setSize (EditorDesign::designWidth, EditorDesign::designHeight);

    startTimer (EditorDesign::timerIntervalMs);
}

LowkraftAudioProcessorEditor::~LowkraftAudioProcessorEditor()
{
    stopTimer();
    // The look-and-feel member dies before the editor's base; nothing may point at it by then.
    setLookAndFeel (nullptr);
}

void LowkraftAudioProcessorEditor::setupKnob (LowkraftKnobSlider& knob, const juce::String& label)
{
    knob.applyStandardConfiguration (label);
    knob.onInteraction = [this] (LowkraftKnobSlider& k, bool released) { handleKnobInteraction (k, released); };
    knob.onDoubleClick = [this] (LowkraftKnobSlider& k) { openValueEntry (k); };
    knob.onValueChange = [this, &knob] { handleKnobValueChange (knob); };
    addAndMakeVisible (knob);
}

std::array<LowkraftKnobSlider*, 6> LowkraftAudioProcessorEditor::allKnobs()
{
    return { &depthKnob, &weightKnob, &biteKnob, &movementKnob, &mixKnob, &outputKnob };
}

std::array<const LowkraftKnobSlider*, 6> LowkraftAudioProcessorEditor::allKnobs() const
{
    return { &depthKnob, &weightKnob, &biteKnob, &movementKnob, &mixKnob, &outputKnob };
}

bool LowkraftAudioProcessorEditor::isLargeKnob (const LowkraftKnobSlider& knob) const
{
    return &knob == &depthKnob || &knob == &weightKnob || &knob == &biteKnob || &knob == &movementKnob;
}

const char* LowkraftAudioProcessorEditor::parameterIdOf (const LowkraftKnobSlider& knob) const
{
    const auto knobs = allKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] == &knob)
            return knobParameterIds[i];
    return nullptr;
}

float LowkraftAudioProcessorEditor::scale() const
{
    return static_cast<float> (getWidth()) / static_cast<float> (EditorDesign::designWidth);
}

//==============================================================================
void LowkraftAudioProcessorEditor::resized()
{
    const auto layout = EditorLayout::compute (getWidth(), getHeight());

    inputMeter->setBounds (layout.inputMeter);
    outputMeter->setBounds (layout.outputMeter);
    massDisplay->setBounds (layout.massDisplay);

    depthKnob.setBounds (layout.largeKnobs[0]);
    weightKnob.setBounds (layout.largeKnobs[1]);
    biteKnob.setBounds (layout.largeKnobs[2]);
    movementKnob.setBounds (layout.largeKnobs[3]);

    monoLowsButton.setBounds (layout.toggles[0]);
    followButton.setBounds (layout.toggles[1]);
    driveButton.setBounds (layout.toggles[2]);
    killTrenchButton.setBounds (layout.toggles[3]);

    mixKnob.setBounds (layout.mixKnob);
    outputKnob.setBounds (layout.outputKnob);

    prevPresetButton.setBounds (layout.prevPresetButton);
    nextPresetButton.setBounds (layout.nextPresetButton);
    saveButton.setBounds (layout.saveButton);
    initButton.setBounds (layout.initButton);
    presetMenuButton.setBounds (layout.presetMenuButton);

    if (editingKnob != nullptr)
        valueEntry.setBounds (getReadoutBounds (*editingKnob));

    if (readoutLayer != nullptr)
        readoutLayer->setBounds (getLocalBounds());

    presetDialog.setBounds (getLocalBounds());
}

void LowkraftAudioProcessorEditor::setKeepsPaintedImages (bool shouldKeep)
{
    keepsPaintedImages = shouldKeep;
    keptBackground = {};
    massDisplay->setKeepsPaintedImages (shouldKeep);
    repaint();
}

void LowkraftAudioProcessorEditor::timerCallback()
{
    // Each display is repainted only when what it shows has changed: with nothing playing the
    // editor paints nothing at all.
    if (massDisplay->update())
        massDisplay->repaint();
    for (auto* meter : { inputMeter.get(), outputMeter.get() })
        if (meter->needsRepaint())
            meter->repaint();

    if (auto label = getPresetLabelText(); label != presetLabel)
    {
        presetLabel = label;
        repaint (EditorLayout::compute (getWidth(), getHeight()).headerStrip);
    }

    bool readoutActive = false;
    for (const auto* knob : allKnobs())
        if (isReadoutActive (*knob))
        {
            readoutActive = true;
            break;
        }

    // A full repaint when the last active readout goes idle is what clears an expired hold.
    if (readoutActive != anyReadoutActive)
    {
        anyReadoutActive = readoutActive;
        repaint();
    }
}

//==============================================================================
void LowkraftAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (!keepsPaintedImages || !drawKeptBackground (g))
        paintBackground (g);
    // Last, over the kept image: nothing painted after it in the background's order (the vents, the
    // dividers) comes near the label, so the order makes no difference to a pixel.
    paintPresetLabel (g);
}

bool LowkraftAudioProcessorEditor::drawKeptBackground (juce::Graphics& g)
{
    // The image holds device pixels: it can stand in for painting only where each of its pixels
    // lands on exactly one pixel of the context.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto isWhole = [] (float value) { return std::abs (value - std::round (value)) < 1.0e-3f; };
    const auto imageWidth = static_cast<float> (getWidth()) * pixelScale;
    const auto imageHeight = static_cast<float> (getHeight()) * pixelScale;
    if (pixelScale <= 0.0f || !isWhole (imageWidth) || !isWhole (imageHeight) || imageWidth < 1.0f ||
        imageHeight < 1.0f)
        return false;
    if (auto* peer = getPeer())
    {
        const auto origin = peer->getComponent().getLocalPoint (this, juce::Point<float>()) * pixelScale;
        if (!isWhole (origin.x) || !isWhole (origin.y))
            return false;
    }

    auto& kept = keptBackground;
    if (kept.image.isNull() || kept.width != getWidth() || kept.height != getHeight() || kept.pixelScale != pixelScale)
    {
        kept.image = {};
        kept.image = juce::Image (juce::Image::RGB, juce::roundToInt (imageWidth), juce::roundToInt (imageHeight),
                                  false, juce::SoftwareImageType());
        {
            juce::Graphics imageGraphics (kept.image);
            imageGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
            paintBackground (imageGraphics);
        }
        kept.width = getWidth();
        kept.height = getHeight();
        kept.pixelScale = pixelScale;
    }

    // Every pixel of the background is opaque (the image has no alpha), so drawing it replaces what
    // lies under it.
    g.setOpacity (1.0f);
    g.drawImageTransformed (kept.image, juce::AffineTransform::scale (1.0f / pixelScale));
    return true;
}

void LowkraftAudioProcessorEditor::paintPresetLabel (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const float s = scale();
    const juce::Rectangle<int> box (juce::roundToInt (0.39f * w), juce::roundToInt (26.0f * s),
                                    juce::roundToInt (0.3f * w), juce::roundToInt (39.0f * s));
    if (!g.clipRegionIntersects (box))
        return;

    g.setColour (juce::Colour (0xff2d1e0d));
    g.setFont (boldFont (15.0f * s));
    g.drawText (getPresetLabelText(), box, juce::Justification::centred, true);
}

void LowkraftAudioProcessorEditor::paintBackground (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const float s = scale();
    auto r = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };

    g.fillAll (juce::Colour (0xff020a0b));

    // Panel: 10 units in from the window's edges.
    constexpr float panelInset = 10.0f;
    constexpr float panelCorner = 10.0f;
    const float panelWidth = juce::jmax (w - 2.0f * panelInset, 0.0f);
    const float panelHeight = juce::jmax (h - 2.0f * panelInset, 0.0f);
    const juce::Rectangle<float> panel{ panelInset, panelInset, panelWidth, panelHeight };

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff193839), panelInset + panelWidth / 2.0f, panelInset,
                                             juce::Colour (0xff081c1e), panelInset + panelWidth / 2.0f,
                                             panelInset + panelHeight, false));
    g.fillRoundedRectangle (panel, panelCorner);

    // The overlay art is tiled at one image pixel per unit, not scaled with the window.
    if (const auto& overlay = overlayArtImage(); overlay.isValid())
    {
        constexpr float overlayOpacity = 0.28f;
        g.setTiledImageFill (overlay, static_cast<int> (panelInset), static_cast<int> (panelInset), overlayOpacity);
        g.fillRoundedRectangle (panel, panelCorner);
    }

    g.setColour (juce::Colour (0xff5d7e78));
    g.drawRoundedRectangle (panel, panelCorner, 1.3f);

    g.setColour (black.withAlpha (0.65f));
    g.drawRoundedRectangle (
        { 14.0f, 14.0f, juce::jmax (panelWidth - 8.0f, 0.0f), juce::jmax (panelHeight - 8.0f, 0.0f) }, 7.0f, 3.0f);

    // Dust: the same seeded pattern on every paint, stretched with the panel.
    {
        constexpr juce::int64 dustSeed = 0xba55;
        constexpr int numSpeckles = 900;
        juce::Random dust (dustSeed);
        g.setColour (white.withAlpha (0.035f));
        for (int i = 0; i < numSpeckles; ++i)
        {
            const float x = panelInset + panelWidth * dust.nextFloat();
            const float y = panelInset + panelHeight * dust.nextFloat();
            g.fillRect (x, y, 1.0f, 1.0f);
        }
    }

    // Screws 17 units in from each corner of the panel.
    drawScrew (g, 27.0f, 27.0f);
    drawScrew (g, panelWidth - 7.0f, 27.0f);
    drawScrew (g, 27.0f, panelHeight - 7.0f);
    drawScrew (g, panelWidth - 7.0f, panelHeight - 7.0f);

    // Header band over the top 17 % of the window.
    const float headerBottom = 0.17f * h;
    g.setColour (black.withAlpha ((juce::uint8) 87));
    g.fillRect (panelInset, panelInset, panelWidth, headerBottom - panelInset);
    g.setColour (juce::Colour (0xff4b716c));
    g.drawLine (panelInset, headerBottom, panelWidth + panelInset, headerBottom, 1.0f);

    // Title: a dark shadow 4 s right and 6 s below, then the gradient face and a thin highlight.
    const juce::String title ("LOWKRAFT");
    g.setFont (boldFont (0.048f * w));
    g.setColour (juce::Colour (0xeb030b0b));
    g.drawText (title, juce::Rectangle<int> (r (48.0f), r (27.0f), r (420.0f), r (48.0f)), juce::Justification::left,
                true);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff7efd0), 0.0f, 22.0f * s, juce::Colour (0xff9a8358),
                                             0.0f, 70.0f * s, false));
    g.drawText (title, juce::Rectangle<int> (r (44.0f), r (21.0f), r (420.0f), r (48.0f)), juce::Justification::left,
                true);
    g.setColour (white.withAlpha ((juce::uint8) 87));
    g.drawLine (47.0f * s, 24.0f * s, 312.0f * s, 24.0f * s, 0.65f * s);

    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 250));
    g.setFont (boldFont (10.0f * s));
    g.drawText ("B A S S   I M P A C T   E N G I N E",
                juce::Rectangle<int> (r (45.0f), r (67.0f), r (300.0f), r (14.0f)), juce::Justification::left, true);
    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 230));
    g.drawLine (45.0f * s, 64.0f * s, 168.0f * s, 64.0f * s, 1.2f * s);

    // Preset label display: an amber screen in a dark bezel, framed by the "<" and ">" buttons.
    const juce::Rectangle<float> display{ 0.39f * w, 26.0f * s, 0.3f * w, 39.0f * s };
    const juce::Rectangle<float> bezel{ 0.39f * w - 14.0f * s, 14.0f * s, juce::jmax (0.3f * w + 28.0f * s, 0.0f),
                                        juce::jmax (63.0f * s, 0.0f) };
    g.setColour (juce::Colour (0xff030a0b));
    g.fillRoundedRectangle (bezel, 8.0f * s);
    g.setColour (juce::Colour (0xff324845));
    g.drawRoundedRectangle (bezel, 8.0f * s, 2.0f * s);

    g.setColour (Palette::accentAmber.withAlpha (0.2f));
    g.fillRoundedRectangle (display.expanded (5.0f * s), 5.0f * s);

    constexpr float screenCorner = 2.0f;
    g.setColour (juce::Colour (0xffffb548));
    g.fillRoundedRectangle (display, screenCorner);
    g.setColour (juce::Colour (0xff332310));
    g.drawRoundedRectangle (display, screenCorner, 2.0f);

    g.setColour (black.withAlpha (0.12f));
    const int scanLineStep = juce::jmax (1, r (4.0f));
    const int scanLinesEnd = static_cast<int> (0.39f * w + 0.3f * w);
    for (int x = static_cast<int> (0.39f * w); x < scanLinesEnd; x += scanLineStep)
        g.drawLine (static_cast<float> (x), 26.0f * s, static_cast<float> (x), 65.0f * s, 0.5f * s);

    // The label's text comes last (paintPresetLabel).

    // Vents: fixed 4 x 39 slots, 9 units apart, from 94 % of the width.
    constexpr int numVents = 5;
    for (int i = 0; i < numVents; ++i)
    {
        const juce::Rectangle<float> vent{ 0.94f * w + 9.0f * static_cast<float> (i), 28.0f, 4.0f, 39.0f };
        g.setColour (juce::Colour (0xff030c0d));
        g.fillRoundedRectangle (vent, 2.0f);
        g.setColour (white.withAlpha ((juce::uint8) 26));
        g.drawRoundedRectangle (vent, 2.0f, 0.7f);
    }

    // Dividers between the large knobs and left of the switches, down to 36 above the bottom.
    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 69));
    const float dividerBottom = h - 36.0f;
    const std::array<const LowkraftKnobSlider*, 4> largeKnobs{ &depthKnob, &weightKnob, &biteKnob, &movementKnob };
    for (size_t i = 0; i + 1 < largeKnobs.size(); ++i)
    {
        const auto left = largeKnobs[i]->getBounds();
        const auto right = largeKnobs[i + 1]->getBounds();
        const float x = static_cast<float> (left.getRight() + right.getX()) / 2.0f;
        g.drawLine (x, static_cast<float> (left.getY() + 12), x, dividerBottom, 1.0f);
    }
    const auto firstToggle = monoLowsButton.getBounds();
    const auto switchDividerX = static_cast<float> (firstToggle.getX() - 28);
    g.drawLine (switchDividerX, static_cast<float> (firstToggle.getY() - 5), switchDividerX, dividerBottom, 1.0f);
}

void LowkraftAudioProcessorEditor::paintReadoutsAndCaptions (juce::Graphics& g)
{
    const float s = scale();
    auto r = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };
    // A text away from the area being painted would draw nothing: it is not laid out at all.
    const auto paintedArea = g.getClipBounds();
    auto drawTextIn =
        [&g, paintedArea] (const juce::String& text, juce::Rectangle<int> box, juce::Justification justification)
    {
        // A margin for glyphs whose ink leaves their box by a pixel.
        constexpr int inkMargin = 4;
        if (box.expanded (inkMargin).intersects (paintedArea))
            g.drawText (text, box.toFloat(), justification, true);
    };

    auto drawReadout = [&] (const LowkraftKnobSlider& knob)
    {
        const bool active = isPressedHoveredOrHeld (knob);
        g.setColour (active ? activeReadoutColour : Palette::labelTan);
        drawTextIn (active ? getValueEditText (knob) : knob.getName(), getReadoutBounds (knob),
                    juce::Justification::centred);
        g.setColour (Palette::labelTan);
    };

    g.setColour (Palette::labelTan);

    for (const auto* knob : { &depthKnob, &weightKnob, &biteKnob, &movementKnob })
    {
        const auto bounds = knob->getBounds();
        g.setFont (plainFont (9.0f * s));
        drawTextIn ("0", { bounds.getX() + r (8.0f), bounds.getBottom() - r (7.0f), r (22.0f), r (14.0f) },
                    juce::Justification::left);
        drawTextIn ("100", { bounds.getRight() - r (38.0f), bounds.getBottom() - r (7.0f), r (30.0f), r (14.0f) },
                    juce::Justification::right);

        // While a knob is being edited its text box stands where the readout would be.
        if (knob == editingKnob)
            continue;

        g.setFont (boldFont (12.0f * s));
        drawReadout (*knob);
    }

    g.setFont (boldFont (11.0f * s));
    for (const auto* knob : { &mixKnob, &outputKnob })
        if (knob != editingKnob)
            drawReadout (*knob);

    g.setColour (Palette::labelTan);
    g.setFont (boldFont (9.0f * s));
    for (const auto* toggle : { &monoLowsButton, &followButton, &driveButton, &killTrenchButton })
    {
        const auto bounds = toggle->getBounds();
        drawTextIn (toggle->getButtonText(),
                    { bounds.getX() - r (10.0f), bounds.getY() - r (19.0f), bounds.getWidth() + r (20.0f), r (14.0f) },
                    juce::Justification::centred);
    }
}

//==============================================================================
void LowkraftAudioProcessorEditor::stepPreset (int delta)
{
    auto& presets = audioProcessor.presetManager;
    const auto names = presets.getPresetNames();
    const int numNames = names.size();
    if (numNames == 0)
        return;

    // A current name missing from the list counts as the first entry.
    const int current = juce::jmax (names.indexOf (presets.getCurrentPresetName()), 0);
    const int next = (current + numNames + delta) % numNames;
    presets.loadPreset (names[next]);
    repaint();
}

juce::PopupMenu LowkraftAudioProcessorEditor::createPresetMenu (const juce::StringArray& names,
                                                                const juce::String& currentName)
{
    juce::PopupMenu menu;
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, PresetManager::getDisplayName (names[i]), true, names[i] == currentName);
    return menu;
}

void LowkraftAudioProcessorEditor::addPitchTrackingSection (juce::PopupMenu& menu, PitchTracking current)
{
    menu.addSeparator();
    menu.addSectionHeader ("Pitch tracking");
    menu.addItem (classicTrackingItemId, "Classic", true, current == PitchTracking::classic);
    menu.addItem (preciseTrackingItemId, "Precise", true, current == PitchTracking::precise);
}

void LowkraftAudioProcessorEditor::showPresetMenu()
{
    auto& presets = audioProcessor.presetManager;
    const auto names = presets.getPresetNames();
    const auto currentName = presets.getCurrentPresetName();
    auto menu = createPresetMenu (names, currentName);
    addPresetCommands (menu, currentName);
    addPitchTrackingSection (menu, audioProcessor.getPitchTracking());

    // The choice may arrive after the window has closed: the callback holds a safe pointer, not `this`.
    juce::Component::SafePointer<LowkraftAudioProcessorEditor> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetMenuButton),
                        [safeThis, names] (int result) { handlePresetMenuResult (safeThis, names, result); });
}

void LowkraftAudioProcessorEditor::handlePresetMenuResult (
    juce::Component::SafePointer<LowkraftAudioProcessorEditor> editor, const juce::StringArray& names, int result)
{
    if (editor == nullptr)
        return;
    if (result >= saveAsCommand && result <= lastPresetCommand)
    {
        editor->runPresetCommand (result);
        return;
    }

    if (result == classicTrackingItemId || result == preciseTrackingItemId)
    {
        editor->audioProcessor.setPitchTracking (result == preciseTrackingItemId ? PitchTracking::precise
                                                                                 : PitchTracking::classic);
        editor->repaint();
        return;
    }

    // Item IDs are list index + 1; 0 means the menu was dismissed.
    if (result < 1 || result > names.size())
        return;

    editor->audioProcessor.presetManager.loadPreset (names[result - 1]);
    editor->repaint();
}

void LowkraftAudioProcessorEditor::addPresetCommands (juce::PopupMenu& menu, const juce::String& currentName)
{
    const bool onDisk = PresetManager::isUserPresetOnDisk (currentName);

    menu.addSeparator();
    menu.addItem (saveAsCommand, juce::String (juce::CharPointer_UTF8 ("Save as\xe2\x80\xa6")));
    menu.addItem (renameCommand, juce::String (juce::CharPointer_UTF8 ("Rename\xe2\x80\xa6")), onDisk);
    menu.addItem (deleteCommand, "Delete", onDisk);
    menu.addItem (restoreFactoryCommand, "Restore factory preset",
                  PresetManager::isShadowedFactoryPreset (currentName));
    menu.addItem (showFolderCommand, "Show preset folder");
}

void LowkraftAudioProcessorEditor::runPresetCommand (int command)
{
    // A value entry still open keeps its typed value rather than losing it under the dialog.
    commitValueEntry();

    switch (command)
    {
        case saveAsCommand:
            showSaveAsDialog();
            break;
        case renameCommand:
            showRenameDialog();
            break;
        case deleteCommand:
            confirmDeletePreset();
            break;
        case restoreFactoryCommand:
            confirmRestoreFactoryPreset();
            break;
        case showFolderCommand:
            showPresetFolder();
            break;
        default:
            break;
    }
}

void LowkraftAudioProcessorEditor::showSaveAsDialog()
{
    const auto current = audioProcessor.presetManager.getCurrentPresetName();
    const bool isFactoryName = findFactoryPreset (current) != nullptr;

    presetDialog.askForName ("Save preset as", isFactoryName ? PresetManager::getDisplayName (current) : current);
    presetDialog.onConfirm = [this] (const juce::String& typedName, bool replaceConfirmed)
    { finishSaveAs (typedName, replaceConfirmed); };
}

void LowkraftAudioProcessorEditor::finishSaveAs (const juce::String& typedName, bool replaceConfirmed)
{
    const auto result = audioProcessor.presetManager.savePresetAs (typedName, replaceConfirmed);
    if (result.status == PresetManager::FileResult::Status::nameTaken)
    {
        presetDialog.askToReplace (result.reason + " Replace it?", "REPLACE");
        return;
    }
    showOutcome ({}, result);
}

void LowkraftAudioProcessorEditor::showRenameDialog()
{
    const auto current = audioProcessor.presetManager.getCurrentPresetName();
    presetDialog.askForName ("Rename preset", current);
    presetDialog.onConfirm = [this, current] (const juce::String& typedName, bool)
    { finishRename (current, typedName); };
}

void LowkraftAudioProcessorEditor::finishRename (const juce::String& oldName, const juce::String& typedName)
{
    showOutcome ({}, audioProcessor.presetManager.renamePreset (oldName, typedName));
}

void LowkraftAudioProcessorEditor::confirmDeletePreset()
{
    const auto current = audioProcessor.presetManager.getCurrentPresetName();
    presetDialog.askToConfirm ("Delete preset",
                               "Delete \"" + current + "\"? Its file is removed from the preset folder.", "DELETE");
    presetDialog.onConfirm = [this, current] (const juce::String&, bool)
    { showOutcome ("Delete preset", audioProcessor.presetManager.deletePreset (current)); };
}

void LowkraftAudioProcessorEditor::confirmRestoreFactoryPreset()
{
    const auto current = audioProcessor.presetManager.getCurrentPresetName();
    presetDialog.askToConfirm ("Restore factory preset",
                               "Remove your saved version of \"" + PresetManager::getDisplayName (current) +
                                   "\" and load the built-in values?",
                               "RESTORE");
    presetDialog.onConfirm = [this, current] (const juce::String&, bool)
    { showOutcome ("Restore factory preset", audioProcessor.presetManager.restoreFactoryPreset (current)); };
}

void LowkraftAudioProcessorEditor::showOutcome (const juce::String& title, const PresetManager::FileResult& result)
{
    if (result.wasDone())
        presetDialog.close();
    else if (title.isEmpty())
        presetDialog.showRefusal (result.reason);
    else
        presetDialog.showMessage (title, result.reason);
    repaint();
}

void LowkraftAudioProcessorEditor::showPresetFolder()
{
    const auto folder = PresetManager::getUserPresetDirectory();
    folder.createDirectory();

    juce::Component::SafePointer<LowkraftAudioProcessorEditor> safeThis (this);
    folderOpener.open (folder,
                       [safeThis, folder]
                       {
                           if (safeThis != nullptr)
                               safeThis->presetDialog.showMessage (
                                   "Preset folder",
                                   "No file manager opened it. The presets are in:", folder.getFullPathName());
                       });
}

juce::String LowkraftAudioProcessorEditor::getPresetLabelText() const
{
    const auto& presets = audioProcessor.presetManager;
    const auto current = presets.getCurrentPresetName();

    constexpr int minimumDigits = 2;
    const auto number =
        juce::String (juce::jmax (presets.indexOfPreset (current), 0) + 1).paddedLeft ('0', minimumDigits);

    return number + "  " + PresetManager::getDisplayName (current).toUpperCase() + (presets.isModified() ? " *" : "");
}

//==============================================================================
bool LowkraftAudioProcessorEditor::isPressedHoveredOrHeld (const LowkraftKnobSlider& knob) const
{
    if (knob.pressed || knob.isMouseOver (true))
        return true;

    // Unsigned comparison, as the millisecond counter itself.
    return &knob == lastReleasedKnob && juce::Time::getMillisecondCounter() < readoutHoldUntilMs;
}

bool LowkraftAudioProcessorEditor::isReadoutActive (const LowkraftKnobSlider& knob) const
{
    return &knob == editingKnob || isPressedHoveredOrHeld (knob);
}

juce::Rectangle<int> LowkraftAudioProcessorEditor::getReadoutBounds (const LowkraftKnobSlider& knob) const
{
    return isLargeKnob (knob) ? EditorLayout::largeKnobReadoutBounds (knob.getBounds(), scale())
                              : EditorLayout::smallKnobReadoutBounds (knob.getBounds(), scale());
}

juce::String LowkraftAudioProcessorEditor::getValueEditText (const LowkraftKnobSlider& knob) const
{
    return ValueEntry::formatValue (knob.getValue(),
                                    &knob == &outputKnob ? ValueEntry::Unit::decibels : ValueEntry::Unit::fraction);
}

void LowkraftAudioProcessorEditor::handleKnobInteraction (LowkraftKnobSlider& knob, bool released)
{
    if (released)
    {
        lastReleasedKnob = &knob;
        readoutHoldUntilMs = juce::Time::getMillisecondCounter() + EditorDesign::readoutHoldMs;
    }
    repaint (getReadoutBounds (knob));
}

void LowkraftAudioProcessorEditor::handleKnobValueChange (LowkraftKnobSlider& knob)
{
    if (isReadoutActive (knob))
        repaint (getReadoutBounds (knob));
}

void LowkraftAudioProcessorEditor::openValueEntry (LowkraftKnobSlider& knob)
{
    if (editingKnob != nullptr && editingKnob != &knob)
        commitValueEntry();

    editingKnob = &knob;
    lastReleasedKnob = nullptr;
    readoutHoldUntilMs = 0;

    valueEntry.setText (getValueEditText (knob), false);
    valueEntry.setBounds (getReadoutBounds (knob));
    valueEntry.setVisible (true);
    valueEntry.grabKeyboardFocus();
    valueEntry.selectAll();
    repaint (getReadoutBounds (knob));
}

void LowkraftAudioProcessorEditor::closeValueEntry (LowkraftKnobSlider& knob)
{
    editingKnob = nullptr;
    lastReleasedKnob = nullptr;
    valueEntry.setVisible (false);
    repaint (getReadoutBounds (knob));
}

void LowkraftAudioProcessorEditor::commitValueEntry()
{
    if (editingKnob == nullptr)
        return;

    auto& knob = *editingKnob;
    const auto unit = &knob == &outputKnob ? ValueEntry::Unit::decibels : ValueEntry::Unit::fraction;
    const auto typed =
        ValueEntry::parseTypedValue (valueEntry.getText(), unit, { knob.getMinimum(), knob.getMaximum() });

    if (typed.has_value())
    {
        if (auto* parameter = audioProcessor.apvts.getParameter (parameterIdOf (knob)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (*typed)));
            parameter->endChangeGesture();
        }
        knob.setValue (*typed, juce::dontSendNotification);
    }

    closeValueEntry (knob);
}

void LowkraftAudioProcessorEditor::cancelValueEntry()
{
    if (editingKnob != nullptr)
        closeValueEntry (*editingKnob);
}
