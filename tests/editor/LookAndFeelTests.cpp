/*
 * Checks how the plug-in's look and feel draws and measures, without opening a window. The drawing
 * tests paint a component, or call one drawing method directly, into a transparent off-screen
 * image and then judge single pixels by colour. The tick and tooltip tests call their functions
 * directly and compare numbers. Sampling points are worked out from component size and drawing
 * geometry, so changing a radius, margin or colour in the look and feel means revisiting the
 * coordinates and thresholds here.
 */
#include "EditorTestSupport.h"
#include "displays/Palette.h"
#include "editor/LowkraftKnobSlider.h"
#include "editor/LowkraftLookAndFeel.h"

#include <cmath>
#include <tuple>

namespace
{
class LookAndFeelTest : public GuiTest
{
protected:
    // A fixture member outlives the knobs, buttons and toggles that are locals of a test body, so
    // none of them can be left pointing at a destroyed look and feel.
    LowkraftLookAndFeel lookAndFeel;
};

bool isLitCyan (juce::Colour c)
{
    // A lit tick is cyan at alpha 240 over the dark well: strong blue and green, little red.
    return c.getBlue() > 180 && c.getGreen() > 160 && c.getRed() < 110;
}
} // namespace

TEST_F (LookAndFeelTest, ScaleLightsTicksUpToTheValueWithASmallTolerance)
{
    const float start = LowkraftKnobSlider::rotaryStartAngle;
    const float end = LowkraftKnobSlider::rotaryEndAngle;
    // 25 ticks have 24 gaps between them: 1.6 pi / 24 is about 0.209 rad, or 12 degrees, per step.
    const float tickStep = (end - start) / 24.0f;

    auto litCount = [&] (float valueAngle)
    {
        int n = 0;
        for (int i = 0; i < LowkraftLookAndFeel::numScaleTicks; ++i)
            n += LowkraftLookAndFeel::isScaleTickLit (i, valueAngle, start, end) ? 1 : 0;
        return n;
    };

    // Tick 0 sits on the start angle itself, so the lowest value still lights one tick.
    EXPECT_EQ (litCount (start), 1);
    EXPECT_EQ (litCount (end), 25);
    // These two lines bracket the tolerance: 0.009 rad short of tick 3 still lights ticks 0 to 3,
    // while 0.02 rad short leaves only 0 to 2.
    EXPECT_EQ (litCount (start + 3.0f * tickStep - 0.009f), 4) << "0.009 rad short still lights tick 3";
    EXPECT_EQ (litCount (start + 3.0f * tickStep - 0.02f), 3);
}

TEST_F (LookAndFeelTest, KnobPaintLightsTheTickAtItsValue)
{
    LowkraftKnobSlider knob;
    knob.applyStandardConfiguration ("DEPTH");
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);
    knob.setBounds (0, 0, 182, 182);
    knob.setLookAndFeel (&lookAndFeel);

    juce::Image image (juce::Image::ARGB, 182, 182, true);
    {
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
    }
    knob.setLookAndFeel (nullptr);

    // Face radius 0.39 * 164; the scale ends 15 beyond it. Halfway is twelve o'clock: tick 12 is lit,
    // tick 13 (one step clockwise) is not.
    const float centre = 91.0f;
    // The radius through the middle of a tick: 63.96 + 15 - 3.5 = 75.46. Straight up from the
    // centre, that puts the lit sample at y = 91 - 75.46, rounded to 16.
    const float midTick = 0.39f * 164.0f + 15.0f - 3.5f;
    const float step = 1.6f * juce::MathConstants<float>::pi / 24.0f;
    EXPECT_TRUE (isLitCyan (image.getPixelAt (91, juce::roundToInt (centre - midTick))));
    // Angles run clockwise from twelve o'clock, so x takes the sine and y the cosine, subtracted
    // because y grows downwards. For one step this gives pixel (107, 17).
    const auto unlit = image.getPixelAt (juce::roundToInt (centre + midTick * std::sin (step)),
                                         juce::roundToInt (centre - midTick * std::cos (step)));
    EXPECT_FALSE (isLitCyan (unlit));
    // Outside the well the component stays transparent.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

TEST_F (LookAndFeelTest, TextButtonIgnoresTheColourItIsGiven)
{
    auto paintButton = [this] (juce::Colour colour)
    {
        juce::TextButton button ("SAVE");
        button.setBounds (0, 0, 56, 36);
        button.setColour (juce::TextButton::buttonColourId, colour);
        button.setColour (juce::TextButton::buttonOnColourId, colour);
        button.setLookAndFeel (&lookAndFeel);
        juce::Image image (juce::Image::ARGB, 56, 36, true);
        juce::Graphics g (image);
        // The colour goes in by both routes, the button's own colour IDs and the argument. Only
        // the background is drawn, so no lettering can cover the sampled pixels.
        lookAndFeel.drawButtonBackground (g, button, colour, false, false);
        button.setLookAndFeel (nullptr);
        return image;
    };

    const auto red = paintButton (juce::Colours::red);
    const auto green = paintButton (juce::Colours::green);
    // Samples near the left edge, in the middle and near the top, so that a tint in the border or
    // in a gradient would show as well as one in the face.
    for (auto [x, y] : { std::pair{ 2, 18 }, { 28, 18 }, { 28, 5 } })
        EXPECT_EQ (red.getPixelAt (x, y), green.getPixelAt (x, y)) << x << "," << y;
    EXPECT_EQ (red.getPixelAt (28, 18), juce::Colour (0xff121f20)) << "the idle face";
}

TEST_F (LookAndFeelTest, ToggleLampLightsOnlyWhenOn)
{
    juce::ToggleButton toggle ("DRIVE");
    toggle.setBounds (0, 0, 55, 126);
    toggle.setLookAndFeel (&lookAndFeel);

    // Paints the toggle into a fresh image on each call, so the second reading carries nothing
    // over from the first.
    auto lampCentre = [&]
    {
        juce::Image image (juce::Image::ARGB, 55, 126, true);
        juce::Graphics g (image);
        lookAndFeel.drawToggleButton (g, toggle, false, false);
        return image.getPixelAt (27, 21);
    };

    const auto off = lampCentre();
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = lampCentre();
    toggle.setLookAndFeel (nullptr);

    EXPECT_EQ (off, juce::Colour (0xff0f1919));
    EXPECT_GT (on.getRed(), 240);
    EXPECT_GT (on.getGreen(), 160);
}

TEST_F (LookAndFeelTest, TooltipSizeFollowsTheTextWithinLimits)
{
    const juce::Rectangle<int> screen{ 0, 0, 1920, 1080 };
    const juce::Point<int> pointer{ 400, 300 };

    // The box starts 12 right of and 12 below the pointer. "Hi" needs less than the minimum width,
    // so it gets 112 by 28, the size of a single line.
    EXPECT_EQ (lookAndFeel.getTooltipBounds ("Hi", pointer, screen), juce::Rectangle<int> (412, 312, 112, 28));
    const auto longTip =
        lookAndFeel.getTooltipBounds ("24 dB/oct high-pass at 20 Hz to remove infrasonic rumble.", pointer, screen);
    EXPECT_EQ (longTip.getWidth(), 218);
    EXPECT_EQ (longTip.getHeight(), 44);

    // Between the limits the box is as wide as the text as it is drawn (13.5 high, plain), plus 9
    // on either side. The ink is measured from pixels; glyph side bearings and the rounding up of
    // the measured width leave it a few pixels narrower than the advance that the box follows.
    const auto inkWidth = [] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 400, 32, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (13.5f));
            g.drawSingleLineText (text, 10, 22);
        }
        int first = -1, last = -1;
        // Scans column by column and leaves a column at its first inked pixel. The first such
        // column stays in first, the latest in last, and the span counts both ends; a blank image
        // gives 0.
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    for (const juce::String text : { "Final output trim", "Final output trim plus a little", "Mono lows below 90 Hz" })
    {
        const auto tip = lookAndFeel.getTooltipBounds (text, pointer, screen);
        const int ink = inkWidth (text);
        EXPECT_GE (tip.getWidth(), ink + 18) << text;
        EXPECT_LE (tip.getWidth(), ink + 18 + 4) << text;
        EXPECT_EQ (tip.getHeight(), 28) << text;
    }

    // The limits, with texts whose measured width pads to exactly 111, 218 and 219.
    const auto textPaddedTo = [] (int paddedWidth)
    {
        // Text widths depend on the installed font, so a fixed string could not be relied on to
        // hit an exact width. The search mixes wide, middle and narrow letters until the
        // rounded-up width plus 18 matches, and returns an empty string if no mix does.
        const juce::Font font (13.5f);
        for (int wide = 0; wide < 30; ++wide)
            for (int middle = 0; middle < 12; ++middle)
                for (int narrow = 0; narrow < 12; ++narrow)
                {
                    const auto text = juce::String::repeatedString ("m", wide) +
                                      juce::String::repeatedString ("n", middle) +
                                      juce::String::repeatedString ("i", narrow);
                    if ((int) std::ceil (font.getStringWidthFloat (text)) + 18 == paddedWidth)
                        return text;
                }
        return juce::String();
    };
    // Each row holds padded width, expected width and expected height. 111 is raised to the
    // minimum, 218 just fits on one line, and 219 is held at 218 and wraps to a second line.
    const std::tuple<int, int, int> limits[] = { { 111, 112, 28 }, { 218, 218, 28 }, { 219, 218, 44 } };
    for (const auto& [padded, width, height] : limits)
    {
        const auto text = textPaddedTo (padded);
        ASSERT_TRUE (text.isNotEmpty()) << "no test text pads to " << padded;
        const auto tip = lookAndFeel.getTooltipBounds (text, pointer, screen);
        EXPECT_EQ (tip.getWidth(), width) << padded;
        EXPECT_EQ (tip.getHeight(), height) << padded;
    }
}

TEST_F (LookAndFeelTest, TooltipNearTheEdgeIsPushedBackNotFlipped)
{
    const juce::Rectangle<int> screen{ 0, 0, 1920, 1080 };
    const auto tip = lookAndFeel.getTooltipBounds ("Hi", { 1900, 1070 }, screen);
    // Unconstrained, the box would start at (1912, 1082). It is moved back just far enough to
    // touch the screen's edges: 1920 - 112 = 1808 and 1080 - 28 = 1052, which leaves it covering
    // the pointer.
    EXPECT_EQ (tip, juce::Rectangle<int> (1808, 1052, 112, 28));
}
