#include "EngineTestSupport.h"
#include "support/TestSignals.h"

#include "engine/ImpactEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;

EngineSettings trenchOnly (bool on)
{
    auto settings = engine_tests::neutralSettings();
    settings.killTrench = on;
    return settings;
}

/** The bass line on a DC offset, so that a filter that does not start from rest shows it. */
ChannelBuffer offsetBassLine (int numSamples)
{
    auto buffer = TestSignals::bassLine (numSamples, sampleRate);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, buffer.getSample (channel, i) + 0.5f);
    return buffer;
}

/** Processes [start, end) of the buffer in blocks of random length (1 to 300 samples). */
void processInRandomBlocks (ImpactEngine& engine, ChannelBuffer& buffer, int start, int end,
                            const EngineSettings& settings, std::mt19937& random)
{
    std::uniform_int_distribution<int> blockLength (1, 300);
    while (start < end)
    {
        const int length = std::min (blockLength (random), end - start);
        engine_tests::processPart (engine, buffer, start, length, settings);
        start += length;
    }
}

/** What a freshly prepared engine with the trench on makes of input[start, end). */
ChannelBuffer freshTrench (const ChannelBuffer& input, int start, int end)
{
    ChannelBuffer part (2, end - start);
    for (int channel = 0; channel < 2; ++channel)
        part.copyFrom (channel, 0, input, channel, start, end - start);
    ImpactEngine engine;
    engine.prepare (sampleRate);
    engine_tests::processAll (engine, part, trenchOnly (true));
    return part;
}

void expectSameSamples (const ChannelBuffer& actual, int actualStart, const ChannelBuffer& expected, int expectedStart,
                        int length)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (actual.getSample (channel, actualStart + i), expected.getSample (channel, expectedStart + i))
                << "channel " << channel << ", sample " << actualStart + i;
}
} // namespace

TEST (TrenchFilter, GainsOfTheFourthOrderHighPassAt48kHz)
{
    struct Case
    {
        double frequencyHz, gainDb;
    };
    // Two Butterworth sections at 20 Hz: 2 * 10 log10 (r^4 / (1 + r^4)), r = f / 20 Hz.
    constexpr int settle = 3 * 48000, length = 2 * 48000; // whole periods of every frequency
    for (const auto& c : { Case{ 10.0, -24.61 }, Case{ 20.0, -6.02 }, Case{ 40.0, -0.53 }, Case{ 100.0, -0.014 } })
    {
        SCOPED_TRACE (c.frequencyHz);
        const auto input = TestSignals::sine (c.frequencyHz, 0.5f, settle + length, sampleRate);
        auto output = input;
        ImpactEngine engine;
        engine.prepare (sampleRate);
        engine_tests::processAll (engine, output, trenchOnly (true));

        const double gainDb =
            20.0f * std::log10 (output.getRMSLevel (0, settle, length) / input.getRMSLevel (0, settle, length));
        EXPECT_NEAR (gainDb, c.gainDb, 0.03);
    }
}

TEST (TrenchFilter, StartsFromRestAtEverySwitchOnWhereverTheBlocksAreCut)
{
    constexpr int numSamples = 30000;
    const auto input = offsetBassLine (numSamples);

    // On, off, on again, off, on again; each switch on an arbitrary sample inside the stream. A
    // switch crossfades the unfiltered and the filtered signal; once the crossfade is over, the
    // output is exactly the filter's from rest at the switch, or the unfiltered signal.
    const int switches[]{ 0, 7919, 12345, 20011, 23456, numSamples };
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        std::mt19937 random (seed);
        ImpactEngine engine;
        engine.prepare (sampleRate);
        const int crossfade = engine.getCrossfadeFrames();
        auto output = input;
        for (int segment = 0; segment + 1 < static_cast<int> (std::size (switches)); ++segment)
        {
            const bool on = segment % 2 == 0;
            const int start = switches[segment], end = switches[segment + 1];
            processInRandomBlocks (engine, output, start, end, trenchOnly (on), random);

            const int settled = segment == 0 ? 0 : crossfade; // the first block jumps to its settings
            if (on)
            {
                const auto fresh = freshTrench (input, start, end);
                expectSameSamples (output, start + settled, fresh, settled, end - start - settled);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < settled; ++i)
                    {
                        const float w = static_cast<float> (i + 1) / crossfade;
                        ASSERT_NEAR (output.getSample (channel, start + i),
                                     (1.0f - w) * input.getSample (channel, start + i) +
                                         w * fresh.getSample (channel, i),
                                     1.0e-6f);
                    }
            }
            else
            {
                expectSameSamples (output, start + settled, input, start + settled, end - start - settled);
            }
        }
    }
}

TEST (TrenchFilter, ResetAndPrepareMakeItStartFromRest)
{
    constexpr int numSamples = 4800;
    const auto input = offsetBassLine (2 * numSamples);
    const auto expected = freshTrench (input, numSamples, 2 * numSamples);

    for (const bool usePrepare : { false, true })
    {
        ImpactEngine engine;
        engine.prepare (sampleRate);
        auto output = input;
        engine_tests::processPart (engine, output, 0, numSamples, trenchOnly (true));
        if (usePrepare)
            engine.prepare (sampleRate);
        else
            engine.reset();
        engine_tests::processPart (engine, output, numSamples, numSamples, trenchOnly (true));
        expectSameSamples (output, numSamples, expected, 0, numSamples);
    }
}
