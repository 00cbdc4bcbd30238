#include "LowkraftAudioProcessorEditor.h"

#include "EditorDesign.h"
#include "ValueEntry.h"
#include "displays/MassDisplay.h"
#include "displays/Palette.h"
#include "displays/SegmentMeter.h"
#include "displays/SubNoteReadout.h"
#include "model/EditorModel.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>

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

LowkraftAudioProcessorEditor::LowkraftAudioProcessorEditor (EditorModel& modelToEdit)
    : AudioProcessorEditor (modelToEdit.getParameterTree().processor)
    , model (modelToEdit)
    , presetCommands (modelToEdit.getPresetManager(), *this)
{
    lookAndFeel = std::make_unique<LowkraftLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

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

    massDisplay = std::make_unique<MassDisplay> (model);
    inputMeter = std::make_unique<SegmentMeter> (model, true);
    outputMeter = std::make_unique<SegmentMeter> (model, false);
    addAndMakeVisible (*massDisplay);
    addAndMakeVisible (*inputMeter);
    addAndMakeVisible (*outputMeter);
    subNoteReadout = std::make_unique<SubNoteReadout> (model);
    addAndMakeVisible (*subNoteReadout);
    trackingSelector = std::make_unique<TrackingSelector> (model);
    addAndMakeVisible (*trackingSelector);
    listenToAddedButton = std::make_unique<ListenToAddedButton> (model);
    addAndMakeVisible (*listenToAddedButton);

    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], KnobTable::knobs[i]);

    for (size_t i = 0; i < switches.size(); ++i)
    {
        auto& lever = switches[i];
        const auto& spec = SwitchTable::switches[i];
        lever.setButtonText (spec.caption);
        lever.setClickingTogglesState (true);
        lever.setTooltip (spec.tooltip);
        lever.setTitle (spec.title);
        lever.setDescription (spec.tooltip);
        addAndMakeVisible (lever);
    }

    presetBar = std::make_unique<PresetBar> (model, presetCommands, *this);
    // A value entry still open keeps its typed value rather than losing it under a dialog.
    presetCommands.beforeCommand = [this] { commitValueEntry(); };

    auto& parameters = model.getParameterTree();
    for (size_t i = 0; i < knobs.size(); ++i)
        sliderAttachments.push_back (
            std::make_unique<SliderAttachment> (parameters, KnobTable::knobs[i].parameterId, knobs[i]));

    for (size_t i = 0; i < switches.size(); ++i)
        switchAttachments.push_back (
            std::make_unique<ButtonAttachment> (parameters, SwitchTable::switches[i].parameterId, switches[i]));

    // Screen readers hear the values as the readouts show them (the attachments set the
    // parameters' own texts), and can type them as into the value entry.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto unit = KnobTable::knobs[i].unit;
        knob.textFromValueFunction = [unit] (double value) { return ValueEntry::formatValue (value, unit); };
        knob.valueFromTextFunction = [unit, &knob] (const juce::String& text)
        {
            return ValueEntry::parseTypedValue (text, unit, { knob.getMinimum(), knob.getMaximum() })
                .value_or (knob.getValue());
        };
    }

    levelsInfo = std::make_unique<AccessibleInfo> (
        juce::AccessibilityRole::group, "Levels",
        "Input and output meters around the mass display, which shows the low end added.",
        [this] { return levelsText; });
    levelsText = currentLevelsText();
    // The meters and the mass display are read through the group.
    massDisplay->setAccessible (false);
    inputMeter->setAccessible (false);
    outputMeter->setAccessible (false);
    addAndMakeVisible (*levelsInfo);

    setResizable (true, true);
    setResizeLimits (EditorDesign::minimumWidth, EditorDesign::minimumHeight, EditorDesign::maximumWidth,
                     EditorDesign::maximumHeight);
    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (EditorDesign::aspectRatio);
    // A handle for the mouse alone: nothing for a screen reader to find.
    if (resizableCorner != nullptr)
        resizableCorner->setAccessible (false);

    readoutLayer = std::make_unique<OverlayLayer> ([this] (juce::Graphics& g) { paintReadoutsAndCaptions (g); });
    addAndMakeVisible (*readoutLayer);
    focusRing = std::make_unique<FocusRing>();
    addAndMakeVisible (*focusRing);

    // Keyboard: the editor holds the focus itself when its window gets it (so that no control
    // does, and unused keys go on), and Tab goes round its controls only. A click never moves the
    // focus to a control: a button that had it would take the host's Space.
    // Every pixel is painted, by the background or the displays: the window behind is not.
    setOpaque (true);
    setTitle ("Lowkraft");
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    const auto order = readingOrder();
    for (size_t i = 0; i < order.size(); ++i)
    {
        order[i]->setExplicitFocusOrder (static_cast<int> (i) + 1);
        order[i]->setMouseClickGrabsKeyboardFocus (false);
    }
    announce = [] (const juce::String& text)
    { juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::medium); };

    // Added after every other child, so that it lies above them all when shown.
    addChildComponent (presetCommands.getDialog());

    setSize (EditorDesign::designWidth, EditorDesign::designHeight);

    // The pointer entering any child makes the tooltip window at once; leaving is noticed on a tick.
    addMouseListener (this, true);
    refreshClock = std::make_unique<RefreshClock> (*this, [this] { tick(); });
}

LowkraftAudioProcessorEditor::~LowkraftAudioProcessorEditor()
{
    refreshClock.reset();
    removeMouseListener (this);
    // Listening to what is added ends with the window, so that no project is left without its dry
    // signal.
    model.setListeningToAdded (false);
    // The look-and-feel member dies before the editor's base; nothing may point at it by then.
    setLookAndFeel (nullptr);
}

void LowkraftAudioProcessorEditor::setupKnob (LowkraftKnobSlider& knob, const KnobSpec& spec)
{
    knob.applyStandardConfiguration (spec.caption);
    knob.setTooltip (spec.tooltip);
    knob.setTitle (spec.title);
    knob.setDescription (spec.tooltip);
    knob.setWantsKeyboardFocus (true);
    knob.onReturnKey = [this] (LowkraftKnobSlider& k)
    {
        openValueEntry (k);
        valueEntryOpenedByKey = true;
    };
    knob.onKeyboardChange = [this] (LowkraftKnobSlider& k)
    {
        // The readout shows the new value for a while, as after a drag.
        handleKnobInteraction (k, true);
        if (announce)
            announce (specOf (k).title + juce::String (" ") + getValueEditText (k));
    };
    knob.onInteraction = [this] (LowkraftKnobSlider& k, bool released) { handleKnobInteraction (k, released); };
    knob.onDoubleClick = [this] (LowkraftKnobSlider& k) { openValueEntry (k); };
    knob.onValueChange = [this, &knob] { handleKnobValueChange (knob); };
    addAndMakeVisible (knob);
}

std::vector<juce::Component*> LowkraftAudioProcessorEditor::readingOrder()
{
    auto& bar = *presetBar;
    std::vector<juce::Component*> order{ &bar.prevButton,          &bar.getLabelInfo(),  &bar.nextButton,
                                         &bar.saveButton,          &bar.initButton,      &bar.menuButton,
                                         levelsInfo.get(),         subNoteReadout.get(), trackingSelector.get(),
                                         listenToAddedButton.get() };
    for (auto& knob : knobs)
        if (specOf (knob).large)
            order.push_back (&knob);
    for (auto& lever : switches)
        order.push_back (&lever);
    for (auto& knob : knobs)
        if (!specOf (knob).large)
            order.push_back (&knob);
    return order;
}

bool LowkraftAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (!key.isKeyCode (juce::KeyPress::tabKey) || !hasKeyboardFocus (false))
        return false;

    // From the editor itself into its controls; between them the framework moves the focus.
    auto traverser = createKeyboardFocusTraverser();
    const auto controls = traverser->getAllComponents (this);
    if (controls.empty())
        return false;
    (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
    return true;
}

juce::String LowkraftAudioProcessorEditor::describeLevels (float inputDb, float outputDb)
{
    auto side = [] (const char* name, float levelDb)
    {
        // Below the meters' lowest lamp nothing shows.
        if (!(levelDb >= SegmentMeter::segmentThresholdDb (0)))
            return juce::String (name) + " silent";
        const int wholeDb = juce::roundToInt (levelDb);
        const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
        return juce::String (name) + " " + (wholeDb < 0 ? minus + juce::String (-wholeDb) : juce::String (wholeDb)) +
               " dB";
    };
    return side ("input", inputDb) + ", " + side ("output", outputDb);
}

juce::String LowkraftAudioProcessorEditor::currentLevelsText() const
{
    auto louder = [] (const EditorModel::MeterValues& values)
    { return juce::jmax (values[0].load (std::memory_order_relaxed), values[1].load (std::memory_order_relaxed)); };
    return describeLevels (louder (model.getRmsDb (true)), louder (model.getRmsDb (false)));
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
    subNoteReadout->setBounds (layout.subNoteReadout);
    trackingSelector->setBounds (layout.trackingSelector);
    listenToAddedButton->setBounds (layout.listenToAdded);

    levelsInfo->setBounds (layout.inputMeter.getUnion (layout.outputMeter));

    const auto knobBounds = knobBoundsIn (layout);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds (knobBounds[i]);

    for (size_t i = 0; i < switches.size(); ++i)
        switches[i].setBounds (layout.toggles[i]);

    presetBar->setBounds (layout);

    if (editingKnob != nullptr)
        valueEntry.setBounds (getReadoutBounds (*editingKnob));

    if (readoutLayer != nullptr)
        readoutLayer->setBounds (getLocalBounds());
    if (focusRing != nullptr)
    {
        focusRing->setBounds (getLocalBounds());
        focusRing->showAround (focusRing->getTarget());
    }

    presetCommands.getDialog().setBounds (getLocalBounds());
}

void LowkraftAudioProcessorEditor::setKeepsPaintedImages (bool shouldKeep)
{
    background.setKeepsImage (shouldKeep);
    massDisplay->setKeepsPaintedImages (shouldKeep);
    repaint();
}

void LowkraftAudioProcessorEditor::mouseEnter (const juce::MouseEvent&)
{
    updateTooltipWindow();
}

void LowkraftAudioProcessorEditor::updateTooltipWindow()
{
    const bool pointerOver = isMouseOverOrDragging (true);
    if (pointerOver && tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, EditorDesign::tooltipDelayMs);
        // The tip's rounded corners and its shadow show the editor through them.
        tooltipWindow->setOpaque (false);
    }
    else if (!pointerOver && tooltipWindow != nullptr)
    {
        tooltipWindow.reset();
    }
}

void LowkraftAudioProcessorEditor::tick()
{
    updateTooltipWindow();

    // Each display repaints only what has changed: with nothing playing the editor paints nothing
    // at all, while music plays the plot and the lamps and markers that move.
    if (massDisplay->update())
        massDisplay->repaint (massDisplay->getChangingArea());
    subNoteReadout->update(); // these three repaint only on a change
    trackingSelector->update();
    listenToAddedButton->update();
    for (auto* meter : { inputMeter.get(), outputMeter.get() })
        meter->repaintChangedParts();

    presetBar->update();

    // The levels as words, a few times a second at most: a screen reader reads each change.
    constexpr int ticksPerLevelsText = 8;
    if (++ticksSinceLevelsText >= ticksPerLevelsText)
    {
        ticksSinceLevelsText = 0;
        if (auto text = currentLevelsText(); text != levelsText)
        {
            levelsText = text;
            levelsInfo->valueTextChanged();
        }
    }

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
    {
        // The mass display covers all but its corners and edges whatever lies behind: while music
        // plays most repaints lie there, and the background would only be painted over. A part is
        // left out only where its edges fall on whole device pixels: a clip with blended edges
        // changes the framework's painting of the rest by a level here and there.
        juce::Graphics::ScopedSaveState state (g);
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        juce::Point<float> deviceOrigin;
        if (auto* peer = getPeer())
            deviceOrigin = peer->getComponent().getLocalPoint (this, juce::Point<float>()) * pixelScale;
        const auto isWhole = [] (float value) { return std::abs (value - std::round (value)) < 1.0e-3f; };
        if (massDisplay->isVisible() && isWhole (deviceOrigin.x) && isWhole (deviceOrigin.y))
            for (const auto& part : massDisplay->getCoveredParts())
            {
                const auto area = part + massDisplay->getPosition();
                const auto pixels = area.toFloat() * pixelScale;
                if (isWhole (pixels.getX()) && isWhole (pixels.getY()) && isWhole (pixels.getRight()) &&
                    isWhole (pixels.getBottom()))
                    g.excludeClipRegion (area);
            }
        if (!g.isClipEmpty())
            background.draw (g, *this, layout);
    }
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
    for (const auto& lever : switches)
    {
        const auto bounds = lever.getBounds();
        drawTextIn (lever.getButtonText(),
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

    valueEntryOpenedByKey = false;
    valueEntry.setTitle (specOf (knob).title + juce::String (" value"));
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
    // Opened from the keyboard, the knob gets the focus back; opened by a click, the editor.
    if (valueEntryOpenedByKey && valueEntry.hasKeyboardFocus (false))
        knob.grabKeyboardFocus();
    valueEntryOpenedByKey = false;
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
        if (auto* parameter = model.getParameterTree().getParameter (spec.parameterId))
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
