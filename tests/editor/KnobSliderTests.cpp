#include "EditorTestSupport.h"
#include "editor/LowkraftKnobSlider.h"
#include "processor/LowkraftAudioProcessor.h"

namespace
{
/** A configured knob with a recorder of everything it reports. */
class KnobSliderTest : public GuiTest
{
protected:
    void SetUp() override
    {
        knob.applyStandardConfiguration ("DEPTH");
        knob.setRange (0.0, 1.0, 0.001);
        knob.setValue (0.45, juce::dontSendNotification);
        knob.setBounds (0, 0, 182, 182);
        knob.onInteraction = [this] (LowkraftKnobSlider& k, bool released)
        {
            EXPECT_EQ (&k, &knob);
            events.add (released ? "released" : "interaction");
        };
        knob.onDoubleClick = [this] (LowkraftKnobSlider&) { events.add ("double-click"); };
        knob.onDragStart = [this] { events.add (knob.pressed ? "drag start (pressed)" : "drag start"); };
        knob.onDragEnd = [this] { events.add (knob.pressed ? "drag end (pressed)" : "drag end"); };
    }

    void click (juce::ModifierKeys modifiers = {})
    {
        knob.mouseDown (makeMouseEvent (knob, modifiers));
        knob.mouseUp (makeMouseEvent (knob, modifiers));
    }

    LowkraftKnobSlider knob;
    juce::StringArray events;
};
} // namespace

TEST_F (KnobSliderTest, StandardConfiguration)
{
    EXPECT_EQ (knob.getName(), "DEPTH");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);

    const auto rotary = knob.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.7699115f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.796459f);
    EXPECT_TRUE (rotary.stopAtEnd);
}

TEST_F (KnobSliderTest, PressedCoversTheSlidersOwnPressAndRelease)
{
    EXPECT_FALSE (knob.pressed);
    knob.mouseDown (makeMouseEvent (knob));
    EXPECT_TRUE (knob.pressed);
    knob.mouseUp (makeMouseEvent (knob));
    EXPECT_FALSE (knob.pressed);

    // The slider starts and ends its drag inside its own handling; both must already see the press.
    EXPECT_EQ (events, juce::StringArray ({ "drag start (pressed)", "interaction", "drag end (pressed)", "released" }));
}

TEST_F (KnobSliderTest, HoverReportsWithoutPressing)
{
    knob.mouseEnter (makeMouseEvent (knob));
    knob.mouseExit (makeMouseEvent (knob));
    EXPECT_EQ (events, juce::StringArray ({ "interaction", "interaction" }));
    EXPECT_FALSE (knob.pressed);
}

TEST_F (KnobSliderTest, DoubleClickEndsThePressAndNeverMovesTheValue)
{
    knob.setDoubleClickReturnValue (true, 0.0);

    // What the framework delivers for a double-click: two clicks, then the double-click itself.
    click();
    knob.mouseDown (makeMouseEvent (knob, {}, 2));
    knob.mouseUp (makeMouseEvent (knob, {}, 2));
    knob.mouseDoubleClick (makeMouseEvent (knob, {}, 2));

    EXPECT_FALSE (knob.pressed);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.45);
    EXPECT_EQ (events.indexOf ("double-click"), events.size() - 1) << "reported once, after the last release";
    int releases = 0;
    for (const auto& e : events)
        releases += e == "released" ? 1 : 0;
    EXPECT_EQ (releases, 2) << "both halves of the double-click report a release";
}

TEST_F (KnobSliderTest, WithoutCallbacksItIsAPlainKnob)
{
    LowkraftKnobSlider plain;
    plain.applyStandardConfiguration ("MIX");
    plain.setRange (0.0, 1.0);
    plain.setValue (0.3);
    plain.setBounds (0, 0, 80, 58);
    // A double-click that reached the slider's own handling would jump here.
    plain.setDoubleClickReturnValue (true, 0.0);

    // No callback to call: nothing throws, and the double-click still moves nothing.
    plain.mouseEnter (makeMouseEvent (plain));
    plain.mouseDown (makeMouseEvent (plain));
    plain.mouseUp (makeMouseEvent (plain));
    plain.mouseDoubleClick (makeMouseEvent (plain, {}, 2));
    EXPECT_FALSE (plain.pressed);
    EXPECT_DOUBLE_EQ (plain.getValue(), 0.3);

    // And it turns like any knob: dragging up raises the value.
    const auto centre = plain.getLocalBounds().getCentre().toFloat();
    plain.mouseDown (makeMouseEvent (plain, centre));
    EXPECT_TRUE (plain.pressed);
    plain.mouseDrag (makeMouseEvent (plain, centre.translated (0.0f, -40.0f)));
    plain.mouseUp (makeMouseEvent (plain, centre.translated (0.0f, -40.0f)));
    plain.mouseExit (makeMouseEvent (plain));
    EXPECT_FALSE (plain.pressed);
    EXPECT_GT (plain.getValue(), 0.3);
}

TEST_F (KnobSliderTest, DraggingPastTheEndStopsThere)
{
    // Dragging up (or right) raises the value; far past the end it stays at the maximum.
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (makeMouseEvent (knob, centre));
    knob.mouseDrag (makeMouseEvent (knob, centre.translated (0.0f, -5000.0f)));
    knob.mouseUp (makeMouseEvent (knob, centre.translated (0.0f, -5000.0f)));
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);

    knob.mouseDown (makeMouseEvent (knob, centre));
    knob.mouseDrag (makeMouseEvent (knob, centre.translated (0.0f, 5000.0f)));
    knob.mouseUp (makeMouseEvent (knob, centre.translated (0.0f, 5000.0f)));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
}

TEST_F (KnobSliderTest, AltClickRestoresTheParametersDefaultOnAnAttachedKnob)
{
    LowkraftAudioProcessor processor;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, "sub", knob);
    auto* depth = processor.apvts.getParameter ("sub");
    depth->setValueNotifyingHost (0.8f);
    ASSERT_NEAR (knob.getValue(), 0.8, 1.0e-6);

    // A double-click leaves it alone...
    click();
    knob.mouseDown (makeMouseEvent (knob, {}, 2));
    knob.mouseUp (makeMouseEvent (knob, {}, 2));
    knob.mouseDoubleClick (makeMouseEvent (knob, {}, 2));
    EXPECT_NEAR (depth->convertFrom0to1 (depth->getValue()), 0.8f, 1.0e-6f);

    // ...while Alt-click goes back to the default, and the press still reports as one.
    click (juce::ModifierKeys::altModifier);
    EXPECT_NEAR (depth->convertFrom0to1 (depth->getValue()), 0.45f, 1.0e-6f);
    EXPECT_FALSE (knob.pressed);
    EXPECT_EQ (events[events.size() - 1], "released");
}
