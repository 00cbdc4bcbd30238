#include "displays/Artwork.h"
#include "displays/MassDisplay.h"
#include "processor/LowkraftAudioProcessor.h"
#include "support/ImageComparison.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double designRate = 48000.0;
constexpr int designHop = 1600; // 48 kHz / 30
constexpr int historyLength = MassDisplay::fftSize;

float bandFrequencyHz (int band)
{
    return 20.0f * std::pow (10.0f, static_cast<float> (band) / 63.0f);
}

float largest (const MassDisplay::Bands& bands)
{
    return *std::max_element (bands.begin(), bands.end());
}

int largestAlpha (const juce::Image& image)
{
    int largestSoFar = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            largestSoFar = juce::jmax (largestSoFar, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
    return largestSoFar;
}

/** A processor whose analysis ring the test fills directly, and a display reading it. */
class MassDisplayTest : public ::testing::Test
{
protected:
    using Signal = std::function<float (int sampleIndex)>;

    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    std::unique_ptr<MassDisplay> display;
    int samplesFed = 0;

    void SetUp() override { makeDisplay (designRate); }

    void makeDisplay (double sampleRate)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, 512);
        display = std::make_unique<MassDisplay> (processor);
    }

    /** Pushes numSamples of input and output into the ring without updating the display. */
    void push (int numSamples, const Signal& input, const Signal& output)
    {
        juce::AudioBuffer<float> in (1, numSamples), out (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            in.setSample (0, i, input (samplesFed + i));
            out.setSample (0, i, output (samplesFed + i));
        }
        processor.analysisRing.pushInput (in);
        processor.analysisRing.pushOutput (out);
        samplesFed += numSamples;
    }

    /** Feeds the display as the editor's timer would: one update per chunk of at most 4096 samples. */
    void feed (int numSamples, const Signal& input, const Signal& output, int chunk = MassDisplay::maxPullSamples)
    {
        for (int done = 0; done < numSamples; done += chunk)
        {
            push (juce::jmin (chunk, numSamples - done), input, output);
            display->update();
        }
    }

    static Signal sine (float amplitude, float frequencyHz, double sampleRate = designRate)
    {
        return [=] (int i)
        {
            return amplitude *
                   static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate));
        };
    }
    static Signal scaled (Signal signal, float gain)
    {
        return [=] (int i) { return gain * signal (i); };
    }
    static float silence (int) { return 0.0f; }

    juce::Image paint (int width = 960, int height = 302)
    {
        display->setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        display->paint (g);
        return image;
    }
};

bool looksAmber (juce::Colour pixel)
{
    return pixel.getRed() > 120 && pixel.getRed() > pixel.getBlue() + 60;
}
} // namespace

TEST_F (MassDisplayTest, UpdateWithNothingPulledChangesNothingAndPaintsNoLayers)
{
    display->update();
    // Input without its output is no pullable pair either.
    juce::AudioBuffer<float> inputOnly (1, MassDisplay::maxPullSamples);
    for (int i = 0; i < inputOnly.getNumSamples(); ++i)
        inputOnly.setSample (0, i, sine (0.5f, 50.0f) (i));
    processor.analysisRing.pushInput (inputOnly);
    display->update();

    EXPECT_TRUE (display->getInputLayer().isNull());
    EXPECT_TRUE (display->getAddedLayer().isNull());
    EXPECT_EQ (display->getDisplayScale(), 0.002f);
    EXPECT_EQ (display->getMassAmount(), 0.0f);
    EXPECT_EQ (largest (display->getInputBands()), 0.0f);
    EXPECT_EQ (largest (display->getAddedBands()), 0.0f);

    // With every band at 0 nothing amber is drawn inside the plot (only legend and labels are).
    const auto image = paint();
    for (int y = 47; y < 262; ++y)
        for (int x = 55; x < 905; ++x)
            ASSERT_FALSE (looksAmber (image.getPixelAt (x, y))) << x << ", " << y;
}

TEST_F (MassDisplayTest, AnalysesEveryThirtiethOfASecondButNoMoreOftenThan256Samples)
{
    struct Case
    {
        double sampleRate;
        int hop;
    };
    const Case cases[] = { { 48000.0, 1600 }, { 44100.0, 1470 }, { 96000.0, 3200 }, { 7000.0, 256 }, { 0.0, 256 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        makeDisplay (c.sampleRate);
        const auto tone = sine (0.5f, 60.0f, juce::jmax (c.sampleRate, 1000.0));
        feed (c.hop - 1, tone, scaled (tone, 2.0f));
        EXPECT_TRUE (display->getInputLayer().isNull()) << "analysed before a whole hop";
        EXPECT_EQ (display->getDisplayScale(), 0.002f);

        feed (1, tone, scaled (tone, 2.0f));
        EXPECT_TRUE (display->getInputLayer().isValid()) << "no analysis after a whole hop";
        EXPECT_TRUE (display->getAddedLayer().isValid());
        EXPECT_NE (display->getDisplayScale(), 0.002f);
    }
}

TEST_F (MassDisplayTest, SteadySineSettlesToItsAmplitudeInItsBand)
{
    constexpr float amplitude = 0.25f;
    for (const int band : { 8, 32, 56 })
    {
        SCOPED_TRACE (band);
        makeDisplay (designRate);
        const auto tone = sine (amplitude, bandFrequencyHz (band));
        feed (historyLength + 30 * designHop, tone, tone);

        const auto& bands = display->getInputBands();
        EXPECT_NEAR (bands[static_cast<size_t> (band)], amplitude, 0.1f * amplitude);
        // Far from the tone the bands stay low.
        EXPECT_LT (bands[static_cast<size_t> ((band + 32) % MassDisplay::numBands)], 0.05f * amplitude);
        // Output equal to input adds nothing.
        EXPECT_LT (largest (display->getAddedBands()), 1.0e-6f);
    }
}

namespace
{
/** The bands as the display first analysed them, for comparison: each signal on its own through
    the framework's transform, over the last 16384 samples under a Hann window. */
struct FrameworkBands
{
    juce::dsp::FFT fft{ 14 };
    std::vector<float> window = std::vector<float> (historyLength);
    MassDisplay::Bands input{}, added{};

    FrameworkBands()
    {
        for (int i = 0; i < historyLength; ++i)
            window[static_cast<size_t> (i)] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi *
                                                                      static_cast<float> (i) / (historyLength - 1));
    }

    void analyse (const std::vector<float>& history, MassDisplay::Bands& bands, double sampleRate)
    {
        std::vector<float> data (2 * historyLength, 0.0f);
        for (size_t i = 0; i < static_cast<size_t> (historyLength); ++i)
            data[i] = history[i] * window[i];
        fft.performFrequencyOnlyForwardTransform (data.data());
        for (int k = 0; k < MassDisplay::numBands; ++k)
        {
            const auto bin = juce::jlimit (1.0f, historyLength / 2.0f - 2.0f,
                                           bandFrequencyHz (k) * historyLength / static_cast<float> (sampleRate));
            const auto j = static_cast<size_t> (std::floor (bin));
            const auto magnitude = (data[j] + (data[j + 1] - data[j]) * (bin - static_cast<float> (j))) * 4.0f /
                                   static_cast<float> (historyLength);
            auto& band = bands[static_cast<size_t> (k)];
            band += (juce::jmax (magnitude, 0.0f) - band) * 0.54f;
        }
    }
};
} // namespace

TEST_F (MassDisplayTest, BandsAreThoseOfTheFrameworksTransform)
{
    // Plucked bass notes with harmonics added on top, at two sample rates, from the start (the
    // history still partly zeros) until well past a whole history.
    for (const double sampleRate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (sampleRate);
        makeDisplay (sampleRate);
        const auto hop = MassDisplay::analysisHopSamples (sampleRate);
        const auto input = [sampleRate] (int n)
        {
            const auto t = n / sampleRate;
            const auto hz = 41.2 * std::pow (1.12, std::floor (t / 0.25));
            return static_cast<float> (0.5 * std::exp (-std::fmod (t, 0.25) * 6.0) *
                                       std::sin (juce::MathConstants<double>::twoPi * hz * t));
        };
        const auto output = [input] (int n)
        {
            const auto x = input (n);
            return 1.3f * x + 0.4f * x * x - 0.2f * x * x * x;
        };

        FrameworkBands reference;
        // Everything fed so far, after a history's length of the zeros the display starts with.
        std::vector<float> inputSoFar (historyLength, 0.0f), addedSoFar (historyLength, 0.0f);
        float worstBand = 0.0f, worstLevel = 0.0f, largestBand = 0.0f;
        for (int analysis = 0; analysis < 20 + historyLength / hop; ++analysis)
        {
            for (int i = 0; i < hop; ++i)
            {
                inputSoFar.push_back (input (samplesFed + i));
                addedSoFar.push_back (output (samplesFed + i) - input (samplesFed + i));
            }
            feed (hop, input, output);
            const std::vector<float> inputHistory (inputSoFar.end() - historyLength, inputSoFar.end());
            const std::vector<float> addedHistory (addedSoFar.end() - historyLength, addedSoFar.end());
            reference.analyse (inputHistory, reference.input, sampleRate);
            reference.analyse (addedHistory, reference.added, sampleRate);

            for (size_t k = 0; k < MassDisplay::numBands; ++k)
                for (const auto& [shown, expected] : { std::pair (display->getInputBands()[k], reference.input[k]),
                                                       std::pair (display->getAddedBands()[k], reference.added[k]) })
                {
                    worstBand = std::max (worstBand, std::abs (shown - expected));
                    worstLevel =
                        std::max (worstLevel, std::abs (display->bandLevel (shown) - display->bandLevel (expected)));
                    largestBand = std::max (largestBand, expected);
                }
        }
        ASSERT_GT (largestBand, 0.1f);
        EXPECT_LE (worstBand, 1.0e-5f * largestBand);
        // A level is a fraction of the plot's height, which is never near 10000 device pixels: far
        // below a hundredth of a pixel.
        EXPECT_LT (worstLevel, 1.0e-6f);
    }
}

TEST_F (MassDisplayTest, SilenceDecaysEveryBandByAFactorPerAnalysisAndLowersScaleAndAmount)
{
    const auto tone = sine (0.3f, 45.0f);
    feed (historyLength + 20 * designHop, tone, scaled (tone, 1.8f));
    // Flush the tone out of the 16384-sample history, then watch single analyses of zeros.
    feed (historyLength, silence, silence);

    for (int analysis = 0; analysis < 3; ++analysis)
    {
        SCOPED_TRACE (analysis);
        const auto inputBefore = display->getInputBands();
        const auto addedBefore = display->getAddedBands();
        const auto scaleBefore = display->getDisplayScale();
        const auto amountBefore = display->getMassAmount();
        ASSERT_GT (largest (inputBefore), 1.0e-4f);
        ASSERT_GT (amountBefore, 0.0f);

        feed (designHop, silence, silence);

        for (size_t k = 0; k < MassDisplay::numBands; ++k)
        {
            EXPECT_NEAR (display->getInputBands()[k], 0.46f * inputBefore[k], 1.0e-6f * inputBefore[k] + 1.0e-12f);
            EXPECT_NEAR (display->getAddedBands()[k], 0.46f * addedBefore[k], 1.0e-6f * addedBefore[k] + 1.0e-12f);
        }
        // The scale falls a tenth of the way to the (now lower) peak, the amount falls too.
        const auto peak = juce::jmax (
            juce::jmax (largest (display->getInputBands()), largest (display->getAddedBands())) / 0.68f, 0.0001f);
        EXPECT_NEAR (display->getDisplayScale(), scaleBefore + (peak - scaleBefore) * 0.1f, 1.0e-6f * scaleBefore);
        EXPECT_LT (display->getMassAmount(), amountBefore);
    }
}

TEST_F (MassDisplayTest, SeveralAnalysesInOneUpdateMoveScaleAndAmountOnce)
{
    const auto tone = sine (0.4f, 70.0f);
    const auto boosted = scaled (tone, 1.5f);

    // Twin display fed the same samples one hop per update.
    LowkraftAudioProcessor twinProcessor;
    twinProcessor.setRateAndBufferSizeDetails (designRate, 512);
    MassDisplay twin (twinProcessor);

    push (2 * designHop, tone, boosted); // two analyses in one update
    display->update();

    for (int hop = 0; hop < 2; ++hop)
    {
        juce::AudioBuffer<float> in (1, designHop), out (1, designHop);
        for (int i = 0; i < designHop; ++i)
        {
            in.setSample (0, i, tone (hop * designHop + i));
            out.setSample (0, i, boosted (hop * designHop + i));
        }
        twinProcessor.analysisRing.pushInput (in);
        twinProcessor.analysisRing.pushOutput (out);
        twin.update();
    }

    // The same two analyses ...
    for (size_t k = 0; k < MassDisplay::numBands; ++k)
    {
        EXPECT_EQ (display->getInputBands()[k], twin.getInputBands()[k]);
        EXPECT_EQ (display->getAddedBands()[k], twin.getAddedBands()[k]);
    }
    // ... but one step of the scale and the amount from their starting values.
    const auto peak = juce::jmax (largest (display->getInputBands()), largest (display->getAddedBands())) / 0.68f;
    ASSERT_GT (peak, 0.002f);
    const auto expectedScale = 0.002f + (peak - 0.002f) * 0.32f;
    EXPECT_FLOAT_EQ (display->getDisplayScale(), expectedScale);
    const auto amount = juce::jlimit (0.0f, 1.0f, largest (display->getAddedBands()) / expectedScale * 1.6f);
    EXPECT_FLOAT_EQ (display->getMassAmount(), amount * 0.24f);
    EXPECT_NE (twin.getDisplayScale(), display->getDisplayScale()) << "the twin stepped twice";
}

TEST_F (MassDisplayTest, OutputEqualToInputFadesTheAddedLayerAndTheMassAmount)
{
    const auto tone = sine (0.3f, 50.0f);
    feed (historyLength + 30 * designHop, tone, scaled (tone, 2.0f), designHop);
    const auto addedAlphaWhileAdding = largestAlpha (display->getAddedLayer());
    ASSERT_GT (addedAlphaWhileAdding, 40);
    ASSERT_GT (display->getMassAmount(), 0.5f);

    // As with the mix at 0: output is input, nothing is added. Once the added signal has left the
    // history, the amount only falls; ten seconds, one hop per tick.
    feed (historyLength, tone, tone, designHop);
    auto previousAmount = display->getMassAmount();
    for (int tick = 0; tick < 300; ++tick)
    {
        feed (designHop, tone, tone, designHop);
        ASSERT_LE (display->getMassAmount(), previousAmount);
        previousAmount = display->getMassAmount();
    }
    EXPECT_LT (largest (display->getAddedBands()), 1.0e-6f);
    EXPECT_LT (display->getMassAmount(), 0.01f);
    // The trail's rounding leaves at most alpha 6 of 255 behind.
    EXPECT_LE (largestAlpha (display->getAddedLayer()), 6);
    EXPECT_GT (largestAlpha (display->getInputLayer()), 100) << "the input's mass stays visible";
}

TEST (MassDisplayGeometry, PlotAreaFollowsTheDisplaySize)
{
    struct Case
    {
        float w, h;
        juce::Rectangle<float> plot;
    };
    const Case cases[] = {
        { 960.0f, 302.0f, { 54.0f, 46.0f, 852.0f, 217.0f } }, // the editor's design size
        { 1440.0f, 453.0f, { 54.0f, 46.0f, 1332.0f, 368.0f } },
        { 108.0f, 302.0f, { 54.0f, 46.0f, 0.0f, 217.0f } }, // too narrow for a plot
        { 960.0f, 80.0f, { 54.0f, 41.0f, 852.0f, 0.0f } },  // too low for one
        { 0.0f, 0.0f, { 54.0f, 39.0f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_EQ (MassDisplay::plotAreaFor (c.w, c.h), c.plot);
    }

    const auto plot = MassDisplay::plotAreaFor (960.0f, 302.0f);
    EXPECT_EQ (static_cast<int> (MassDisplay::frequencyToX (plot, 100.0f)), 649);
    EXPECT_FLOAT_EQ (MassDisplay::frequencyToX (plot, 20.0f), 54.0f);
    EXPECT_FLOAT_EQ (MassDisplay::frequencyToX (plot, 200.0f), 906.0f);
}

TEST_F (MassDisplayTest, PaintsTheGridAtTheDesignGeometry)
{
    const auto image = paint();
    const auto brightness = [&image] (int x, int y) { return image.getPixelAt (x, y).getBrightness(); };

    // Vertical lines at 20 Hz (x 54) and 100 Hz (x 649), between the horizontal ones.
    for (const int x : { 54, 649 })
    {
        SCOPED_TRACE (x);
        EXPECT_GT (brightness (x, 125), brightness (x + 3, 125) + 0.05f);
    }
    // Horizontal lines at the top (46) and the middle (154) of the plot; none at its left.
    EXPECT_GT (brightness (300, 46), brightness (300, 49) + 0.05f);
    EXPECT_GT (brightness (300, 154), brightness (300, 151) + 0.05f);
    EXPECT_LT (brightness (40, 154), brightness (300, 154));
}

TEST_F (MassDisplayTest, AddedMassPaintsAmberAboveTheInputCurve)
{
    const auto tone = sine (0.3f, 50.0f);
    feed (historyLength + 10 * designHop, tone, scaled (tone, 3.0f));
    const auto image = paint();
    const auto plot = MassDisplay::plotAreaFor (960.0f, 302.0f);
    const auto x = juce::roundToInt (MassDisplay::frequencyToX (plot, 50.0f));

    int amberRows = 0;
    for (int y = static_cast<int> (plot.getY()); y < static_cast<int> (plot.getBottom()); ++y)
        if (looksAmber (image.getPixelAt (x, y)))
            ++amberRows;
    EXPECT_GT (amberRows, 0);
}

TEST_F (MassDisplayTest, DegenerateSizesCollapseThePlotInsteadOfFailing)
{
    const auto tone = sine (0.3f, 50.0f);
    feed (historyLength + 4 * designHop, tone, scaled (tone, 2.0f));

    // 108 wide leaves no plot width: every vertical grid line falls on x = 54.
    const auto narrow = paint (108, 302);
    EXPECT_GT (narrow.getPixelAt (54, 125).getBrightness(), narrow.getPixelAt (57, 125).getBrightness() + 0.05f);

    for (const auto size : { juce::Point<int> (960, 80), juce::Point<int> (40, 40), juce::Point<int> (1, 1) })
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        const auto image = paint (size.x, size.y);
        // The frame still covers the component's middle (nearly opaque at one pixel, where its rounding shows).
        EXPECT_GT (image.getPixelAt (size.x / 2, size.y / 2).getAlpha(), 240);
    }
}

TEST_F (MassDisplayTest, UpdateTellsWhetherAnythingItDrawsHasChanged)
{
    EXPECT_FALSE (display->update()) << "nothing pulled";

    const auto tone = sine (0.3f, 50.0f);
    push (designHop - 1, tone, scaled (tone, 2.0f));
    EXPECT_FALSE (display->update()) << "samples kept, but no analysis yet";
    push (1, tone, scaled (tone, 2.0f));
    EXPECT_TRUE (display->update()) << "the first analysis";

    // Silence decays everything as far as it goes; from then on nothing changes, and the display
    // says so. A paint after such an update is the very same picture as before it.
    constexpr int enoughAnalyses = 2000;
    int analyses = 0;
    bool changed = true;
    for (; analyses < enoughAnalyses && changed; ++analyses)
    {
        push (designHop, silence, silence);
        changed = display->update();
    }
    ASSERT_FALSE (changed) << "still changing after " << analyses << " analyses of silence";

    const auto before = paint();
    for (int i = 0; i < 5; ++i)
    {
        push (designHop, silence, silence);
        EXPECT_FALSE (display->update());
    }
    EXPECT_EQ (compareBytes (before, paint()).differingBytes, 0);

    // Sound again: a change at once.
    push (designHop, tone, tone);
    EXPECT_TRUE (display->update());
}

TEST_F (MassDisplayTest, AnUpdateThatReportsNoChangeLeavesEveryPixelAsItWas)
{
    // After the music the scale and the mass amount keep settling for seconds once nothing they
    // touch is drawn any more. Every paint here is made afresh from the current values.
    display->setKeepsPaintedImages (false);
    display->setComposesPlot (false);
    const auto tone = sine (0.3f, 50.0f);
    feed (historyLength + 20 * designHop, tone, scaled (tone, 2.0f), designHop);

    // A small display: many paints.
    const auto paintSmall = [this] { return paint (480, 200); };
    auto shown = paintSmall();
    int quietMoves = 0; // updates that moved the scale or the amount but reported no change
    for (int analysis = 0; analysis < 400; ++analysis)
    {
        SCOPED_TRACE (analysis);
        const auto scaleBefore = display->getDisplayScale(), amountBefore = display->getMassAmount();
        push (designHop, silence, silence);
        if (display->update())
        {
            shown = paintSmall();
            continue;
        }
        if (display->getDisplayScale() == scaleBefore && display->getMassAmount() == amountBefore)
            continue;
        ++quietMoves;
        const auto difference = compareBytes (shown, paintSmall());
        ASSERT_EQ (difference.differingBytes, 0) << "first at " << difference.firstDifferingPixel.toString();
    }
    EXPECT_GT (quietMoves, 100);
}

TEST_F (MassDisplayTest, LayersAreDrawnAtFullOpacityWhenTheTextureIsMissing)
{
    const auto tone = sine (0.3f, 50.0f);
    feed (historyLength + 10 * designHop, tone, scaled (tone, 3.0f));

    // A texture that draws nothing and a texture that failed to decode must give the same picture:
    // the layers do not take the opacity of whatever was drawn before them.
    const auto& embedded = chassisTextureImage();
    display->setChassisTexture (juce::Image (juce::Image::ARGB, embedded.getWidth(), embedded.getHeight(), true));
    const auto withClearTexture = paint();
    display->setChassisTexture ({});
    const auto withoutTexture = paint();

    const auto difference = compareBytes (withClearTexture, withoutTexture);
    EXPECT_EQ (difference.differingBytes, 0) << "first at " << difference.firstDifferingPixel.toString();
}
