/*
 * Drives the editor without a window and checks where its controls sit, how knob values are typed
 * and shown, what gets painted, and how the listen and tracking controls follow the processor.
 * Tests find controls through the fixture by caption or type, feed them synthesised mouse events
 * or typed text, then read the result from the processor, the control or a rendered image. Mouse
 * handlers and the editor's tick are called directly, so no event loop runs between an action and
 * its check; what the framework posts to itself must be delivered first. Several tests count on
 * starting values such as DEPTH at 0.45 and WEIGHT at 0.35.
 */
#include "EditorFixture.h"
#include "displays/MassDisplay.h"
#include "displays/SegmentMeter.h"
#include "editor/EditorLayout.h"
#include "editor/TrackingSelector.h"
#include "processor/ParameterIds.h"

#include <thread>

namespace
{
// Adds nothing to the fixture, but gives these tests a suite name of their own: GoogleTest wants
// one fixture class per suite, and the window tests derive another from the same base.
class EditorTest : public EditorFixture
{
};

/** Records what a host would see of one parameter: gestures and value changes, in order. */
struct HostRecorder : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // The index alone is kept, not the value, so that an entry can be compared as plain text.
        events.add ("change " + juce::String (index));
    }
    // Pure virtual in the listener, so it has to be defined even though these notices are not
    // recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }

    // In order of arrival; the shortest complete edit of parameter 0 reads "begin 0", "change 0",
    // "end 0".
    juce::StringArray events;
};

// The bounds are strict and leave room for blending at a tick's edges. Greys and whites fail
// however bright they are, since red must stay below 110 while green is above 160.
bool isLitCyan (juce::Colour c)
{
    return c.getBlue() > 180 && c.getGreen() > 160 && c.getRed() < 110;
}
} // namespace

TEST_F (EditorTest, ChildrenFollowTheLayoutAtEverySize)
{
    // The design size, then the smallest and the largest size the editor's constrainer allows. The
    // first element names the pair type, from which the bare braces after it are built.
    for (auto [width, height] : { std::pair{ 1280, 720 }, { 960, 540 }, { 1920, 1080 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        // The framework calls resized() within setSize, so the children's bounds can be read
        // straight away.
        editor->setSize (width, height);
        const auto layout = EditorLayout::compute (width, height);

        // Built anew for each size, as the rectangles change with it. Pointers to the base class
        // let knobs, toggles, buttons and the meter share one table.
        const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
            { &child<SegmentMeter> ({}), layout.inputMeter }, { &knob ("DEPTH"), layout.largeKnobs[0] },
            { &knob ("WEIGHT"), layout.largeKnobs[1] },       { &knob ("BITE"), layout.largeKnobs[2] },
            { &knob ("MOVEMENT"), layout.largeKnobs[3] },     { &knob ("MIX"), layout.mixKnob },
            { &knob ("OUTPUT"), layout.outputKnob },          { &toggle ("MONO LOWS"), layout.toggles[0] },
            { &toggle ("FOLLOW"), layout.toggles[1] },        { &toggle ("DRIVE"), layout.toggles[2] },
            { &toggle ("KILL TRENCH"), layout.toggles[3] },   { &button ("<"), layout.prevPresetButton },
            { &button (">"), layout.nextPresetButton },       { &button ("SAVE"), layout.saveButton },
            { &button ("INIT"), layout.initButton },          { &button ("..."), layout.presetMenuButton },
        };
        for (const auto& [component, bounds] : expected)
            EXPECT_EQ (component->getBounds(), bounds) << component->getName();

        // Either meter may hold either rectangle here, since the children are recognised by type
        // and not by side. The count is needed because the loop would also pass if it met no
        // meter.
        int meters = 0;
        for (auto* c : editor->getChildren())
        {
            if (dynamic_cast<SegmentMeter*> (c) != nullptr)
            {
                ++meters;
                EXPECT_TRUE (c->getBounds() == layout.inputMeter || c->getBounds() == layout.outputMeter);
            }
            if (dynamic_cast<MassDisplay*> (c) != nullptr)
            {
                EXPECT_EQ (c->getBounds(), layout.massDisplay);
            }
        }
        EXPECT_EQ (meters, 2);
    }

    // At the design size, the worked example's own figures.
    editor->setSize (1280, 720);
    // The table above takes its figures from EditorLayout::compute and would follow any change
    // made there; these literals do not, so they pin the layout itself.
    EXPECT_EQ (knob ("MOVEMENT").getBounds(), juce::Rectangle<int> (714, 467, 182, 182));
    EXPECT_EQ (button ("<").getBounds(), juce::Rectangle<int> (445, 27, 36, 36));
}

TEST_F (EditorTest, WindowIsResizableWithinLimitsAtSixteenByNine)
{
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_TRUE (editor->isResizable());
    // A separate check, because an editor can be resizable by the host and still have no corner to
    // drag.
    EXPECT_NE (editor->resizableCorner, nullptr);

    auto* constrainer = editor->getConstrainer();
    // Stops the test here on null, as the lines below dereference the pointer.
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 540);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1920);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1080);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 16.0 / 9.0);

    // Dragging the corner far out or far in stays within the limits at 16:9.
    for (auto requested : { juce::Rectangle<int> (0, 0, 4000, 1200), juce::Rectangle<int> (0, 0, 300, 900),
                            juce::Rectangle<int> (0, 0, 1500, 500) })
    {
        // Corrects the rectangle in place, which is why the loop takes each one by value. The four
        // flags are top, left, bottom and right; the last two together stand for a drag of the
        // bottom right corner.
        constrainer->checkBounds (requested, editor->getBounds(), {}, false, false, true, true);
        EXPECT_GE (requested.getWidth(), 960);
        EXPECT_LE (requested.getWidth(), 1920);
        EXPECT_GE (requested.getHeight(), 540);
        EXPECT_LE (requested.getHeight(), 1080);
        // The tolerance covers rounding to whole pixels: 1500 wide calls for a height of 843.75,
        // and 1500 / 844 is 1.7773 against 1.7778.
        EXPECT_NEAR ((double) requested.getWidth() / requested.getHeight(), 16.0 / 9.0, 0.01) << requested.toString();
    }
}

TEST_F (EditorTest, ControlsAreAttachedToTheirParameters)
{
    // Values are given in the parameter's own unit, so output takes decibels and not a 0 to 1
    // position.
    setParameter (ParameterIds::movement, 0.7f);
    setParameter (ParameterIds::output, -4.5f);
    setParameter (ParameterIds::killTrench, 1.0f);
    EXPECT_NEAR (knob ("MOVEMENT").getValue(), 0.7, 1.0e-6);
    EXPECT_NEAR (knob ("OUTPUT").getValue(), -4.5, 1.0e-5);
    EXPECT_TRUE (toggle ("KILL TRENCH").getToggleState());
    EXPECT_EQ (knob ("OUTPUT").getMinimum(), -18.0);
    EXPECT_EQ (toggle ("FOLLOW").getTooltip(), "Track one octave below source. Off: fixed 55 Hz.");

    // The opposite direction, from control to parameter. The synchronous notification reaches the
    // listeners within the call, so the next line can read the parameter without delivering
    // messages.
    toggle ("DRIVE").setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (parameterValue (ParameterIds::drive), 1.0f);
}

TEST_F (EditorTest, DoubleClickOpensTheEntryOverTheReadoutWithTheValueSelected)
{
    // The box exists before it is opened and is merely hidden, so this reference stays good while
    // the test opens it and resizes the editor.
    auto& entry = valueEntry();
    EXPECT_FALSE (entry.isVisible());

    auto& depth = knob ("DEPTH");
    doubleClick (depth);

    EXPECT_TRUE (entry.isVisible());
    EXPECT_EQ (entry.getText(), "45%");
    // The whole of "45%", unit included, so that the first character typed replaces it all.
    EXPECT_EQ (entry.getHighlightedRegion(), juce::Range<int> (0, 3));
    EXPECT_EQ (entry.findColour (juce::TextEditor::textColourId), juce::Colour (0xffe0e8e4));
    EXPECT_EQ (entry.getBounds(), editor->getReadoutBounds (depth));
    EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (48, 659, 182, 16));
    EXPECT_NEAR (parameterValue (ParameterIds::sub), 0.45f, 1.0e-6f) << "the double-click moved nothing";

    // The open box moves with its knob when the window is resized.
    editor->setSize (1920, 1080);
    EXPECT_EQ (entry.getBounds(), editor->getReadoutBounds (depth));
}

TEST_F (EditorTest, TypedValuesReachTheParameterThroughAGesture)
{
    struct Case
    {
        const char* knobName;
        const char* parameterId;
        const char* typed;
        float expected;
    };
    // A bare number on a percentage knob is read by its size: 0.6 is taken as a fraction, while
    // 1.5 means 1.5 % and gives 0.015. Results are clamped to the range, so 250 gives 1.0 and 20
    // dB gives 12. On OUTPUT a percent sign has no effect: "50%" counts as 50 and is clamped to 12
    // too.
    const Case cases[] = {
        { "DEPTH", ParameterIds::sub, "60", 0.6f },         { "DEPTH", ParameterIds::sub, "60%", 0.6f },
        { "DEPTH", ParameterIds::sub, "0.6", 0.6f },        { "DEPTH", ParameterIds::sub, "1.5", 0.015f },
        { "DEPTH", ParameterIds::sub, "250", 1.0f },        { "OUTPUT", ParameterIds::output, "-6", -6.0f },
        { "OUTPUT", ParameterIds::output, "-6 dB", -6.0f }, { "OUTPUT", ParameterIds::output, "20", 12.0f },
        { "OUTPUT", ParameterIds::output, "50%", 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knobName) + " \"" + c.typed + "\"");
        // Each case must start away from its target: after "60", the case "60%" would find DEPTH
        // at 0.6 already and cause no change to record. It comes before the recorder is added, so
        // the preset's own changes stay out of the list.
        presets().loadDefaultPreset();
        HostRecorder host;
        processor->addListener (&host);

        auto& k = knob (c.knobName);
        doubleClick (k);
        type (c.typed);
        pressReturn();
        // Must come before the checks: the processor holds a bare pointer to a local of this
        // iteration, and a failing ASSERT_GE below leaves the function at once.
        processor->removeListener (&host);

        EXPECT_NEAR (parameterValue (c.parameterId), c.expected, 1.0e-5f);
        EXPECT_NEAR (k.getValue(), c.expected, 1.0e-5);
        EXPECT_FALSE (valueEntry().isVisible());
        // Compares addresses, not text, which works because the table holds the constant itself. 0
        // and 9 are the positions of the two parameters in the processor, as the listener reports
        // them.
        const int index = c.parameterId == ParameterIds::sub ? 0 : 9;
        // One begin, one change and one end at the least. More changes may lie between; the begin
        // must be first and the end last.
        ASSERT_GE (host.events.size(), 3);
        EXPECT_EQ (host.events[0], "begin " + juce::String (index));
        EXPECT_EQ (host.events[host.events.size() - 1], "end " + juce::String (index));
        EXPECT_TRUE (host.events.contains ("change " + juce::String (index)));
    }
}

TEST_F (EditorTest, EscapeAndDigitlessTextLeaveTheValueAlone)
{
    auto& depth = knob ("DEPTH");
    // Each lambda has a type of its own, so they are wrapped in std::function to share one list.
    for (auto close : { std::function<void()> (
                            [this]
                            {
                                type ("80");
                                pressEscape();
                            }),
                        std::function<void()> (
                            [this]
                            {
                                // There is no digit to read, so Return closes the box and the old
                                // value stands.
                                type ("% dB");
                                pressReturn();
                            }),
                        std::function<void()> (
                            [this]
                            {
                                type ("");
                                pressReturn();
                            }) })
    {
        doubleClick (depth);
        close();
        EXPECT_FALSE (valueEntry().isVisible());
        EXPECT_NEAR (parameterValue (ParameterIds::sub), 0.45f, 1.0e-6f);
        // Asked straight after closing: leaving the box without a new value does not keep the
        // readout up, as releasing a pressed knob does.
        EXPECT_FALSE (editor->isReadoutActive (depth));
    }
}

TEST_F (EditorTest, EntryRefusesForeignCharactersAndOverlongText)
{
    doubleClick (knob ("DEPTH"));
    type ("4x5!a");
    // The digits replaced the selected "45%", and x, ! and a were dropped one by one without
    // stopping the rest.
    EXPECT_EQ (valueEntry().getText(), "45");
    type ("12345678901234567890");
    // Twenty characters are typed and the box stops taking them at 18.
    EXPECT_EQ (valueEntry().getText().length(), 18);
}

TEST_F (EditorTest, DoubleClickOnAnotherKnobCommitsTheFirst)
{
    doubleClick (knob ("DEPTH"));
    type ("70");
    // Both knobs use the same box, so the 70 has to be committed to DEPTH before the box is
    // refilled with WEIGHT's 35%.
    doubleClick (knob ("WEIGHT"));

    EXPECT_NEAR (parameterValue (ParameterIds::sub), 0.7f, 1.0e-6f);
    EXPECT_TRUE (valueEntry().isVisible());
    EXPECT_EQ (valueEntry().getText(), "35%");
    EXPECT_EQ (valueEntry().getBounds(), editor->getReadoutBounds (knob ("WEIGHT")));
    EXPECT_TRUE (editor->isReadoutActive (knob ("WEIGHT")));
}

TEST_F (EditorTest, LosingFocusCommits)
{
    auto& mix = knob ("MIX");
    doubleClick (mix);
    EXPECT_EQ (valueEntry().getText(), "100%");
    EXPECT_EQ (valueEntry().getBounds(), juce::Rectangle<int> (921, 600, 80, 14)) << "above the small knob";
    type ("25");
    // Called by hand because no window holds the keyboard focus here. The text box only posts a
    // message to itself at this point, so nothing is committed until the next line delivers it.
    valueEntry().focusLost (juce::Component::focusChangedByMouseClick);
    dispatchPendingMessages();

    EXPECT_NEAR (parameterValue (ParameterIds::mix), 0.25f, 1.0e-6f);
    EXPECT_FALSE (valueEntry().isVisible());
}

TEST_F (EditorTest, ReadoutIsHeldForASecondAfterRelease)
{
    auto& bite = knob ("BITE");
    EXPECT_FALSE (editor->isReadoutActive (bite));

    bite.mouseDown (makeMouseEvent (bite));
    EXPECT_TRUE (editor->isReadoutActive (bite)) << "while pressed";
    bite.mouseUp (makeMouseEvent (bite));
    EXPECT_TRUE (editor->isReadoutActive (bite)) << "just after release";
    EXPECT_FALSE (editor->isReadoutActive (knob ("DEPTH")));

    // Really waits, 100 ms past the hold. No messages are delivered meanwhile, so the end of the
    // hold has to come from the time when asked, not from a timer callback.
    std::this_thread::sleep_for (std::chrono::milliseconds (1100));
    EXPECT_FALSE (editor->isReadoutActive (bite)) << "after the hold";

    // A new release on another knob replaces the hold.
    bite.mouseDown (makeMouseEvent (bite));
    // Starts a fresh hold on BITE, so that finding it inactive below shows that DEPTH's release
    // replaced it, not that it ran out.
    bite.mouseUp (makeMouseEvent (bite));
    auto& depth = knob ("DEPTH");
    depth.mouseDown (makeMouseEvent (depth));
    depth.mouseUp (makeMouseEvent (depth));
    EXPECT_FALSE (editor->isReadoutActive (bite));
    EXPECT_TRUE (editor->isReadoutActive (depth));
}

TEST_F (EditorTest, ReadoutTextIsTheValueInItsUnit)
{
    setParameter (ParameterIds::output, -2.5f);
    EXPECT_EQ (editor->getValueEditText (knob ("OUTPUT")), "-2.5 dB");
    EXPECT_EQ (editor->getValueEditText (knob ("DEPTH")), "45%");
    EXPECT_EQ (editor->getValueEditText (knob ("MIX")), "100%");
}

TEST_F (EditorTest, AltClickRestoresTheDefault)
{
    // Moved off the default first, since otherwise a click that did nothing would pass as well.
    setParameter (ParameterIds::body, 0.9f);
    auto& weight = knob ("WEIGHT");
    weight.mouseDown (makeMouseEvent (weight, juce::ModifierKeys::altModifier));
    weight.mouseUp (makeMouseEvent (weight, juce::ModifierKeys::altModifier));
    EXPECT_NEAR (parameterValue (ParameterIds::body), 0.35f, 1.0e-6f);
}

TEST_F (EditorTest, PaintShowsPanelAmberDisplayAndLitTicks)
{
    for (auto [width, height] : { std::pair{ 1280, 720 }, { 960, 540 }, { 1920, 1080 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        editor->setSize (width, height);
        const auto image = paintEditor();
        // Scale against the design width: 0.75, 1 and 1.5 for the three sizes.
        const float s = (float) width / 1280.0f;

        // Outside the panel: the plain background.
        EXPECT_EQ (image.getPixelAt (3, height / 2), juce::Colour (0xff020a0b));

        // The amber screen, midway between the third and fourth scan lines, above the label text.
        const int scanLineStep = juce::roundToInt (4.0f * s);
        // At 1280 wide the step is 4, so x is 499 + 12 + 2 = 513, halfway between two lines; on a
        // scan line the pixel could be darker than the plain amber.
        const int screenX = (int) (0.39f * (float) width) + 3 * scanLineStep + scanLineStep / 2;
        const int screenY = juce::roundToInt (26.0f * s) + 4;
        const auto amber = image.getPixelAt (screenX, screenY);
        EXPECT_NEAR (amber.getRed(), 0xff, 12);
        EXPECT_NEAR (amber.getGreen(), 0xb5, 16);
        EXPECT_NEAR (amber.getBlue(), 0x48, 16);

        // DEPTH at 0.45: tick 10 of 24 is lit, tick 11 is not.
        const auto knobBounds = knob ("DEPTH").getBounds().toFloat();
        // The dial is inset by 9 pixels on each side, and that margin does not scale. A knob 182
        // wide leaves 164, its centre 91 from the left and the sampled radius 0.39 * 164 + 13,
        // about 77. The height plays no part: the centre lies as far below the top as it does from
        // the left.
        const float inner = knobBounds.getWidth() - 18.0f;
        const auto centre = knobBounds.getPosition() + juce::Point<float> (9.0f + inner / 2.0f, 9.0f + inner / 2.0f);
        const float tickMidRadius = 0.39f * inner + 13.0f;
        auto tickPixel = [&] (int tick)
        {
            // Rotary angles run clockwise from twelve o'clock, hence sine for x and minus cosine
            // for y below. Ticks 0 and 24 are the two ends of the travel, which makes 25 marks.
            const float angle =
                LowkraftKnobSlider::rotaryStartAngle +
                (LowkraftKnobSlider::rotaryEndAngle - LowkraftKnobSlider::rotaryStartAngle) * (float) tick / 24.0f;
            return image.getPixelAt (juce::roundToInt (centre.x + tickMidRadius * std::sin (angle)),
                                     juce::roundToInt (centre.y - tickMidRadius * std::cos (angle)));
        };
        // 0.45 * 24 is 10.8: tick 10 stands for 0.417 and has been reached, while tick 11 stands
        // for 0.458 and has not.
        EXPECT_TRUE (isLitCyan (tickPixel (10))) << tickPixel (10).toDisplayString (true);
        EXPECT_FALSE (isLitCyan (tickPixel (11))) << tickPixel (11).toDisplayString (true);
    }
}

TEST_F (EditorTest, ListenToggleSitsBesideTheLegendAndFollowsTheProcessor)
{
    auto& listen = child<ListenToAddedButton> ("LISTEN");
    EXPECT_FALSE (listen.getToggleState());
    EXPECT_FALSE (listen.getTooltip().isEmpty());
    EXPECT_FALSE (listen.getTitle().isEmpty());

    // On the mass display, in its top right corner where the legend is.
    const auto layout = EditorLayout::compute (editor->getWidth(), editor->getHeight());
    EXPECT_TRUE (layout.massDisplay.contains (listen.getBounds()));
    EXPECT_GT (listen.getX(), layout.massDisplay.getCentreX());
    EXPECT_LT (listen.getY(), layout.massDisplay.getY() + layout.massDisplay.getHeight() / 8);

    // A click turns listening on; the processor turning it off shows at the next tick.
    listen.setToggleState (true, juce::dontSendNotification);
    // With the state set silently just before, this runs the button's click handler by itself, as
    // a real click would after flipping the toggle.
    listen.clicked();
    EXPECT_TRUE (processor->isListeningToAdded());
    processor->setListeningToAdded (false);
    // Stands in for the editor's periodic refresh, which is what carries the processor's state
    // back to the button.
    editor->tick();
    EXPECT_FALSE (listen.getToggleState());

    // Closing the editor leaves no project without its dry signal.
    processor->setListeningToAdded (true);
    // Destroys the editor and its children, so the reference to the button must not be used after
    // this.
    editor.reset();
    EXPECT_FALSE (processor->isListeningToAdded());
}

TEST_F (EditorTest, TrackingSelectorSitsLeftOfListenAndChangesTheStoredChoice)
{
    auto& selector = child<TrackingSelector> ("TRACKING");
    auto& listen = child<ListenToAddedButton> ("LISTEN");
    EXPECT_FALSE (selector.getTooltip().isEmpty());
    EXPECT_EQ (selector.getDescription(), selector.getTooltip());
    EXPECT_EQ (selector.getShownChoice(), PitchTracking::precise); // a new instance's

    // On the mass display, level with LISTEN and left of it.
    const auto layout = EditorLayout::compute (editor->getWidth(), editor->getHeight());
    EXPECT_TRUE (layout.massDisplay.contains (selector.getBounds()));
    EXPECT_EQ (selector.getY(), listen.getY());
    EXPECT_EQ (selector.getHeight(), listen.getHeight());
    EXPECT_LT (selector.getRight(), listen.getX());
    EXPECT_GT (selector.getX(), layout.massDisplay.getCentreX());

    struct CountingHost : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Other kinds of notice, such as a latency or program change, do not count as a change
            // to the project.
            projectChanges += details.nonParameterStateChanged ? 1 : 0;
        }
        int parameterChanges = 0, projectChanges = 0;
    } host;
    processor->addListener (&host);

    // A press on a half chooses that half; the choice is stored, marks the preset modified and
    // tells the host that the project changed, but moves no parameter.
    const juce::Point<float> classicHalf{ 0.25f * (float) selector.getWidth(), 0.5f * (float) selector.getHeight() };
    const juce::Point<float> preciseHalf{ 0.75f * (float) selector.getWidth(), 0.5f * (float) selector.getHeight() };
    struct Press
    {
        juce::Point<float> down, up;
        PitchTracking expected;
        // A running total, as the host's counter is not reset between presses: 0, 1, 1, 2, 2 means
        // that only the second and fourth rows changed anything.
        int projectChanges;
    } presses[]{
        { preciseHalf, preciseHalf, PitchTracking::precise, 0 }, // chosen already: nothing changes
        { classicHalf, classicHalf, PitchTracking::classic, 1 },
        { classicHalf, preciseHalf, PitchTracking::classic, 1 }, // released on the other half: nothing
        { preciseHalf, preciseHalf, PitchTracking::precise, 2 },
        { preciseHalf, classicHalf, PitchTracking::precise, 2 },
    };
    for (const auto& press : presses)
    {
        selector.mouseDown (makeMouseEvent (selector, press.down));
        selector.mouseUp (makeMouseEvent (selector, press.up));
        EXPECT_EQ (processor->getPitchTracking(), press.expected);
        // No tick is made before this check, so the selector has to show its own press at once.
        EXPECT_EQ (selector.getShownChoice(), press.expected);
        EXPECT_EQ (host.projectChanges, press.projectChanges);
    }
    EXPECT_EQ (host.parameterChanges, 0);

    // The presses above ended on precise, so this is a real change back to classic, the choice
    // looked for in the saved state below.
    selector.mouseDown (makeMouseEvent (selector, classicHalf));
    selector.mouseUp (makeMouseEvent (selector, classicHalf));
    EXPECT_TRUE (presets().isModified());
    EXPECT_TRUE (editor->getPresetBar().getLabelText().endsWith ("*")) << editor->getPresetBar().getLabelText();
    const auto state = [this]
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        // Cuts the XML out of the block as JUCE's copyXmlToBinary lays it out: 8 bytes of header
        // in front and a closing null behind, so a block of 100 bytes holds 91 of text.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    };
    EXPECT_TRUE (state().contains ("<Options tracking=\"classic\"/>")) << state();
    // The listener is a local of this test while the processor belongs to the fixture, so it is
    // taken off before it goes out of scope.
    processor->removeListener (&host);

    // A choice made elsewhere (the "..." menu, a preset, a restored state) shows at the next tick.
    processor->setPitchTracking (PitchTracking::precise);
    // Still the old choice: the selector is not told of the change and learns of it when the tick
    // reads the processor.
    EXPECT_EQ (selector.getShownChoice(), PitchTracking::classic);
    editor->tick();
    EXPECT_EQ (selector.getShownChoice(), PitchTracking::precise);
}
