/*
 * Hands key presses straight to the editor's controls and compares the outcome with what the
 * parameters, the processor and the host then show. A true result from keyPressed means the
 * control used the key; false means it goes on towards the host, so the tests check that answer
 * along with the effect. Knob and arrow keys are checked as soon as the call returns, while
 * presses of buttons and switches are followed by dispatchPendingMessages, because their click
 * arrives as a message. Focus order, spoken announcements, the typed value entry and the painted
 * focus ring are checked through the same editor.
 */
#include "EditorFixture.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
/** The editor by keyboard, driven as key presses reach it: each key goes to the control that has
    the focus; what that control leaves unused goes on towards the host. */
class KeyboardTest : public EditorFixture
{
protected:
    /** What the host hears: gestures and value changes of the parameters, in order. */
    struct HostRecorder : public juce::AudioProcessorListener
    {
        // The new value is left out, as the tests compare which parameter changed and in what
        // order, not by how much.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            events.push_back ("change " + juce::String (index));
        }
        // Empty, but it has to be here: the listener interface declares it pure virtual.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.push_back ("begin " + juce::String (index));
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            events.push_back ("end " + juce::String (index));
        }

        // Entries such as "begin 3", "change 3", "end 3" in the order the callbacks came. Tests
        // clear it right before the action they examine.
        std::vector<juce::String> events;
    };

    // Gives the parameter's position in ParameterIds::all, which has to match the index the
    // processor passes to its listeners, or the recorded events cannot be compared. The ids are
    // compared as text, not as pointers. An unknown id is not reported: it yields the size of the
    // list.
    static int indexOf (const char* parameterId)
    {
        return static_cast<int> (std::find_if (ParameterIds::all.begin(), ParameterIds::all.end(),
                                               [parameterId] (const char* id)
                                               { return juce::String (id) == parameterId; }) -
                                 ParameterIds::all.begin());
    }

    /** A key as the window hands it to the component with the focus. */
    static bool pressKey (juce::Component& focused, const juce::KeyPress& key) { return focused.keyPressed (key); }

    // Buttons are known by the text they show, other controls by their component name, so one list
    // can describe the whole walk.
    juce::String captionOf (juce::Component* c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (c))
            return b->getButtonText();
        return c->getName();
    }
};

const juce::KeyPress space (juce::KeyPress::spaceKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);

TEST_F (KeyboardTest, TabVisitsTheControlsInReadingOrderAndShiftTabGoesBack)
{
    const juce::StringArray expected{ "<",      ">",     "SAVE",        "INIT", "...",      "TRACKING",
                                      "LISTEN", "DEPTH", "WEIGHT",      "BITE", "MOVEMENT", "MONO LOWS",
                                      "FOLLOW", "DRIVE", "KILL TRENCH", "MIX",  "OUTPUT" };

    // The walk that Tab takes from the editor and between its controls.
    auto traverser = editor->createKeyboardFocusTraverser();
    const auto walk = traverser->getAllComponents (editor.get());
    juce::StringArray visited;
    for (auto* c : walk)
        visited.add (captionOf (c));
    EXPECT_EQ (visited, expected);

    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number if the walk
    // were empty. Only neighbours are compared; what follows the last control is left open.
    for (size_t i = 0; i + 1 < walk.size(); ++i)
    {
        EXPECT_EQ (traverser->getNextComponent (walk[i]), walk[i + 1]) << "Tab from " << captionOf (walk[i]);
        EXPECT_EQ (traverser->getPreviousComponent (walk[i + 1]), walk[i])
            << "Shift+Tab from " << captionOf (walk[i + 1]);
    }

    // A click leaves the focus where it is: a button that took it would take the host's Space.
    for (auto* c : walk)
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus()) << captionOf (c);
}

TEST_F (KeyboardTest, KnobKeysFollowTheKeyTable)
{
    const auto shift = juce::ModifierKeys::shiftModifier;
    // One key press on one knob. The start and expected values are in the parameter's own unit, so
    // a fraction for DEPTH and MIX but decibels for OUTPUT. An arrow moves 1 % of the range, with
    // Shift 0.1 %, and a page key 10 %: DEPTH goes from 0.5 to 0.51, 0.501 or 0.6. Results stop at
    // the ends: 0.995 + 0.1 gives 1.0, and 0.003 - 0.01 gives 0.0. Delete and Backspace go to the
    // default, 0.45 for DEPTH.
    struct Case
    {
        const char* knob;
        const char* parameterId;
        float start;
        juce::KeyPress key;
        float expected;
    } cases[] = {
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::upKey), 0.51f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::rightKey), 0.51f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::downKey), 0.49f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::leftKey), 0.49f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::upKey, shift, 0), 0.501f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::leftKey, shift, 0), 0.499f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::pageUpKey), 0.6f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::pageDownKey), 0.4f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::homeKey), 0.0f },
        { "DEPTH", ParameterIds::sub, 0.5f, juce::KeyPress (juce::KeyPress::endKey), 1.0f },
        { "DEPTH", ParameterIds::sub, 0.8f, juce::KeyPress (juce::KeyPress::deleteKey), 0.45f },
        { "DEPTH", ParameterIds::sub, 0.8f, juce::KeyPress (juce::KeyPress::backspaceKey), 0.45f },
        { "DEPTH", ParameterIds::sub, 0.995f, juce::KeyPress (juce::KeyPress::pageUpKey), 1.0f },
        { "MIX", ParameterIds::mix, 0.003f, juce::KeyPress (juce::KeyPress::downKey), 0.0f },
        // OUTPUT spans 30 dB in steps of 0.1 dB: 1 % is 0.3 dB, and the finest step is one of its own.
        { "OUTPUT", ParameterIds::output, 0.0f, juce::KeyPress (juce::KeyPress::upKey), 0.3f },
        { "OUTPUT", ParameterIds::output, 0.0f, juce::KeyPress (juce::KeyPress::downKey, shift, 0), -0.1f },
        { "OUTPUT", ParameterIds::output, 0.0f, juce::KeyPress (juce::KeyPress::pageDownKey), -3.0f },
        { "OUTPUT", ParameterIds::output, 0.0f, juce::KeyPress (juce::KeyPress::homeKey), -18.0f },
        { "OUTPUT", ParameterIds::output, 0.0f, juce::KeyPress (juce::KeyPress::endKey), 12.0f },
        { "OUTPUT", ParameterIds::output, -6.0f, juce::KeyPress (juce::KeyPress::deleteKey), 0.0f },
    };
    for (const auto& c : cases)
    {
        // Each row sets its own start value, so no row depends on the one before it.
        setParameter (c.parameterId, c.start);
        EXPECT_TRUE (knob (c.knob).keyPressed (c.key)) << c.knob << " " << c.key.getTextDescription();
        // The tolerance allows for float rounding, yet is a tenth of the smallest step in the
        // table (0.001), so a step that did not happen still fails.
        EXPECT_NEAR (parameterValue (c.parameterId), c.expected, 1.0e-4f)
            << c.knob << " from " << c.start << " with " << c.key.getTextDescription();
    }
}

TEST_F (KeyboardTest, KeysAKnobDoesNotUseGoOnUntouched)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    // The middle of the range leaves room both ways, so an unwanted move in either direction would
    // show.
    setParameter (ParameterIds::sub, 0.5f);
    // Up, Home and Page Up are keys the knob does use when pressed plain; here a modifier makes
    // them foreign. Shift refines the arrows but is not accepted with Page Up.
    for (const auto& key :
         { space, juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress ('a'),
           juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::upKey, ctrl, 0),
           juce::KeyPress (juce::KeyPress::homeKey, alt, 0),
           juce::KeyPress (juce::KeyPress::pageUpKey, juce::ModifierKeys::shiftModifier, 0) })
    {
        // The false result is what lets the framework offer the key to the parents and, in the
        // end, the host.
        EXPECT_FALSE (knob ("DEPTH").keyPressed (key)) << key.getTextDescription();
        EXPECT_FLOAT_EQ (parameterValue (ParameterIds::sub), 0.5f) << key.getTextDescription();
    }

    // The editor itself passes them on too while a control has the focus (or nothing has).
    for (const auto& key : { space, juce::KeyPress (juce::KeyPress::tabKey), juce::KeyPress ('a') })
        EXPECT_FALSE (editor->keyPressed (key)) << key.getTextDescription();
}

TEST_F (KeyboardTest, EveryKeyChangeIsOneGestureForTheHost)
{
    HostRecorder host;
    // The recorder lives on this test's stack, so it must be removed again before the test
    // returns, while the processor still exists.
    processor->addListener (&host);

    setParameter (ParameterIds::output, 0.0f);
    // Drops whatever setting the start value caused, so that what remains comes from the key
    // alone.
    host.events.clear();
    knob ("OUTPUT").keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey));
    const auto output = juce::String (indexOf (ParameterIds::output));
    // The whole list is compared: a second change, a missing end or an event of another parameter
    // would fail.
    EXPECT_EQ (host.events, (std::vector<juce::String>{ "begin " + output, "change " + output, "end " + output }));

    // A switch pressed with Space: one gesture too.
    host.events.clear();
    // Remembered instead of assumed, so the test holds whichever state the switch starts in.
    const bool wasOn = toggle ("DRIVE").getToggleState();
    EXPECT_TRUE (pressKey (toggle ("DRIVE"), space));
    // The click is carried out when its message is handled; reading the events before this would
    // find none.
    dispatchPendingMessages();
    const auto drive = juce::String (indexOf (ParameterIds::drive));
    EXPECT_EQ (host.events, (std::vector<juce::String>{ "begin " + drive, "change " + drive, "end " + drive }));
    EXPECT_NE (parameterValue (ParameterIds::drive) > 0.5f, wasOn);

    processor->removeListener (&host);
}

TEST_F (KeyboardTest, SpaceAndReturnPressButtonsAndSwitches)
{
    for (const auto& key : { space, returnKey })
    {
        // Brings both passes back to the first preset, so that ">" leads to the second one for
        // Space and for Return alike.
        presets().loadDefaultPreset();
        EXPECT_TRUE (pressKey (button (">"), key));
        dispatchPendingMessages();
        EXPECT_EQ (presets().getCurrentPresetName(), "Factory/02 Bass Glue") << key.getTextDescription();

        // Read after the preset step, since loading a preset may set this switch as well.
        const bool wasOn = parameterValue (ParameterIds::monoLows) > 0.5f;
        EXPECT_TRUE (pressKey (toggle ("MONO LOWS"), key));
        dispatchPendingMessages();
        EXPECT_NE (parameterValue (ParameterIds::monoLows) > 0.5f, wasOn) << key.getTextDescription();

        const bool wasListening = processor->isListeningToAdded();
        EXPECT_TRUE (pressKey (child<juce::Button> ("LISTEN"), key));
        dispatchPendingMessages();
        EXPECT_NE (processor->isListeningToAdded(), wasListening) << key.getTextDescription();

        // The tracking selector switches to the other choice.
        for (const auto after : { PitchTracking::classic, PitchTracking::precise })
        {
            // Two presses, to Classic and back to Precise, so the second key's pass starts from
            // the same choice as the first.
            EXPECT_TRUE (pressKey (child<juce::Button> ("TRACKING"), key));
            dispatchPendingMessages();
            EXPECT_EQ (processor->getPitchTracking(), after) << key.getTextDescription();
        }
    }
}

TEST_F (KeyboardTest, LeftAndRightChooseTheTrackingOnThatSideAndOtherKeysGoOn)
{
    auto& selector = child<juce::Button> ("TRACKING");
    // The rows run in order without a reset. Each arrow comes twice: the second press finds its
    // side already chosen and must leave it so, which tells choosing a side from merely switching
    // over. Both presses count as used.
    const struct
    {
        juce::KeyPress key;
        PitchTracking expected;
    } cases[]{ { juce::KeyPress (juce::KeyPress::leftKey), PitchTracking::classic },
               { juce::KeyPress (juce::KeyPress::leftKey), PitchTracking::classic },
               { juce::KeyPress (juce::KeyPress::rightKey), PitchTracking::precise },
               { juce::KeyPress (juce::KeyPress::rightKey), PitchTracking::precise } };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (pressKey (selector, c.key));
        EXPECT_EQ (processor->getPitchTracking(), c.expected) << c.key.getTextDescription();
        // The selector is a toggle button whose "on" state stands for Precise, so it has to agree
        // with the processor.
        EXPECT_EQ (selector.getToggleState(), c.expected == PitchTracking::precise);
    }
    // Starts from Precise, where the last row left it. Plain Space would switch the selector, but
    // with Shift it is passed on.
    for (const auto& unused : { juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress ('a'),
                                juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0) })
    {
        EXPECT_FALSE (pressKey (selector, unused)) << unused.getTextDescription();
        // Lets a click that was posted by mistake take effect, so the next check would notice it.
        dispatchPendingMessages();
        EXPECT_EQ (processor->getPitchTracking(), PitchTracking::precise);
    }
}

TEST_F (KeyboardTest, ReturnOpensTheValueEntryAndAKeyChangeIsAnnounced)
{
    juce::StringArray announced;
    editor->announce = [&announced] (const juce::String& text) { announced.add (text); };

    setParameter (ParameterIds::sub, 0.45f);
    knob ("DEPTH").keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    setParameter (ParameterIds::output, -3.0f);
    knob ("OUTPUT").keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    // One step up from 0.45 is 0.46, spoken as 46%, and End takes OUTPUT to its 12 dB maximum. The
    // list holds exactly two texts, so setting a parameter from outside announces nothing.
    EXPECT_EQ (announced, (juce::StringArray{ "Depth 46%", "Output 12.0 dB" }));
    // The readout shows the value as after a drag.
    EXPECT_TRUE (editor->isReadoutActive (knob ("OUTPUT")));

    EXPECT_TRUE (knob ("WEIGHT").keyPressed (returnKey));
    EXPECT_TRUE (valueEntry().isVisible());
    // The entry takes the place of the knob's own readout.
    EXPECT_EQ (valueEntry().getBounds(), editor->getReadoutBounds (knob ("WEIGHT")));
    // Typed as a percentage: 70 becomes 0.7 in the parameter, which for WEIGHT is
    // ParameterIds::body.
    type ("70");
    pressReturn();
    EXPECT_FALSE (valueEntry().isVisible());
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::body), 0.7f);
}

TEST_F (KeyboardTest, FocusRingIsDrawnAroundItsControlAndLeavesNoTrace)
{
    editor->setKeepsPaintedImages (false);
    const auto before = paintEditor();

    auto& ring = editor->getFocusRing();
    ring.showAround (&knob ("BITE"));
    const auto ringed = paintEditor();

    // Changed pixels lie in a band around BITE's bounds, and there are some.
    // The outline, 2 units wide, and its anti-aliased edge.
    const auto area =
        FocusRing::ringBounds (knob ("BITE").getBounds(), 1.0f).getSmallestIntegerContainer().expanded (3);
    int changed = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != ringed.getPixelAt (x, y))
            {
                ++changed;
                // ASSERT ends the test at the first stray pixel instead of reporting thousands of
                // them.
                ASSERT_TRUE (area.contains (x, y)) << x << ", " << y;
            }
    // The top and bottom edges alone, each 2 pixels high and about as wide as the knob, make
    // roughly 4 widths; the two sides bring the count above that.
    EXPECT_GT (changed, 4 * knob ("BITE").getWidth());

    // Not for what is not a control of the editor; gone again without a trace.
    ring.showAround (&valueEntry());
    // Asking for a component that is not one of the editor's controls clears the target, which
    // also takes the ring off BITE.
    EXPECT_EQ (ring.getTarget(), nullptr);
    const auto after = paintEditor();
    // Samples every third pixel in both directions, one in nine, to compare against the picture
    // taken before the ring was shown.
    for (int y = 0; y < before.getHeight(); y += 3)
        for (int x = 0; x < before.getWidth(); x += 3)
            ASSERT_EQ (before.getPixelAt (x, y), after.getPixelAt (x, y)) << x << ", " << y;
}
} // namespace
