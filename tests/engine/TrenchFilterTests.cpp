#include "EngineTestSignals.h"

#include "engine/ImpactEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;

EngineSettings trenchOnly (bool on)
{
    auto settings = engine_test_signals::neutralSettings();
    settings.killTrench = on;
    return settings;
}

/** The bass line on a DC offset, so that a filter that does not start from rest shows it. */
juce::AudioBuffer<float> offsetBassLine (int numSamples)
{
    auto buffer = engine_test_signals::bassLine (numSamples, sampleRate);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, buffer.getSample (channel, i) + 0.5f);
    return buffer;
}

/** Processes [start, end) of the buffer in blocks of random length (1 to 300 samples). */
void processInRandomBlocks (ImpactEngine& engine, juce::AudioBuffer<float>& buffer, int start, int end,
                            const EngineSettings& settings, std::mt19937& random)
{
    std::uniform_int_distribution<int> blockLength (1, 300);
    while (start < end)
    {
        const int length = std::min (blockLength (random), end - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, length);
        engine.process (block, settings);
        start += length;
    }
}

/** What a freshly prepared engine with the trench on makes of input[start, end). */
juce::AudioBuffer<float> freshTrench (const juce::AudioBuffer<float>& input, int start, int end)
{
    juce::AudioBuffer<float> part (2, end - start);
    for (int channel = 0; channel < 2; ++channel)
        part.copyFrom (channel, 0, input, channel, start, end - start);
    ImpactEngine engine;
    engine.prepare (sampleRate);
    engine.process (part, trenchOnly (true));
    return part;
}

void expectSameSamples (const juce::AudioBuffer<float>& actual, int actualStart,
                        const juce::AudioBuffer<float>& expected, int expectedStart, int length)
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
        const auto input = engine_test_signals::sine (c.frequencyHz, 0.5f, settle + length, sampleRate);
        auto output = input;
        ImpactEngine engine;
        engine.prepare (sampleRate);
        engine.process (output, trenchOnly (true));

        const double gainDb = juce::Decibels::gainToDecibels (output.getRMSLevel (0, settle, length) /
                                                              input.getRMSLevel (0, settle, length));
        EXPECT_NEAR (gainDb, c.gainDb, 0.03);
    }
}

TEST (TrenchFilter, StartsFromRestAtEverySwitchOnWhereverTheBlocksAreCut)
{
    constexpr int numSamples = 30000;
    const auto input = offsetBassLine (numSamples);

    // On, off, on again, off, on again; each switch on an arbitrary sample inside the stream.
    const int switches[]{ 0, 7919, 12345, 20011, 23456, numSamples };
    for (const unsigned seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        std::mt19937 random (seed);
        ImpactEngine engine;
        engine.prepare (sampleRate);
        auto output = input;
        for (int segment = 0; segment + 1 < static_cast<int> (std::size (switches)); ++segment)
        {
            const bool on = segment % 2 == 0;
            const int start = switches[segment], end = switches[segment + 1];
            processInRandomBlocks (engine, output, start, end, trenchOnly (on), random);

            if (on)
                expectSameSamples (output, start, freshTrench (input, start, end), 0, end - start);
            else
                expectSameSamples (output, start, input, start, end - start);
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
        juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 2, 0, numSamples);
        juce::AudioBuffer<float> second (output.getArrayOfWritePointers(), 2, numSamples, numSamples);
        engine.process (first, trenchOnly (true));
        if (usePrepare)
            engine.prepare (sampleRate);
        else
            engine.reset();
        engine.process (second, trenchOnly (true));
        expectSameSamples (output, numSamples, expected, 0, numSamples);
    }
}
