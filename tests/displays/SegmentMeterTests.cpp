/*
 * Checks a two-channel level meter by the pixels it draws: a test stores decibel values in the
 * processor, paints a meter into an off-screen image and samples it where the layout arithmetic
 * puts the lamps and peak markers. Values have to be stored before the paint that is to show them.
 * The last two tests turn to repainting: a paint leaves the meter with a state that later values
 * are compared with, and a recorder attached to the component gathers the areas it asks for.
 * Painting just those areas must turn the old picture into what a full paint gives.
 */
#include "displays/SegmentMeter.h"
#include "processor/LowkraftAudioProcessor.h"
#include "support/ImageComparison.h"

#include <gtest/gtest.h>

namespace
{
// Lies below the lowest lamp's threshold of -60 dB, so it lights nothing and leaves the peak
// marker at the foot of the bar.
constexpr float silenceDb = -100.0f; // the processor's meter floor

/** Where the meter's parts land for a given size: the bar is 0.28 w wide, 0.7 h high, 0.14 h from
    the top and 0.27 w from the right; two columns split it around a 3-unit gap; 18 cells. */
struct MeterProbe
{
    // Must be the size of the painted image. At 106 by 302 the bar runs from y = 42.28 to 253.68.
    float w, h;

    // What the right margin and the bar leave of the width: 1 - 0.27 - 0.28 = 0.45.
    float barX() const { return 0.45f * w; }
    float barTop() const { return 0.14f * h; }
    float barHeight() const { return 0.7f * h; }
    float barBottom() const { return barTop() + barHeight(); }
    // The gap keeps its 3 units at any size, so a column is 13.34 wide at width 106 but 20.76 at
    // 159.
    float columnWidth() const { return (0.28f * w - 3.0f) / 2.0f; }
    float columnCentreX (int channel) const
    {
        return (channel == 0 ? barX() : barX() + 0.28f * w - columnWidth()) + columnWidth() / 2.0f;
    }
    // Segments count up from the foot. A lamp starts at the top of its cell and leaves 1.8 units
    // free beneath it; at height 302 the pitch is 11.74 and segment 0 is centred at y = 246.9.
    float segmentCentreY (int segment) const
    {
        const auto pitch = barHeight() / 18.0f;
        return barBottom() - static_cast<float> (segment + 1) * pitch + (pitch - 1.8f) / 2.0f;
    }
};

// Tests green because cyan and amber lamps both carry it, so one limit serves for all 18.
bool looksLit (juce::Colour pixel)
{
    return pixel.getGreen() > 120;
} // lit lamps are bright, unlit ones near black
// Low blue tells amber from cyan, high red tells it from an unlit lamp.
bool looksAmber (juce::Colour pixel)
{
    return pixel.getRed() > 180 && pixel.getBlue() < 130;
}

class SegmentMeterTest : public ::testing::Test
{
protected:
    // Declared before the processor so that the framework is running when the processor is built
    // and still there when it is destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;

    static void setValues (LowkraftAudioProcessor::MeterValues& values, float left, float right)
    {
        values[0].store (left);
        values[1].store (right);
    }

    // Sets both channels of all four groups, so nothing is left over from an earlier case.
    void setAll (float inputRmsDb, float inputPeakDb, float outputRmsDb, float outputPeakDb)
    {
        setValues (processor.inputRmsDb, inputRmsDb, inputRmsDb);
        setValues (processor.inputPeakDb, inputPeakDb, inputPeakDb);
        setValues (processor.outputRmsDb, outputRmsDb, outputRmsDb);
        setValues (processor.outputPeakDb, outputPeakDb, outputPeakDb);
    }

    // Calls the meter's paint directly, without a window, on an image that starts out transparent.
    // It counts as a real paint for the meter: needsRepaint() afterwards compares with what was
    // drawn here.
    static juce::Image paint (SegmentMeter& meter, int width, int height)
    {
        meter.setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        meter.paint (g);
        return image;
    }

    // Samples one pixel at each lamp's centre. The result is a number of lamps and does not tell
    // which ones are lit.
    static int countLit (const juce::Image& image, const MeterProbe& probe, int channel)
    {
        int lit = 0;
        for (int segment = 0; segment < SegmentMeter::numSegments; ++segment)
            if (looksLit (image.getPixelAt (juce::roundToInt (probe.columnCentreX (channel)),
                                            juce::roundToInt (probe.segmentCentreY (segment)))))
                ++lit;
        return lit;
    }

    /** Row of the reddest pixel of a column inside the bar: the peak marker. */
    static int peakMarkerRow (const juce::Image& image, const MeterProbe& probe, int channel)
    {
        const auto x = juce::roundToInt (probe.columnCentreX (channel));
        // Redness cannot fall below -255, so the first row beats -1000 and a row is found even in
        // a column without red.
        int bestRow = -1, bestRedness = -1000;
        // Three extra rows at each end take in a marker that straddles the edge of the bar: rows
        // 39 to 256 at height 302.
        for (int y = static_cast<int> (probe.barTop()) - 3; y <= static_cast<int> (probe.barBottom()) + 3; ++y)
        {
            const auto pixel = image.getPixelAt (x, y);
            const auto redness = pixel.getRed() - pixel.getGreen();
            // Strictly greater, so the topmost of equally red rows is kept.
            if (redness > bestRedness)
            {
                bestRedness = redness;
                bestRow = y;
            }
        }
        return bestRow;
    }
};
} // namespace

TEST (SegmentMeterThresholds, RunFromMinus60ToExactlyZeroInEqualSteps)
{
    // The ends are compared exactly because levels of just -60 and 0 dB must light their lamps;
    // the 17 steps between may carry rounding.
    EXPECT_EQ (SegmentMeter::segmentThresholdDb (0), -60.0f);
    EXPECT_EQ (SegmentMeter::segmentThresholdDb (17), 0.0f);
    for (int i = 1; i < SegmentMeter::numSegments; ++i)
        EXPECT_NEAR (SegmentMeter::segmentThresholdDb (i) - SegmentMeter::segmentThresholdDb (i - 1), 60.0f / 17.0f,
                     1.0e-5f);
}

TEST_F (SegmentMeterTest, LightsTheSegmentsAtOrBelowTheRmsLevelPerChannel)
{
    struct Case
    {
        float rmsDb;
        int litSegments;
    };
    // -3.5 and -3.53 lie on either side of segment 16's threshold, -60 + 16 * 60 / 17 = -3.529 dB.
    // -30 passes segment 8 at -31.76 but not segment 9 at -28.24, so nine are lit.
    const Case cases[] = {
        { 0.0f, 18 },  { 6.0f, 18 },  { -3.5f, 17 },  { -3.53f, 16 },
        { -30.0f, 9 }, { -60.0f, 1 }, { -60.01f, 0 }, { silenceDb, 0 },
    };

    // The second size is 1.5 times the first, while the gaps between columns and lamps stay fixed.
    for (const auto size : { juce::Point<int> (106, 302), juce::Point<int> (159, 453) })
    {
        const MeterProbe probe{ static_cast<float> (size.x), static_cast<float> (size.y) };
        for (const auto& c : cases)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                SCOPED_TRACE (juce::String (c.rmsDb) + " dB on channel " + juce::String (channel) + " at width " +
                              juce::String (size.x));
                // Silence everywhere first, so that a lamp in the other column would mean mixed-up
                // channels.
                setAll (silenceDb, silenceDb, silenceDb, silenceDb);
                processor.inputRmsDb[static_cast<size_t> (channel)].store (c.rmsDb);

                SegmentMeter meter (processor, true);
                const auto image = paint (meter, size.x, size.y);
                EXPECT_EQ (countLit (image, probe, channel), c.litSegments);
                EXPECT_EQ (countLit (image, probe, 1 - channel), 0);
                // Lit segments are a contiguous run from the bottom.
                for (int segment = 0; segment < c.litSegments; ++segment)
                    EXPECT_TRUE (looksLit (image.getPixelAt (juce::roundToInt (probe.columnCentreX (channel)),
                                                             juce::roundToInt (probe.segmentCentreY (segment)))));
            }
        }
    }
}

TEST_F (SegmentMeterTest, TopTwoSegmentsAreAmberTheRestCyan)
{
    // Lights the whole left column; the silent peak keeps its marker at the foot, away from the
    // sampled centres.
    setAll (0.0f, silenceDb, silenceDb, silenceDb);
    SegmentMeter meter (processor, true);
    const auto image = paint (meter, 106, 302);
    const MeterProbe probe{ 106.0f, 302.0f };
    for (int segment = 0; segment < SegmentMeter::numSegments; ++segment)
    {
        SCOPED_TRACE (segment);
        const auto pixel = image.getPixelAt (juce::roundToInt (probe.columnCentreX (0)),
                                             juce::roundToInt (probe.segmentCentreY (segment)));
        EXPECT_EQ (looksAmber (pixel), segment >= 16);
    }
}

TEST_F (SegmentMeterTest, PeakMarkerSitsAtItsLevelClampedToTheBar)
{
    const MeterProbe probe{ 106.0f, 302.0f };
    struct Case
    {
        float peakDb;
        float expectedY;
    };
    // A level of p dB on the scale sits at barTop - p / 60 * barHeight, so -30 gives 42.28 + 105.7
    // = 147.98.
    const Case cases[] = {
        { 3.0f, probe.barTop() },
        { 0.0f, probe.barTop() },
        { -30.0f, probe.barTop() + probe.barHeight() / 2.0f },
        { -60.0f, probe.barBottom() },
        { -90.0f, probe.barBottom() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peakDb);
        setAll (silenceDb, silenceDb, silenceDb, silenceDb);
        // The right peak stays put while the left one moves, which shows that each marker follows
        // its own channel.
        setValues (processor.outputPeakDb, c.peakDb, -30.0f);
        SegmentMeter meter (processor, false);
        const auto image = paint (meter, 106, 302);
        EXPECT_NEAR (peakMarkerRow (image, probe, 0), c.expectedY, 1.0f);
        EXPECT_NEAR (peakMarkerRow (image, probe, 1), probe.barTop() + probe.barHeight() / 2.0f, 1.0f);
    }
}

TEST_F (SegmentMeterTest, EachMeterReadsOnlyItsOwnSide)
{
    const MeterProbe probe{ 106.0f, 302.0f };
    for (const bool inputLoud : { true, false })
    {
        SCOPED_TRACE (inputLoud ? "input loud" : "output loud");
        if (inputLoud)
            setAll (0.0f, 0.0f, silenceDb, silenceDb);
        else
            setAll (silenceDb, silenceDb, 0.0f, 0.0f);

        for (const bool isInput : { true, false })
        {
            SegmentMeter meter (processor, isInput);
            const auto image = paint (meter, 106, 302);
            const auto expectedLit = isInput == inputLoud ? 18 : 0;
            const auto expectedPeakY = isInput == inputLoud ? probe.barTop() : probe.barBottom();
            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_EQ (countLit (image, probe, channel), expectedLit);
                EXPECT_NEAR (peakMarkerRow (image, probe, channel), expectedPeakY, 1.0f);
            }
        }
    }
}

TEST_F (SegmentMeterTest, AsksForARepaintOnlyWhenALampOrAPeakMarkerWouldChange)
{
    SegmentMeter meter (processor, true);
    // Nine lamps are lit, and the input peak is already below the scale with its marker at the
    // foot.
    setAll (-30.0f, -70.0f, -30.0f, -10.0f);
    EXPECT_TRUE (meter.needsRepaint()) << "never painted";
    const auto painted = paint (meter, 106, 302);
    EXPECT_FALSE (meter.needsRepaint());

    struct Case
    {
        const char* change;
        float inputRmsLeftDb, inputPeakLeftDb, outputRmsDb, outputPeakDb;
        bool repaint;
    };
    // Segment 9 lights at -28.24 dB, segment 8 at -31.76 dB; the peak scale ends at -60 dB.
    const Case cases[] = {
        { "level moves within a segment", -29.0f, -70.0f, -30.0f, -10.0f, false },
        { "peak moves below the scale's foot", -30.0f, -80.0f, -30.0f, -10.0f, false },
        { "the other side's values move", -30.0f, -70.0f, -3.0f, -1.0f, false },
        { "level reaches the next segment", -28.2f, -70.0f, -30.0f, -10.0f, true },
        { "level drops below its segment", -31.8f, -70.0f, -30.0f, -10.0f, true },
        { "peak moves on the scale", -30.0f, -59.9f, -30.0f, -10.0f, true },
    };
    // Cases that expect a repaint are not painted and the others paint an identical picture, so
    // each is judged against the same lamps and markers.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        setValues (processor.inputRmsDb, c.inputRmsLeftDb, -30.0f);
        setValues (processor.inputPeakDb, c.inputPeakLeftDb, -70.0f);
        setValues (processor.outputRmsDb, c.outputRmsDb, c.outputRmsDb);
        setValues (processor.outputPeakDb, c.outputPeakDb, c.outputPeakDb);
        EXPECT_EQ (meter.needsRepaint(), c.repaint);

        // Where no repaint is asked for, a paint would give the very same picture.
        if (!c.repaint)
        {
            EXPECT_EQ (compareBytes (paint (meter, 106, 302), painted).differingBytes, 0);
        }
    }
}

namespace
{
/** Stands where the window would be: collects the areas a component asks to have repainted. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& componentToWatch)
        : component (componentToWatch)
    {
    }

    void paint (juce::Graphics&) override {}
    // A request for the whole component is recorded as its bounds. Returning true lets it travel
    // on as it would without the recorder.
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> areas;
};

int pixelCount (const juce::RectangleList<int>& areas)
{
    // Works on a copy because consolidating rewrites the list, and the recorder's own areas serve
    // later as the clip.
    auto merged = areas;
    merged.consolidate();
    int count = 0;
    for (const auto& area : merged)
        count += area.getWidth() * area.getHeight();
    return count;
}
} // namespace

TEST_F (SegmentMeterTest, RepaintsOnlyTheLampsAndMarkersThatChangeAndThatIsEnough)
{
    SegmentMeter meter (processor, false);
    auto* recorder = new RepaintRecorder (meter); // owned by the meter
    meter.setCachedComponentImage (recorder);
    meter.setSize (106, 302);
    // A hidden component drops its repaint requests before they reach the recorder.
    meter.setVisible (true);
    const auto wholeMeter = 106 * 302;

    setAll (-100.0f, -100.0f, -30.0f, -10.0f);
    meter.repaintChangedParts();
    EXPECT_EQ (pixelCount (recorder->areas), wholeMeter) << "never painted: all of it";
    // Carried through all the cases and patched where the meter asks, as a window's contents would
    // be, so a lamp missed once stays wrong.
    auto picture = paint (meter, 106, 302);

    struct Case
    {
        const char* change;
        float rmsLeftDb, rmsRightDb, peakLeftDb, peakRightDb;
        int largestShare; // percent of the meter that may be asked for
    };
    // Segment 9 lights at -28.24 dB, segment 8 at -31.76 dB, segment 7 at -35.29 dB.
    const Case cases[] = {
        { "a level moves within its segment", -29.5f, -30.0f, -10.0f, -10.0f, 0 },
        { "a lamp lights on the left", -28.2f, -30.0f, -10.0f, -10.0f, 2 },
        { "two lamps go out on the right", -28.2f, -35.4f, -10.0f, -10.0f, 3 },
        { "a peak marker moves", -28.2f, -35.4f, -20.0f, -10.0f, 3 },
        { "all falls silent", -100.0f, -100.0f, -100.0f, -100.0f, 20 },
        { "a peak from silence to above 0 dB", -100.0f, -100.0f, 3.0f, -100.0f, 3 },
    };
    // The order matters, as each case is a change from the one before: in the third, the right
    // column falls from nine lamps to seven because -35.4 dB is below the thresholds of segments 8
    // and 7.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        setValues (processor.outputRmsDb, c.rmsLeftDb, c.rmsRightDb);
        setValues (processor.outputPeakDb, c.peakLeftDb, c.peakRightDb);
        // Drops earlier requests, such as the first one for the whole meter, so that the areas
        // belong to this change.
        recorder->areas.clear();
        meter.repaintChangedParts();
        // The limit is rounded down to whole pixels: 2 percent of 32012 is 640.
        EXPECT_LE (pixelCount (recorder->areas), wholeMeter * c.largestShare / 100);
        if (c.largestShare == 0)
        {
            EXPECT_TRUE (recorder->areas.isEmpty());
            continue;
        }

        // The audio moves on before the window paints: the areas still show the values they were
        // asked for with, so that they fit the pixels around them.
        setValues (processor.outputRmsDb, -3.0f, -3.0f);
        setValues (processor.outputPeakDb, -1.0f, -1.0f);
        // As the window repaints: what lies behind first (here nothing), then the meter.
        for (const auto& area : recorder->areas)
            picture.clear (area);
        {
            juce::Graphics g (picture);
            // Keeps the paint inside the requested areas. A change outside them stays stale in the
            // picture and shows in the comparison.
            g.reduceClipRegion (recorder->areas);
            meter.paint (g);
        }

        // Returns to the case's values before the whole meter is drawn for comparison.
        setValues (processor.outputRmsDb, c.rmsLeftDb, c.rmsRightDb);
        setValues (processor.outputPeakDb, c.peakLeftDb, c.peakRightDb);
        // The framework clamps a shape that goes on past a clip's right edge to it, which can cost
        // the last column inside the clip a level of coverage; a stale lamp or marker is far more.
        const auto difference = compareBytes (paint (meter, 106, 302), picture);
        EXPECT_LE (difference.largestDifference, 1) << "first at " << difference.firstDifferingPixel.toString();
    }
}
