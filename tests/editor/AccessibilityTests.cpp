/*
 * Drives the editor through the interfaces that assistive technology and a host window use:
 * accessibility handlers for roles, values and actions, and the window's peer for keys. The
 * fixture puts the editor on a virtual desktop, since handlers and focus need a window, and skips
 * its tests where there is none. Actions and keys are then checked by their effect on parameters,
 * presets and focus. Much of that arrives through the message queue, so tests run the queue
 * between an action and the check. The last test needs no window; it covers the text for the
 * levels alone.
 */
#include "EditorFixture.h"
#include "editor/LowkraftSwitch.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** The editor as a screen reader meets it: through each component's accessibility handler. The
    framework makes handlers only for components in a window, so the editor goes on the desktop.
    CTest runs these tests on a virtual display of their own; elsewhere they are skipped. */
class AccessibilityTest : public EditorFixture
{
protected:
    // A skip returns from here before the base SetUp has run, which leaves editor null; TearDown
    // runs all the same and has to allow for that.
    void SetUp() override
    {
        // Only on the virtual display that on-virtual-display.sh prepares: a bare one lacks the
        // window manager's atoms, and a desktop's would have windows come and go.
        if (std::getenv ("LOWKRAFT_ON_VIRTUAL_DISPLAY") == nullptr)
            GTEST_SKIP() << "runs on a virtual display (tests/editor/on-virtual-display.sh)";
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
        EditorFixture::SetUp();
        // Gives the editor a window of its own, with no style flags. From here on getPeer() and
        // the children's handlers exist.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // The window goes before the base class destroys the editor, while the component is still
        // whole.
        if (editor != nullptr)
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    /** Lets the display's answers arrive (focus moves to and from windows come and go by it), the
        last test's windows included. */
    static void settle()
    {
        // 15 rounds of 20 ms wait about 0.3 seconds. The dispatch after the loop handles what came
        // in during the last sleep.
        for (int i = 0; i < 15; ++i)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (20);
        }
        dispatchPendingMessages();
    }

    // Throws on a missing handler, so that the test fails with a message and does not follow a
    // null pointer. Where the absence of a handler is what is expected, ask the component itself.
    juce::AccessibilityHandler& handlerOf (juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        if (handler == nullptr)
            throw std::runtime_error ("no handler");
        return *handler;
    }

    // Gives an empty string when the component has no value interface, so a missing value and an
    // empty one look alike here.
    static juce::String valueTextOf (juce::AccessibilityHandler& handler)
    {
        auto* value = handler.getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : juce::String();
    }

    // Searches the editor's direct children, in child order, and returns the first match or null.
    // It serves the components that are known by their title and not by a caption.
    template <typename Predicate> juce::Component* findChild (Predicate predicate)
    {
        for (auto* c : editor->getChildren())
            if (predicate (*c))
                return c;
        return nullptr;
    }
};

TEST_F (AccessibilityTest, EveryControlHasItsRoleTitleDescriptionValueAndActions)
{
    // These four are set so that their texts are known: 0.45 reads "45%", -3 reads "-3.0 dB". The
    // other values in the table are those that a new processor starts with, so a changed default
    // has to be changed here too.
    setParameter (ParameterIds::sub, 0.45f);
    setParameter (ParameterIds::output, -3.0f);
    setParameter (ParameterIds::drive, 1.0f);
    setParameter (ParameterIds::killTrench, 0.0f);

    using Role = juce::AccessibilityRole;
    using Action = juce::AccessibilityActionType;
    struct Row
    {
        juce::Component* control;
        Role role;
        const char* title;
        const char* valueText; // nullptr: no value
        bool press, toggle;
    } rows[] = {
        { &button ("<"), Role::button, "Previous preset", nullptr, true, false },
        { &button (">"), Role::button, "Next preset", nullptr, true, false },
        { &button ("SAVE"), Role::button, "Save preset", nullptr, true, false },
        { &button ("INIT"), Role::button, "Initial preset", nullptr, true, false },
        { &button ("..."), Role::button, "Preset menu", nullptr, true, false },
        { &child<juce::Button> ("TRACKING"), Role::toggleButton, "Precise pitch tracking", "on", true, true },
        { &child<juce::Button> ("LISTEN"), Role::button, "Listen to what is added", nullptr, true, true },
        { &knob ("DEPTH"), Role::slider, "Depth", "45%", false, false },
        { &knob ("WEIGHT"), Role::slider, "Weight", "35%", false, false },
        { &knob ("BITE"), Role::slider, "Bite", "20%", false, false },
        { &knob ("MOVEMENT"), Role::slider, "Movement", "15%", false, false },
        { &toggle ("MONO LOWS"), Role::toggleButton, "Mono lows", nullptr, true, true },
        { &toggle ("FOLLOW"), Role::toggleButton, "Follow", nullptr, true, true },
        { &toggle ("DRIVE"), Role::toggleButton, "Drive", "on", true, true },
        { &toggle ("KILL TRENCH"), Role::toggleButton, "Kill trench", "off", true, true },
        { &knob ("MIX"), Role::slider, "Mix", "100%", false, false },
        { &knob ("OUTPUT"), Role::slider, "Output", "-3.0 dB", false, false },
    };
    for (const auto& row : rows)
    {
        auto& handler = handlerOf (*row.control);
        SCOPED_TRACE (row.title);
        EXPECT_EQ (handler.getRole(), row.role);
        EXPECT_EQ (handler.getTitle(), row.title);
        auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (row.control);
        ASSERT_NE (tooltipClient, nullptr);
        // Checked before the comparison, because an empty tooltip and an empty description would
        // match each other.
        EXPECT_TRUE (tooltipClient->getTooltip().isNotEmpty());
        EXPECT_EQ (handler.getDescription(), tooltipClient->getTooltip());
        // A null text leaves the value unchecked; it does not assert that there is none. FOLLOW
        // has one, for example, and its on or off is compared with the checked state further down.
        if (row.valueText != nullptr)
        {
            EXPECT_EQ (valueTextOf (handler), row.valueText);
        }
        // Compared both ways, so an action too many fails as well as a missing one. Role and
        // actions are independent: LISTEN has the role of a plain button and can still be toggled,
        // while knobs offer neither action.
        EXPECT_EQ (handler.getActions().contains (Action::press), row.press);
        EXPECT_EQ (handler.getActions().contains (Action::toggle), row.toggle);
        if (row.role == Role::slider)
        {
            // A reader can set a knob's value only through an interface that is not read-only; the
            // next test does so.
            EXPECT_FALSE (handler.getValueInterface()->isReadOnly());
        }
        if (row.role == Role::toggleButton)
        {
            EXPECT_TRUE (handler.getCurrentState().isCheckable());
            // Two routes to the same state, the checked flag and the spoken value, must agree
            // whichever way the switch stands.
            EXPECT_EQ (handler.getCurrentState().isChecked(), valueTextOf (handler) == "on");
        }
    }
}

// Each action is invoked on the handler and judged by the parameter, the processor or the preset
// manager behind the control, then by what the handler reads back. Typed values carry their unit:
// "60%" has to arrive as 0.6 and "-4.5 dB" as -4.5.
TEST_F (AccessibilityTest, ActionsWorkAsAScreenReaderDrivesThem)
{
    // Set a value as typed into the reader, in the readout's own terms.
    handlerOf (knob ("DEPTH")).getValueInterface()->setValueAsString ("60%");
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::sub), 0.6f);
    handlerOf (knob ("OUTPUT")).getValueInterface()->setValueAsString ("-4.5 dB");
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::output), -4.5f);

    // The starting state is read and not assumed, so the test holds for either default of FOLLOW.
    const bool wasOn = parameterValue (ParameterIds::follow) > 0.5f;
    EXPECT_TRUE (handlerOf (toggle ("FOLLOW")).getActions().invoke (juce::AccessibilityActionType::toggle));
    // A click that JUCE triggers is posted as a message, so the queue is run before the result is
    // read.
    dispatchPendingMessages();
    EXPECT_NE (parameterValue (ParameterIds::follow) > 0.5f, wasOn);
    EXPECT_EQ (valueTextOf (handlerOf (toggle ("FOLLOW"))), wasOn ? "off" : "on");

    // The tracking selector's toggle switches to the other choice, and reads it.
    auto& tracking = handlerOf (child<juce::Button> ("TRACKING"));
    EXPECT_TRUE (tracking.getActions().invoke (juce::AccessibilityActionType::toggle));
    dispatchPendingMessages();
    EXPECT_EQ (processor->getPitchTracking(), PitchTracking::classic);
    EXPECT_EQ (valueTextOf (tracking), "off");
    EXPECT_FALSE (tracking.getCurrentState().isChecked());
    // Press flips the choice just as toggle does: from classic, read as "off", back to precise,
    // read as "on".
    EXPECT_TRUE (tracking.getActions().invoke (juce::AccessibilityActionType::press));
    dispatchPendingMessages();
    EXPECT_EQ (processor->getPitchTracking(), PitchTracking::precise);
    EXPECT_EQ (valueTextOf (tracking), "on");

    // One step from the preset that a new processor starts on. The values changed above do not
    // hold it up with a question, and the name comes back with its folder in front.
    EXPECT_TRUE (handlerOf (button (">")).getActions().invoke (juce::AccessibilityActionType::press));
    dispatchPendingMessages();
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/02 Bass Glue");
}

TEST_F (AccessibilityTest, LabelLevelsAndDialogReadWhatTheyShow)
{
    // Compares the component's title, which the preset label, the sub note and the levels have
    // while they have no caption to search by.
    auto titled = [this] (const juce::String& title)
    { return findChild ([title] (juce::Component& c) { return c.getTitle() == title; }); };

    auto* label = titled ("Preset");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (handlerOf (*label).getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (valueTextOf (handlerOf (*label)), "Deep Foundation");
    // Moves Bite away from the preset's value. No messages are run before the next check, so the
    // label's text has to follow the change at once.
    setParameter (ParameterIds::bite, 0.9f);
    EXPECT_EQ (valueTextOf (handlerOf (*label)), "Deep Foundation, modified");

    auto* subNote = titled ("Sub note");
    ASSERT_NE (subNote, nullptr);
    EXPECT_EQ (handlerOf (*subNote).getRole(), juce::AccessibilityRole::staticText);
    EXPECT_TRUE (handlerOf (*subNote).getDescription().isNotEmpty());
    // Nothing has been processed yet. The drawn text is empty in this state, but the reader is
    // given words.
    EXPECT_EQ (valueTextOf (handlerOf (*subNote)), "no pitch held");
    {
        // A held E2: the sub an octave down.
        processor->prepareToPlay (48000.0, 480);
        // 100 blocks of 480 samples are one second at 48 kHz, enough for the pitch to be held.
        // 82.41 / 2 = 41.205, which reads as 41.2 Hz.
        juce::AudioBuffer<float> block (2, 480);
        juce::MidiBuffer midi;
        for (int b = 0; b < 100; ++b)
        {
            for (int i = 0; i < 480; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    block.setSample (channel, i,
                                     0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 82.41f *
                                                      (float) (b * 480 + i) / 48000.0f));
            processor->processBlock (block, midi);
        }
        // tick() carries the processor's reading over to the readout, so without this call the old
        // text would still stand.
        editor->tick();
        EXPECT_EQ (valueTextOf (handlerOf (*subNote)), "E2, 41.2 Hz");
        // Stopping lets go of the note, and the second tick passes that on. The levels are
        // expected to be silent below, although a sine at half of full scale has just been played.
        processor->releaseResources();
        editor->tick();
    }

    auto* levels = titled ("Levels");
    ASSERT_NE (levels, nullptr);
    EXPECT_EQ (handlerOf (*levels).getRole(), juce::AccessibilityRole::group);
    EXPECT_TRUE (handlerOf (*levels).getDescription().isNotEmpty());
    EXPECT_EQ (valueTextOf (handlerOf (*levels)), "input silent, output silent");

    // What is only drawn is not read: the displays (read through the group), the readouts' layer,
    // the focus ring.
    for (auto* c : editor->getChildren())
    {
        if (c == nullptr)
            continue;
        // Buttons and sliders were covered by the table test. What remains is visible, is none of
        // the three titled components and must have no handler; hidden children, such as a value
        // entry that is not open, are passed over.
        const bool isControl = dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr;
        if (c != label && c != levels && c != subNote && c->isVisible() && !isControl)
        {
            EXPECT_EQ (c->getAccessibilityHandler(), nullptr) << typeid (*c).name();
        }
    }

    // Hands the menu's result straight to the handler, as if the entry had been chosen, so no
    // popup menu has to be opened.
    PresetBar::handleMenuResult (&editor->getPresetBar(), presets().getPresetNames(), PresetCommands::deleteCommand);
    auto& dialog = editor->getPresetCommands().getDialog();
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (handlerOf (dialog).getRole(), juce::AccessibilityRole::dialogWindow);
    EXPECT_EQ (handlerOf (dialog).getTitle(), "Delete preset");
    EXPECT_EQ (handlerOf (dialog).getDescription(), dialog.getMessage());
    EXPECT_EQ (handlerOf (dialog.getConfirmButton()).getTitle(), "Delete");
    EXPECT_EQ (handlerOf (dialog.getCancelButton()).getTitle(), "Cancel");
    dialog.cancel();

    // The same dialog object serves both commands, so its title and the confirming button's text
    // must change from "Delete" to those for saving. It was cancelled above, which leaves the
    // preset undeleted.
    PresetBar::handleMenuResult (&editor->getPresetBar(), presets().getPresetNames(), PresetCommands::saveAsCommand);
    EXPECT_EQ (handlerOf (dialog).getTitle(), "Save preset as");
    EXPECT_EQ (handlerOf (dialog.getField()).getTitle(), "Preset name");
    EXPECT_EQ (handlerOf (dialog.getConfirmButton()).getTitle(), "OK");
    dialog.cancel();
}

// Sends keys through the peer, the way a window delivers them, so that focus decides who gets
// them. handleKeyPress returns whether a key was used; false means that it goes on to the host.
// The steps build on each other: each one starts from the control on which the last one left the
// focus.
TEST_F (AccessibilityTest, TabWalksTheControlsOfTheWindowAndUnusedKeysGoOn)
{
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // Run before the first check, so that late focus changes from opening this window or closing
    // the last one cannot arrive in the middle of it.
    settle();
    // Opening gives no control the focus.
    for (auto* c : editor->getChildren())
        EXPECT_FALSE (c->hasKeyboardFocus (true)) << c->getTitle();

    // The window gets the focus: it goes to the editor itself, which uses no key but Tab.
    editor->grabKeyboardFocus();
    settle();
    // Whether a window gets the focus is up to the display, so a refusal skips the test and does
    // not fail it.
    if (!editor->hasKeyboardFocus (false))
        GTEST_SKIP() << "the virtual display gave the window no focus";
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));

    // Names a control the way the fixture finds it: a button by its text, anything else by its
    // component name. A null becomes "(nothing)", so a lost focus shows up in the list.
    auto caption = [] (juce::Component* c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (c))
            return b->getButtonText();
        return c != nullptr ? c->getName() : juce::String ("(nothing)");
    };
    juce::StringArray walk;
    // 17 controls and one step more, which has to come round to "<" again.
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
        walk.add (caption (juce::Component::getCurrentlyFocusedComponent()));
    }
    const juce::StringArray expected{ "<",      ">",     "SAVE",        "INIT", "...",      "TRACKING",
                                      "LISTEN", "DEPTH", "WEIGHT",      "BITE", "MOVEMENT", "MONO LOWS",
                                      "FOLLOW", "DRIVE", "KILL TRENCH", "MIX",  "OUTPUT",   "<" };
    EXPECT_EQ (walk, expected);

    // Shift+Tab goes back round; a knob takes its keys and leaves Space to the host.
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // From "<" the first step back wraps to OUTPUT and the second reaches MIX, the knob that the
    // rest of the test works on.
    EXPECT_TRUE (peer->handleKeyPress (shiftTab));
    EXPECT_EQ (caption (juce::Component::getCurrentlyFocusedComponent()), "OUTPUT");
    EXPECT_TRUE (peer->handleKeyPress (shiftTab));
    EXPECT_EQ (caption (juce::Component::getCurrentlyFocusedComponent()), "MIX");
    setParameter (ParameterIds::mix, 0.5f);
    // One press of the up key is a step of 0.01, from 0.5 to 0.51. Space after it is not used and
    // must leave the value there.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::mix), 0.51f);
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::mix), 0.51f);

    // Focus from the keyboard is ringed.
    dispatchPendingMessages();
    EXPECT_EQ (editor->getFocusRing().getTarget(), &knob ("MIX"));

    // Return opens the value entry; its own Return applies the value and gives the knob the focus
    // back, so that the walk goes on from there.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    // Fatal on failure, because the text and the second Return below are meant for the entry and
    // not for the knob.
    ASSERT_TRUE (valueEntry().hasKeyboardFocus (false));
    // A bare number is read in the knob's unit, so "25" is 25% and sets the parameter to 0.25.
    type ("25");
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    dispatchPendingMessages();
    EXPECT_FALSE (valueEntry().isVisible());
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::mix), 0.25f);
    EXPECT_TRUE (knob ("MIX").hasKeyboardFocus (false));
}

// Values are rounded to whole decibels, so -12.4 reads as 12 below zero and 0.2 as plain 0. -60 is
// still spoken while -60.5 is silent, and NaN counts as silent too.
TEST (LevelsText, ReadsWholeDecibelsOfTheLouderSideAndSilenceBelowTheMeters)
{
    // Not the ASCII hyphen that the OUTPUT knob's "-3.0 dB" uses, so the two texts do not compare
    // alike.
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    EXPECT_EQ (LowkraftAudioProcessorEditor::describeLevels (-12.4f, -9.0f),
               "input " + minus + "12 dB, output " + minus + "9 dB");
    EXPECT_EQ (LowkraftAudioProcessorEditor::describeLevels (-100.0f, 0.2f), "input silent, output 0 dB");
    EXPECT_EQ (LowkraftAudioProcessorEditor::describeLevels (-60.0f, 3.0f), "input " + minus + "60 dB, output 3 dB");
    EXPECT_EQ (LowkraftAudioProcessorEditor::describeLevels (std::nanf (""), -60.5f), "input silent, output silent");
}
} // namespace
