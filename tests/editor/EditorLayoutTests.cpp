/*
 * Checks the rectangles that EditorLayout::compute gives for a window size. One test compares
 * three sizes with a table of fixed numbers; the others check relations that must hold at several
 * sizes, such as order, gaps and containment. They need no editor, because compute returns plain
 * rectangles together with the scale that the readout bands are worked out from.
 */
#include "EditorTestSupport.h"
#include "editor/EditorLayout.h"

namespace
{
using Rect = juce::Rectangle<int>;

// One row of the table: a window size and the rectangles expected for it. Rounding shows at 960 x
// 540, where the scale is 0.75: a meter's width of 106 becomes 79.5 and gives 80, while its height
// of 302 becomes 226.5 and gives 226, both to the even neighbour.
struct ExpectedLayout
{
    int width, height;
    Rect inputMeter, outputMeter, massDisplay;
    // Each left edge is listed, because the spacing is not constant once rounded: 222 at full size
    // becomes 166.5 at 960, and the edges 36, 202, 369 and 536 lie 166, 167 and 167 apart. The
    // knobs share the size and top of the first.
    std::array<int, 4> largeKnobX;
    Rect firstLargeKnob;
    std::array<int, 4> toggleX;
    Rect firstToggle, mixKnob, outputKnob;
    Rect prev, next, save, init, menu;
    Rect headerStrip;
};

// 1280 x 720 is the design's worked example; the other two sizes were worked out by hand from the
// rounding rules (ties to even for scaled lengths, truncation for fractions of the window size,
// ties away from zero for the preset display's edges).
const ExpectedLayout expectedLayouts[] = {
    { 1280,
      720,
      { 28, 144, 106, 302 },
      { 1146, 144, 106, 302 },
      { 160, 144, 960, 302 },
      { 48, 270, 492, 714 },
      { 48, 467, 182, 182 },
      { 921, 986, 1051, 1116 },
      { 921, 473, 55, 126 },
      { 921, 617, 80, 58 },
      { 1017, 617, 80, 58 },
      { 445, 27, 36, 36 },
      { 901, 27, 36, 36 },
      { 955, 27, 56, 36 },
      { 1019, 27, 56, 36 },
      { 1083, 27, 48, 36 },
      { 0, 0, 1280, 122 } },
    { 960,
      540,
      { 21, 108, 80, 226 },
      { 859, 108, 80, 226 },
      { 121, 108, 718, 226 },
      { 36, 202, 369, 536 },
      { 36, 351, 136, 136 },
      { 691, 740, 789, 838 },
      { 691, 355, 41, 94 },
      { 691, 463, 60, 44 },
      { 763, 463, 60, 44 },
      { 333, 21, 27, 27 },
      { 676, 21, 27, 27 },
      { 717, 21, 42, 27 },
      { 765, 21, 42, 27 },
      { 813, 21, 36, 27 },
      { 0, 0, 960, 91 } },
    { 1920,
      1080,
      { 42, 216, 159, 453 },
      { 1719, 216, 159, 453 },
      { 240, 216, 1440, 453 },
      { 72, 405, 738, 1071 },
      { 72, 702, 273, 273 },
      { 1382, 1479, 1576, 1673 },
      { 1382, 711, 82, 189 },
      { 1382, 927, 120, 87 },
      { 1526, 927, 120, 87 },
      { 668, 41, 54, 54 },
      { 1352, 41, 54, 54 },
      { 1433, 41, 84, 54 },
      { 1529, 41, 84, 54 },
      { 1625, 41, 72, 54 },
      { 0, 0, 1920, 183 } },
};
} // namespace

TEST (EditorLayout, EveryChildAtTheThreeReferenceSizes)
{
    for (const auto& expected : expectedLayouts)
    {
        SCOPED_TRACE (juce::String (expected.width) + " x " + juce::String (expected.height));
        const auto layout = EditorLayout::compute (expected.width, expected.height);

        EXPECT_EQ (layout.inputMeter, expected.inputMeter);
        EXPECT_EQ (layout.outputMeter, expected.outputMeter);
        EXPECT_EQ (layout.massDisplay, expected.massDisplay);

        // Moves the first knob's rectangle to each listed x, so a knob that differs in size or
        // height fails too.
        for (size_t i = 0; i < layout.largeKnobs.size(); ++i)
            EXPECT_EQ (layout.largeKnobs[i], expected.firstLargeKnob.withX (expected.largeKnobX[i])) << "knob " << i;

        for (size_t i = 0; i < layout.toggles.size(); ++i)
            EXPECT_EQ (layout.toggles[i], expected.firstToggle.withX (expected.toggleX[i])) << "toggle " << i;

        EXPECT_EQ (layout.mixKnob, expected.mixKnob);
        EXPECT_EQ (layout.outputKnob, expected.outputKnob);
        EXPECT_EQ (layout.prevPresetButton, expected.prev);
        EXPECT_EQ (layout.nextPresetButton, expected.next);
        EXPECT_EQ (layout.saveButton, expected.save);
        EXPECT_EQ (layout.initButton, expected.init);
        EXPECT_EQ (layout.presetMenuButton, expected.menu);
        EXPECT_EQ (layout.headerStrip, expected.headerStrip);
    }
}

// Equal edges are allowed, since knobs may fall together in a tiny window. At width 1 the height 1
// * 9 / 16 is 0 in whole numbers, so an empty window goes through compute as well. The assertion
// is fatal and stops at the first bad width, which keeps one fault from being reported thousands
// of times.
TEST (EditorLayout, LargeKnobsNeverStepBackwardsAtAnyWidth)
{
    // Down to a window a few pixels wide the knobs keep their order and never start left of the first.
    for (int width = 1; width <= 2400; ++width)
    {
        const auto layout = EditorLayout::compute (width, width * 9 / 16);
        for (size_t i = 1; i < layout.largeKnobs.size(); ++i)
            ASSERT_GE (layout.largeKnobs[i].getX(), layout.largeKnobs[i - 1].getX()) << "width " << width;
    }
}

TEST (EditorLayout, ReadoutBandsSitUnderLargeKnobsAndAboveSmallOnes)
{
    // At scale 1 the large knob ends at 467 + 182 = 649 and its band starts 10 below, at 659. The
    // small knob starts at 617 and its band, from 600 to 614, ends 3 above it.
    const auto layout = EditorLayout::compute (1280, 720);
    EXPECT_EQ (EditorLayout::largeKnobReadoutBounds (layout.largeKnobs[0], layout.scale), Rect (48, 659, 182, 16));
    EXPECT_EQ (EditorLayout::smallKnobReadoutBounds (layout.mixKnob, layout.scale), Rect (921, 600, 80, 14));

    // The second knob ends at 351 + 136 = 487, and the rounded gap of 8 puts its band at 495.
    const auto small = EditorLayout::compute (960, 540);
    // 10 s = 7.5 and 16 s = 12 at s = 0.75; 7.5 rounds to even.
    EXPECT_EQ (EditorLayout::largeKnobReadoutBounds (small.largeKnobs[1], small.scale), Rect (202, 495, 136, 12));
}

TEST (EditorLayout, TrackingSelectorSitsInTheMassDisplaysHeaderLeftOfListen)
{
    for (const auto& [width, height] : { std::pair{ 1280, 720 }, { 960, 540 }, { 1920, 1080 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        const auto layout = EditorLayout::compute (width, height);
        // Rounds each length by itself, so sums must be built from rounded parts. At 0.75 the
        // width 150 becomes 112.5 and gives 112, and the gap 10 becomes 7.5 and gives 8.
        const auto scaled = [&layout] (float designUnits) { return juce::roundToInt (designUnits * layout.scale); };
        const auto& selector = layout.trackingSelector;
        const auto& listen = layout.listenToAdded;
        EXPECT_EQ (selector.getWidth(), scaled (150.0f));
        EXPECT_EQ (selector.getRight() + scaled (10.0f), listen.getX());
        EXPECT_EQ (selector.getY(), listen.getY());
        EXPECT_EQ (selector.getHeight(), listen.getHeight());

        // Inside the display, in its top band beside the legend, as LISTEN.
        EXPECT_TRUE (layout.massDisplay.contains (selector));
        // The top fifth, in whole pixels: at 1280 x 720 that is 302 / 5 = 60, so the selector has
        // to end by 144 + 60 = 204.
        EXPECT_LE (selector.getBottom(), layout.massDisplay.getY() + layout.massDisplay.getHeight() / 5);
        // Starting right of the centre, at 640 in the 1280 window, leaves the left half of the
        // band to the title and the note.
        EXPECT_GT (selector.getX(), layout.massDisplay.getCentreX());
    }
}

TEST (EditorLayout, SubNoteReadoutSitsRightOfTheMassTitleAndClearOfTheSelector)
{
    for (const auto& [width, height] : { std::pair{ 1280, 720 }, { 960, 540 }, { 1920, 1080 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        const auto layout = EditorLayout::compute (width, height);
        const auto scaled = [&layout] (float designUnits) { return juce::roundToInt (designUnits * layout.scale); };
        const auto& readout = layout.subNoteReadout;
        // At 960 x 540 the offset 74 becomes 55.5 and gives 56, so the readout starts at 121 + 56
        // = 177.
        EXPECT_TRUE (layout.massDisplay.contains (readout));
        // The title "MASS" fills the display's box from 14 to 74 design units, 12 to 28 down.
        EXPECT_EQ (readout.getX(), layout.massDisplay.getX() + scaled (74.0f));
        EXPECT_EQ (readout.getY(), layout.massDisplay.getY() + scaled (12.0f));
        EXPECT_EQ (readout.getHeight(), scaled (16.0f));
        // Strictly less, so at least one pixel stays free between the two.
        EXPECT_LT (readout.getRight(), layout.trackingSelector.getX());
    }
}
