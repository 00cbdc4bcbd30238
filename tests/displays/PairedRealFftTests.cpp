#include "displays/PairedRealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** |X[k]| for 0 <= k <= N/2 of a real signal, from the framework's transform. */
std::vector<float> frameworkMagnitudes (int order, const std::vector<float>& signal)
{
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * signal.size(), 0.0f);
    std::copy (signal.begin(), signal.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    data.resize (signal.size() / 2 + 1);
    return data;
}

/** Deterministic test signals: a few sines and a pseudo-random part, scaled. */
std::vector<float> testSignal (int size, unsigned seed, float gain)
{
    std::vector<float> signal (static_cast<size_t> (size));
    juce::Random random (static_cast<juce::int64> (seed));
    for (int n = 0; n < size; ++n)
    {
        const auto t = static_cast<double> (n) / size;
        const auto tones = 0.6 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t) +
                           0.3 * std::cos (juce::MathConstants<double>::twoPi * (size / 5.3) * t);
        signal[static_cast<size_t> (n)] = gain * static_cast<float> (tones + 0.2 * (random.nextDouble() - 0.5));
    }
    return signal;
}
} // namespace

TEST (PairedRealFft, BothSpectraMatchTheFrameworksTransform)
{
    struct Case
    {
        int order;
        float secondGain; // the second signal's size relative to the first
    };
    // The small orders run only the first stages; 14 is the display's; a second signal ten
    // thousand times smaller shows how far the first one leaks into it.
    const Case cases[] = { { 1, 1.0f },   { 2, 0.5f },  { 3, 2.0f },    { 5, 1.0f },
                           { 10, 0.01f }, { 14, 1.0f }, { 14, 1.0e-4f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "order " << c.order << ", second signal x" << c.secondGain);
        PairedRealFft fft (c.order);
        const auto size = fft.getSize();
        ASSERT_EQ (size, 1 << c.order);
        const auto first = testSignal (size, 1, 1.0f), second = testSignal (size, 2, c.secondGain);
        std::copy (first.begin(), first.end(), fft.firstSignal());
        std::copy (second.begin(), second.end(), fft.secondSignal());
        fft.transform();

        const auto expectedFirst = frameworkMagnitudes (c.order, first);
        const auto expectedSecond = frameworkMagnitudes (c.order, second);
        // Rounding errors spread from the largest magnitude of the pair into every bin.
        const auto largest = *std::max_element (expectedFirst.begin(), expectedFirst.end());
        const auto tolerance = 2.0e-6f * largest;
        float worstFirst = 0.0f, worstSecond = 0.0f;
        for (int k = 0; k <= size / 2; ++k)
        {
            worstFirst =
                std::max (worstFirst, std::abs (fft.firstMagnitude (k) - expectedFirst[static_cast<size_t> (k)]));
            worstSecond =
                std::max (worstSecond, std::abs (fft.secondMagnitude (k) - expectedSecond[static_cast<size_t> (k)]));
        }
        EXPECT_LE (worstFirst, tolerance);
        EXPECT_LE (worstSecond, tolerance);
    }
}

TEST (PairedRealFft, ASingleToneLandsInItsBinsOnly)
{
    // A cosine of 7 cycles and a sine of 12 cycles: N/2 at bin 7 of the first, bin 12 of the second.
    PairedRealFft fft (8);
    const auto size = fft.getSize();
    for (int n = 0; n < size; ++n)
    {
        const auto phase = juce::MathConstants<double>::twoPi * n / size;
        fft.firstSignal()[n] = static_cast<float> (std::cos (7.0 * phase));
        fft.secondSignal()[n] = static_cast<float> (std::sin (12.0 * phase));
    }
    fft.transform();
    for (int k = 0; k <= size / 2; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (fft.firstMagnitude (k), k == 7 ? size / 2.0f : 0.0f, 1.0e-4f);
        EXPECT_NEAR (fft.secondMagnitude (k), k == 12 ? size / 2.0f : 0.0f, 1.0e-4f);
    }
}
