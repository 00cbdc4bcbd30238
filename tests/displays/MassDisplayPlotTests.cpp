// The plot composed by the display's own code against the framework's drawing of the same content:
// close inside the plot, byte for byte the same everywhere else.
#include "DemoRiff.h"
#include "displays/MassDisplay.h"
#include "processor/LowkraftAudioProcessor.h"
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerTick = 1600; // the editor's timer at 48 kHz

/** How one picture differs from another inside and outside a rectangle of pixels. */
struct PlotDifference
{
    double meanInside = 0.0; // mean absolute difference per channel
    int largestInside = 0;
    juce::Point<int> largestAt;
    int differingBytesOutside = 0;
    juce::Point<int> firstOutside{ -1, -1 };
};

PlotDifference differenceOf (const juce::Image& reference, const juce::Image& composed, juce::Rectangle<int> inside)
{
    PlotDifference difference;
    const juce::Image::BitmapData a (reference, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (composed, juce::Image::BitmapData::readOnly);
    double sumInside = 0.0;
    for (int y = 0; y < reference.getHeight(); ++y)
        for (int x = 0; x < reference.getWidth(); ++x)
        {
            const auto* pa = a.getPixelPointer (x, y);
            const auto* pb = b.getPixelPointer (x, y);
            for (int c = 0; c < a.pixelStride; ++c)
            {
                const auto d = std::abs (static_cast<int> (pa[c]) - static_cast<int> (pb[c]));
                if (inside.contains (x, y))
                {
                    sumInside += d;
                    if (d > difference.largestInside)
                    {
                        difference.largestInside = d;
                        difference.largestAt = { x, y };
                    }
                }
                else if (d != 0 && difference.differingBytesOutside++ == 0)
                    difference.firstOutside = { x, y };
            }
        }
    difference.meanInside = sumInside / (static_cast<double> (inside.getWidth()) * inside.getHeight() * a.pixelStride);
    return difference;
}

/** A processor playing a signal, and its mass display placed as the editor places it. */
class MassDisplayPlotTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    std::unique_ptr<MassDisplay> display;
    juce::Component parent;
    juce::AudioBuffer<float> block{ 2, blockSize };
    juce::MidiBuffer noMidi;

    void SetUp() override
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        display = std::make_unique<MassDisplay> (processor);
        display->setKeepsPaintedImages (false);
        parent.addAndMakeVisible (*display);
    }

    void TearDown() override { parent.removeChildComponent (display.get()); }

    /** Plays numSamples of a stereo signal through the processor, updating the display each tick. */
    template <typename Signal> void play (int numSamples, Signal&& sampleAt)
    {
        for (int done = 0; done < numSamples;)
        {
            const auto count = juce::jmin (blockSize, numSamples - done);
            block.setSize (2, count, false, false, true);
            for (int i = 0; i < count; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    block.setSample (channel, i, sampleAt (channel, done + i));
            processor.processBlock (block, noMidi);
            const auto tickBefore = done / samplesPerTick;
            done += count;
            if (done / samplesPerTick != tickBefore)
                display->update();
        }
    }

    /** Paints the display as an editor of the given size paints it at a pixel scale, into an image
        holding the display's device pixels (from the whole pixel at or before its corner). */
    juce::Image paintAt (int editorWidth, int editorHeight, float pixelScale, juce::Rectangle<int>& plotPixels)
    {
        parent.setSize (editorWidth, editorHeight);
        const auto bounds = EditorLayout::compute (editorWidth, editorHeight).massDisplay;
        display->setBounds (bounds);

        const auto corner = bounds.getPosition().toFloat() * pixelScale;
        const juce::Point<float> whole (std::floor (corner.x), std::floor (corner.y));
        const auto fraction = corner - whole;
        const auto plot =
            MassDisplay::plotAreaFor (static_cast<float> (bounds.getWidth()), static_cast<float> (bounds.getHeight())) *
                pixelScale +
            fraction;
        plotPixels =
            juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::floor (plot.getX() + 1.0e-3f)),
                                                      static_cast<int> (std::floor (plot.getY() + 1.0e-3f)),
                                                      static_cast<int> (std::ceil (plot.getRight() - 1.0e-3f)),
                                                      static_cast<int> (std::ceil (plot.getBottom() - 1.0e-3f)));

        juce::Image image (juce::Image::ARGB,
                           static_cast<int> (std::ceil (bounds.getWidth() * pixelScale + fraction.x)),
                           static_cast<int> (std::ceil (bounds.getHeight() * pixelScale + fraction.y)), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (pixelScale).translated (-whole.x, -whole.y));
        g.reduceClipRegion (bounds);
        g.setOrigin (bounds.getPosition());
        display->paint (g);
        return image;
    }

    /** Both renderings of the present content at every size and scale, within the bound. */
    void expectComposedPlotCloseToReference (const char* content)
    {
        struct Size
        {
            int width, height;
        };
        for (const auto size : { Size{ 960, 540 }, Size{ 1280, 720 }, Size{ 1920, 1080 } })
            for (const auto pixelScale : { 1.0f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (juce::String (content) + ", editor " + juce::String (size.width) + " x " +
                              juce::String (size.height) + " at pixel scale " + juce::String (pixelScale));
                juce::Rectangle<int> plotPixels;
                display->setComposesPlot (false);
                const auto reference = paintAt (size.width, size.height, pixelScale, plotPixels);
                display->setComposesPlot (true);
                const auto composed = paintAt (size.width, size.height, pixelScale, plotPixels);

                const auto difference = differenceOf (reference, composed, plotPixels);
                EXPECT_LE (difference.meanInside, 1.0);
                EXPECT_LE (difference.largestInside, 12) << "at " << difference.largestAt.toString();
                EXPECT_EQ (difference.differingBytesOutside, 0) << "first at " << difference.firstOutside.toString();
                largestFound = juce::jmax (largestFound, difference.largestInside);
                largestMean = juce::jmax (largestMean, difference.meanInside);
            }
    }

    static inline int largestFound = 0;
    static inline double largestMean = 0.0;
};
} // namespace

TEST_F (MassDisplayPlotTest, ComposedPlotStaysWithinALevelOfTheFrameworksDrawing)
{
    expectComposedPlotCloseToReference ("silence");

    const auto riff = DemoRiff::render();
    int played = 0;
    for (const auto seconds : { 1.2, 3.4, 5.9 })
    {
        const auto until = static_cast<int> (seconds * sampleRate);
        play (until - played, [&riff, played] (int channel, int i) { return riff.getSample (channel, played + i); });
        played = until;
        expectComposedPlotCloseToReference (
            (juce::String ("the demo riff at ") + juce::String (seconds) + " s").toRawUTF8());
    }

    // A loud sweep from 20 Hz to 200 Hz over two seconds, at full scale.
    play (static_cast<int> (2.0 * sampleRate),
          [] (int, int i)
          {
              const auto t = i / sampleRate;
              const auto phase =
                  juce::MathConstants<double>::twoPi * 20.0 * (std::pow (10.0, t / 2.0) - 1.0) * 2.0 / std::log (10.0);
              return static_cast<float> (std::sin (phase));
          });
    expectComposedPlotCloseToReference ("a loud sweep");

    std::cout << "largest difference inside the plot: " << largestFound << " levels; largest mean: " << largestMean
              << "\n";
}

TEST_F (MassDisplayPlotTest, RepaintingTheChangingAreaIsEnough)
{
    // The display at the design size, painted whole once; then, tick by tick while the riff plays,
    // only the area it names as changing, over the picture as it was.
    parent.setSize (1280, 720);
    display->setBounds (0, 0, 960, 302);
    const auto riff = DemoRiff::render();
    const auto paintInto = [this] (juce::Image& image, juce::Rectangle<int> area)
    {
        image.clear (area); // what lies behind: nothing here
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        display->paint (g);
    };
    int played = 0;
    const auto playTick = [&]
    {
        play (samplesPerTick, [&riff, played] (int channel, int i) { return riff.getSample (channel, played + i); });
        played += samplesPerTick;
    };
    for (int i = 0; i < 45; ++i)
        playTick();

    juce::Image picture (juce::Image::ARGB, 960, 302, true);
    paintInto (picture, display->getLocalBounds());
    for (int tick = 0; tick < 20; ++tick)
    {
        SCOPED_TRACE (tick);
        playTick();
        const auto area = display->getChangingArea();
        EXPECT_LT (area.getHeight(), 302) << "the title and the frequency labels stay";
        paintInto (picture, area);

        juce::Image whole (juce::Image::ARGB, 960, 302, true);
        paintInto (whole, display->getLocalBounds());
        // The framework clamps a shape that goes on past a clip's right edge to it, which can cost
        // the last column inside the clip a level; a stale curve is many levels away.
        int largest = 0;
        const juce::Image::BitmapData a (whole, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (picture, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 302; ++y)
            for (int x = 0; x < 960 * 4; ++x)
                largest = juce::jmax (largest, std::abs (static_cast<int> (a.getLinePointer (y)[x]) -
                                                         static_cast<int> (b.getLinePointer (y)[x])));
        EXPECT_LE (largest, 1);
    }
}
