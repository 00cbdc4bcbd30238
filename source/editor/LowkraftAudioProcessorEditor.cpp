#include "LowkraftAudioProcessorEditor.h"

#include "EditorDesign.h"
#include "ValueEntry.h"
#include "displays/MassDisplay.h"
#include "displays/Palette.h"
#include "displays/SegmentMeter.h"
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <algorithm>

namespace
{
juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}
juce::Font plainFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

/** Where each knob of the table sits: the four large ones in a row, then MIX and OUTPUT. */
std::array<juce::Rectangle<int>, KnobTable::numKnobs> knobBoundsIn (const EditorLayout& layout)
{
    return { layout.largeKnobs[0], layout.largeKnobs[1], layout.largeKnobs[2],
             layout.largeKnobs[3], layout.mixKnob,       layout.outputKnob };
}
} // namespace

LowkraftAudioProcessorEditor::LowkraftAudioProcessorEditor (LowkraftAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit)
    , audioProcessor (processorToEdit)
    , presetCommands (processorToEdit.presetManager, *this)
{
    lookAndFeel = std::make_unique<LowkraftLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, EditorDesign::tooltipDelayMs);
    // The tip's rounded corners and its shadow show the editor through them.
    tooltipWindow->setOpaque (false);

    valueEntry.setMultiLine (false);
    valueEntry.setJustification (juce::Justification::centred);
    valueEntry.setFont (boldFont (11.5f));
    valueEntry.setColour (juce::TextEditor::textColourId, Palette::activeText);
    valueEntry.setColour (juce::TextEditor::backgroundColourId, Palette::fieldBackground);
    valueEntry.setColour (juce::TextEditor::outlineColourId, Palette::fieldOutline);
    valueEntry.setColour (juce::TextEditor::focusedOutlineColourId, Palette::fieldFocusedOutline);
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

    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], KnobTable::knobs[i]);

    for (auto* toggle : { &monoLowsButton, &followButton, &driveButton, &killTrenchButton })
    {
        addAndMakeVisible (*toggle);
        toggle->setClickingTogglesState (true);
    }
    monoLowsButton.setTooltip ("Mono-sums the source low band.");
    followButton.setTooltip ("Track one octave below source. Off: fixed 55 Hz.");
    driveButton.setTooltip ("Wet-only final saturation.");
    killTrenchButton.setTooltip ("24 dB/oct high-pass at 20 Hz to remove infrasonic rumble.");

    presetBar = std::make_unique<PresetBar> (audioProcessor, presetCommands, *this);
    // A value entry still open keeps its typed value rather than losing it under a dialog.
    presetCommands.beforeCommand = [this] { commitValueEntry(); };

    auto& parameters = audioProcessor.apvts;
    for (size_t i = 0; i < knobs.size(); ++i)
        sliderAttachments.push_back (
            std::make_unique<SliderAttachment> (parameters, KnobTable::knobs[i].parameterId, knobs[i]));

    monoLowsAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::monoLows, monoLowsButton);
    followAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::follow, followButton);
    driveAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::drive, driveButton);
    killTrenchAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::killTrench, killTrenchButton);

    setResizable (true, true);
    setResizeLimits (EditorDesign::minimumWidth, EditorDesign::minimumHeight, EditorDesign::maximumWidth,
                     EditorDesign::maximumHeight);
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (EditorDesign::aspectRatio);

    readoutLayer = std::make_unique<OverlayLayer> ([this] (juce::Graphics& g) { paintReadoutsAndCaptions (g); });
    addAndMakeVisible (*readoutLayer);

    // Added after every other child, so that it lies above them all when shown.
    addChildComponent (presetCommands.getDialog());

    setSize (EditorDesign::designWidth, EditorDesign::designHeight);

    startTimer (EditorDesign::timerIntervalMs);
}

LowkraftAudioProcessorEditor::~LowkraftAudioProcessorEditor()
{
    stopTimer();
    // The look-and-feel member dies before the editor's base; nothing may point at it by then.
    setLookAndFeel (nullptr);
}

void LowkraftAudioProcessorEditor::setupKnob (LowkraftKnobSlider& knob, const KnobSpec& spec)
{
    knob.applyStandardConfiguration (spec.caption);
    knob.setTooltip (spec.tooltip);
    knob.onInteraction = [this] (LowkraftKnobSlider& k, bool released) { handleKnobInteraction (k, released); };
    knob.onDoubleClick = [this] (LowkraftKnobSlider& k) { openValueEntry (k); };
    knob.onValueChange = [this, &knob] { handleKnobValueChange (knob); };
    addAndMakeVisible (knob);
}

const KnobSpec& LowkraftAudioProcessorEditor::specOf (const LowkraftKnobSlider& knob) const
{
    const auto index = static_cast<size_t> (&knob - knobs.data());
    jassert (index < knobs.size());
    return KnobTable::knobs[index];
}

//==============================================================================
void LowkraftAudioProcessorEditor::resized()
{
    layout = EditorLayout::compute (getWidth(), getHeight());

    inputMeter->setBounds (layout.inputMeter);
    outputMeter->setBounds (layout.outputMeter);
    massDisplay->setBounds (layout.massDisplay);

    const auto knobBounds = knobBoundsIn (layout);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds (knobBounds[i]);

    monoLowsButton.setBounds (layout.toggles[0]);
    followButton.setBounds (layout.toggles[1]);
    driveButton.setBounds (layout.toggles[2]);
    killTrenchButton.setBounds (layout.toggles[3]);

    presetBar->setBounds (layout);

    if (editingKnob != nullptr)
        valueEntry.setBounds (getReadoutBounds (*editingKnob));

    if (readoutLayer != nullptr)
        readoutLayer->setBounds (getLocalBounds());

    presetCommands.getDialog().setBounds (getLocalBounds());
}

void LowkraftAudioProcessorEditor::setKeepsPaintedImages (bool shouldKeep)
{
    background.setKeepsImage (shouldKeep);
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

    presetBar->update();

    const bool readoutActive =
        std::any_of (knobs.begin(), knobs.end(), [this] (const auto& knob) { return isReadoutActive (knob); });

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
    background.draw (g, *this, layout);
    // Last, over the kept image: nothing painted after it in the background's order (the vents, the
    // dividers) comes near the label, so the order makes no difference to a pixel.
    presetBar->paintLabel (g);
}

void LowkraftAudioProcessorEditor::paintReadoutsAndCaptions (juce::Graphics& g)
{
    const float s = layout.scale;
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
        g.setColour (active ? Palette::activeText : Palette::labelTan);
        drawTextIn (active ? getValueEditText (knob) : knob.getName(), getReadoutBounds (knob),
                    juce::Justification::centred);
        g.setColour (Palette::labelTan);
    };

    g.setColour (Palette::labelTan);

    for (const auto& knob : knobs)
    {
        if (!specOf (knob).large)
            continue;

        const auto bounds = knob.getBounds();
        g.setFont (plainFont (9.0f * s));
        drawTextIn ("0", { bounds.getX() + r (8.0f), bounds.getBottom() - r (7.0f), r (22.0f), r (14.0f) },
                    juce::Justification::left);
        drawTextIn ("100", { bounds.getRight() - r (38.0f), bounds.getBottom() - r (7.0f), r (30.0f), r (14.0f) },
                    juce::Justification::right);

        // While a knob is being edited its text box stands where the readout would be.
        if (&knob == editingKnob)
            continue;

        g.setFont (boldFont (12.0f * s));
        drawReadout (knob);
    }

    g.setFont (boldFont (11.0f * s));
    for (const auto& knob : knobs)
        if (!specOf (knob).large && &knob != editingKnob)
            drawReadout (knob);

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
    return specOf (knob).large ? EditorLayout::largeKnobReadoutBounds (knob.getBounds(), layout.scale)
                               : EditorLayout::smallKnobReadoutBounds (knob.getBounds(), layout.scale);
}

juce::String LowkraftAudioProcessorEditor::getValueEditText (const LowkraftKnobSlider& knob) const
{
    return ValueEntry::formatValue (knob.getValue(), specOf (knob).unit);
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
    const auto& spec = specOf (knob);
    const auto typed =
        ValueEntry::parseTypedValue (valueEntry.getText(), spec.unit, { knob.getMinimum(), knob.getMaximum() });

    if (typed.has_value())
    {
        if (auto* parameter = audioProcessor.apvts.getParameter (spec.parameterId))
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
