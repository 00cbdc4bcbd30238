// The engine against a plain scalar model of the chain (ScalarReferenceChain.h): the same samples,
// bit for bit, on fixed and random settings, any block split, mono and stereo, at several rates.

#include "EngineTestSupport.h"
#include "ScalarReferenceChain.h"
#include "support/TestSignals.h"

#include "engine/ImpactEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace
{
using TestSignals::bassLine;

struct Block
{
    int length;
    EngineSettings settings;
};

int countDifferencesOf (ChannelBuffer input, double sampleRate, const std::vector<Block>& blocks, bool avx)
{
    ImpactEngine engine;
    engine.useAvx (avx);
    engine.prepare (sampleRate);
    scalar_reference::Chain reference;
    reference.prepare (sampleRate);

    auto expected = input;
    const int numChannels = input.getNumChannels();
    int differences = 0;
    int start = 0;
    for (const auto& block : blocks)
    {
        const int length = std::min (block.length, input.getNumSamples() - start);
        // The model takes each block's settings at once; the glides between blocks are tested
        // on their own.
        engine.skipGlides();
        engine_tests::processPart (engine, input, start, length, block.settings);
        reference.process (expected.getWritePointer (0, start),
                           numChannels > 1 ? expected.getWritePointer (1, start) : nullptr, length, block.settings);
        start += length;
    }

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            if (input.getSample (channel, i) != expected.getSample (channel, i))
                ++differences;
    return differences;
}

/** Runs the buffer through a prepared engine and the scalar model in the given blocks and
    returns how many output samples differ in any bit pattern other than the sign of zero. The
    engine's loops for the baseline instruction set and for AVX (where present) must both match. */
int countDifferences (const ChannelBuffer& input, double sampleRate, const std::vector<Block>& blocks)
{
    int differences = 0;
    for (const bool avx : { false, true })
    {
        if (avx && !ImpactEngine::processorHasAvx())
            continue;
        SCOPED_TRACE (avx ? "AVX loops" : "baseline loops");
        differences += countDifferencesOf (input, sampleRate, blocks, avx);
    }
    return differences;
}

/** Settings drawn over (and a little beyond) every parameter's range, switches and the pitch
    tracking at random. */
EngineSettings randomSettings (std::mt19937& random)
{
    std::uniform_real_distribution<float> amount (-0.1f, 1.1f);
    std::uniform_real_distribution<float> trimDb (-18.0f, 12.0f);
    std::bernoulli_distribution coin (0.5);

    EngineSettings settings;
    settings.sub = amount (random);
    settings.body = amount (random);
    settings.bite = amount (random);
    settings.movement = amount (random);
    settings.monoLows = coin (random);
    settings.follow = coin (random);
    settings.drive = coin (random);
    settings.killTrench = coin (random);
    settings.mix = amount (random);
    settings.outputDb = trimDb (random);
    settings.pitchTracking = coin (random) ? PitchTracking::precise : PitchTracking::classic;
    return settings;
}

/** Blocks of random length (1 to 700 samples), each with new random settings. */
std::vector<Block> randomBlocks (int totalSamples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> length (1, 700);
    std::vector<Block> blocks;
    for (int covered = 0; covered < totalSamples;)
    {
        blocks.push_back ({ length (random), randomSettings (random) });
        covered += blocks.back().length;
    }
    return blocks;
}

/** The bass line with loud passages, clipping, a NaN, infinities and a silent stretch, so that
    every clamp and the zero-crossing detector's silence path are reached. */
ChannelBuffer demandingInput (double sampleRate, int numSamples)
{
    auto buffer = bassLine (numSamples, sampleRate);
    buffer.applyGain (0, numSamples / 4, numSamples / 8, 12.0f); // the left channel only
    buffer.clear (numSamples / 2, numSamples / 8);
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 200, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 300, -std::numeric_limits<float>::infinity());
    buffer.setSample (1, 400, 1000.0f);
    return buffer;
}
} // namespace

TEST (EngineReference, FactorySettingsMatchTheScalarChainExactly)
{
    constexpr double sampleRate = 48000.0;
    constexpr int numSamples = 96000;
    for (auto settings : engine_tests::factorySettings())
        for (const auto tracking : { PitchTracking::classic, PitchTracking::precise })
        {
            settings.pitchTracking = tracking;
            EXPECT_EQ (countDifferences (bassLine (numSamples, sampleRate), sampleRate, { { numSamples, settings } }),
                       0);
        }
}

TEST (EngineReference, RandomSettingsAndBlockSplitsMatchAtSeveralRates)
{
    constexpr int seconds = 2;
    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const int numSamples = static_cast<int> (sampleRate) * seconds;
        for (const unsigned seed : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, seed " << seed);
            EXPECT_EQ (
                countDifferences (demandingInput (sampleRate, numSamples), sampleRate, randomBlocks (numSamples, seed)),
                0);
        }
    }
}

TEST (EngineReference, MonoBufferMatchesTheScalarChain)
{
    constexpr double sampleRate = 44100.0;
    constexpr int numSamples = 44100;
    const auto stereo = demandingInput (sampleRate, numSamples);
    ChannelBuffer mono (1, numSamples);
    mono.copyFrom (0, 0, stereo, 0, 0, numSamples);

    EXPECT_EQ (countDifferences (mono, sampleRate, randomBlocks (numSamples, 11u)), 0);
}
