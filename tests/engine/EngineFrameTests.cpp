/*
 * Runs the engine on whole buffers and checks what holds around its sound stages: input cleaning,
 * the dry path, the mono low band, output limit and trim, channel layouts, statistics and
 * independence of block size. Buffers are processed in place, so tests that compare with the input
 * copy it first. The fixture gives each test its own prepared engine, but an engine carries memory
 * from block to block, so tests that loop over several settings reset it for each one.
 */
#include "EngineTestSupport.h"
#include "support/TestSignals.h"

#include "engine/ImpactEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
using engine_tests::processAll;

constexpr double sampleRate = 48000.0;
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// The tests' own model of the engine's input stage. Finiteness is checked first, since clamping
// alone would turn infinity into 16 instead of 0; -3.0e38 is finite and becomes -16.
float sanitised (float x) { return std::isfinite (x) ? std::clamp (x, -16.0f, 16.0f) : 0.0f; }

/** A bass line with hostile samples sprinkled in. */
ChannelBuffer makeHostileInput (int numSamples)
{
    auto buffer = TestSignals::bassLine (numSamples, sampleRate);
    const float hostile[] = { notANumber, infinity, -infinity, 1000.0f, -1000.0f, 16.5f, -3.0e38f };
    int index = 0;
    // Write number k lands at sample 37 + 211k, on channel k % 2, with value k % 7. As 7 is odd,
    // 14 writes put each value on both channels: NaN goes left at 37 and right at 1514. The last
    // of those writes is at 2780, so a buffer of 4000 samples covers them all.
    for (int i = 37; i < numSamples; i += 211)
        buffer.setSample ((i / 211) % 2, i, hostile[index++ % 7]);
    return buffer;
}

// Settings not named here keep their defaults; tests override what they need on the returned copy.
EngineSettings everythingOn()
{
    EngineSettings settings;
    settings.sub = 0.8f;
    settings.body = 0.7f;
    settings.bite = 0.6f;
    settings.movement = 0.9f;
    settings.drive = true;
    settings.killTrench = true;
    settings.mix = 0.7f;
    settings.outputDb = 3.0f;
    return settings;
}

// Cycles through the given sizes until the buffer is used up, cutting the last block to what
// remains. With 24000 samples and the sizes 1, 7, 64, 512, 333, 2048 (2965 a round), eight rounds
// reach 23720, and the ninth ends with a block of 208 instead of 512. The list must not be empty,
// and its sizes must be positive for the position to advance.
void processInBlocks (ImpactEngine& engine, ChannelBuffer& buffer, const EngineSettings& settings,
                      std::initializer_list<int> blockSizes)
{
    int position = 0;
    auto size = blockSizes.begin();
    while (position < buffer.getNumSamples())
    {
        const int length = std::min (*size, buffer.getNumSamples() - position);
        engine_tests::processPart (engine, buffer, position, length, settings);
        position += length;
        if (++size == blockSizes.end())
            size = blockSizes.begin();
    }
}

class EngineFrame : public ::testing::Test
{
protected:
    void SetUp() override { engine.prepare (sampleRate); }
    ImpactEngine engine;
};
} // namespace

TEST_F (EngineFrame, MixZeroGivesTheSanitisedInputWhateverTheOtherSettings)
{
    EngineSettings monoOff = everythingOn();
    monoOff.monoLows = false;
    EngineSettings defaults;

    for (auto settings : { defaults, everythingOn(), monoOff })
    {
        // With these three overrides only the cleaned input is expected to come out, so the
        // comparison can demand exact equality.
        settings.mix = 0.0f;
        settings.outputDb = 0.0f;
        settings.killTrench = false;

        auto buffer = makeHostileInput (4000);
        const auto input = buffer;
        engine.reset();
        processAll (engine, buffer, settings);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (channel, i), sanitised (input.getSample (channel, i)))
                    << "channel " << channel << " sample " << i;
    }
}

TEST_F (EngineFrame, SilentStagesWithoutMonoLowsPassTheSanitisedInput)
{
    EngineSettings settings;
    settings.sub = 0.0f;
    settings.body = 0.0f;
    settings.bite = 0.0f;
    settings.monoLows = false;
    settings.movement = 0.7f; // motion scales the harmonics, which are silent

    auto buffer = makeHostileInput (4000);
    const auto input = buffer;
    processAll (engine, buffer, settings);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (channel, i), sanitised (input.getSample (channel, i)));
}

TEST_F (EngineFrame, MonoLowsMovesHalfOfALeftOnlyLowBandIntoTheRight)
{
    // Mono lows stays at its default, which has to be on for this test. With the right channel
    // silent, the mono low band is half of the left one's: the right gains 0.5 * low, and the left
    // gives up its own low band for that half, leaving x - 0.5 * low.
    EngineSettings settings;
    settings.sub = 0.0f;
    settings.body = 0.0f;
    settings.bite = 0.0f;

    ChannelBuffer buffer (2, 2000);
    buffer.clear();
    ChannelBuffer leftOnly (1, 2000);
    TestSignals::fillSine (leftOnly, 50.0, sampleRate, 0.5f);
    buffer.copyFrom (0, 0, leftOnly, 0, 0, 2000);
    processAll (engine, buffer, settings);

    // The 90 Hz one-pole low band, computed here in double precision.
    const double coefficient = std::exp (-TestSignals::twoPi * 90.0 / sampleRate);
    // Starts at zero to match the filter memory of a freshly prepared engine; the two recurrences
    // then run in step from the first sample.
    double low = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double x = leftOnly.getSample (0, i);
        low = coefficient * low + (1.0 - coefficient) * x;
        // The tolerance allows for rounding, as the buffer holds floats while this model runs in
        // doubles.
        ASSERT_NEAR (buffer.getSample (1, i), 0.5 * low, 1.0e-5) << i;
        ASSERT_NEAR (buffer.getSample (0, i), x - 0.5 * low, 1.0e-5) << i;
    }
}

TEST_F (EngineFrame, HugeAndNonFiniteInputIsLimitedOrSilencedAndCountedThatWay)
{
    EngineSettings settings;
    settings.mix = 0.0f;

    ChannelBuffer buffer (2, 4);
    const float left[] = { 1000.0f, -1000.0f, notANumber, 0.5f };
    const float right[] = { notANumber, notANumber, infinity, -infinity };
    buffer.copyFrom (0, 0, left, 4);
    buffer.copyFrom (1, 0, right, 4);
    processAll (engine, buffer, settings);

    EXPECT_EQ (buffer.getSample (0, 0), 16.0f);
    EXPECT_EQ (buffer.getSample (0, 1), -16.0f);
    EXPECT_EQ (buffer.getSample (0, 2), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (buffer.getSample (1, i), 0.0f);

    // The input statistics are taken after cleaning. The left channel counts as 16, -16, 0, 0.5,
    // so its mean square is 512.25 / 4 = 128.06 and its RMS about 11.32; the right channel had no
    // finite sample and counts as silence.
    EXPECT_EQ (engine.stats.inputPeak[0], 16.0f);
    EXPECT_NEAR (engine.stats.inputRms[0], std::sqrt ((256.0f + 256.0f + 0.25f) / 4.0f), 1.0e-5f);
    EXPECT_EQ (engine.stats.inputPeak[1], 0.0f);
    EXPECT_EQ (engine.stats.inputRms[1], 0.0f);
    EXPECT_EQ (engine.stats.outputRms[1], 0.0f);
}

TEST_F (EngineFrame, OutputNeverLeavesPlusMinusSixteen)
{
    auto settings = everythingOn();
    settings.drive = false;
    // A trim of 12 dB is a gain of about 3.98, which would lift a peak of 15 to nearly 60, so the
    // limit has to hold after the trim as well as at the input.
    settings.outputDb = 12.0f;

    ChannelBuffer buffer (2, 3000);
    TestSignals::fillSine (buffer, 60.0, sampleRate, 15.0f);
    processAll (engine, buffer, settings);

    EXPECT_LE (buffer.getMagnitude (0, buffer.getNumSamples()), 16.0f);
    EXPECT_LE (engine.stats.outputPeak[0], 16.0f);
}

TEST_F (EngineFrame, OutputTrimMutesOnlyAtMinusOneHundredDecibels)
{
    struct Case
    {
        float outputDb;
        bool silent;
    };
    // The last case sits just above the mute point: -99.9 dB is a gain of about 1.0e-5, which
    // leaves a tiny but nonzero signal.
    for (const auto& [outputDb, silent] : { Case { -100.0f, true }, Case { -150.0f, true }, Case { -99.9f, false } })
    {
        EngineSettings settings;
        settings.outputDb = outputDb;
        ChannelBuffer buffer (2, 1000);
        TestSignals::fillSine (buffer, 100.0, sampleRate, 0.9f);
        // Makes the next block take its trim at once. A glide from the previous case's gain would
        // let sound through at the start of a case that must be silent throughout.
        engine.reset();
        processAll (engine, buffer, settings);

        if (silent)
            EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << outputDb;
        else
            EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << outputDb;
    }
}

TEST_F (EngineFrame, OneChannelBufferRunsBothHalvesOnTheSameInput)
{
    ChannelBuffer mono (1, 3000);
    TestSignals::fillSine (mono, 70.0, sampleRate, 0.7f);
    ChannelBuffer stereo (2, 3000);
    stereo.copyFrom (0, 0, mono, 0, 0, 3000);
    stereo.copyFrom (1, 0, mono, 0, 0, 3000);

    // A second engine is needed because the first one's memory would already hold the mono run
    // when the stereo run starts.
    ImpactEngine stereoEngine;
    stereoEngine.prepare (sampleRate);
    processAll (engine, mono, everythingOn());
    processAll (stereoEngine, stereo, everythingOn());

    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i));

    // A single channel still fills both statistics slots, so readers of the second slot need no
    // special case for mono.
    EXPECT_EQ (engine.stats.inputRms[1], engine.stats.inputRms[0]);
    EXPECT_EQ (engine.stats.outputRms[1], engine.stats.outputRms[0]);
    EXPECT_EQ (engine.stats.inputPeak[1], engine.stats.inputPeak[0]);
    EXPECT_EQ (engine.stats.outputPeak[1], engine.stats.outputPeak[0]);
}

TEST_F (EngineFrame, ChannelsFromTheThirdOnAreLeftAlone)
{
    ChannelBuffer buffer (4, 1000);
    TestSignals::fillSine (buffer, 80.0, sampleRate, 0.5f);
    const auto input = buffer;
    processAll (engine, buffer, everythingOn());

    for (int channel = 2; channel < 4; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i));
    // Shows that the engine did work on the first channel; without this, an engine that did
    // nothing would pass.
    EXPECT_NE (buffer.getSample (0, 500), input.getSample (0, 500));
}

TEST_F (EngineFrame, EmptyBlocksLeaveTheStatisticsAlone)
{
    ChannelBuffer buffer (2, 512);
    TestSignals::fillSine (buffer, 80.0, sampleRate, 0.5f);
    processAll (engine, buffer, {});
    // A copy of nonzero figures from a real block, so that clearing or recomputing them on an
    // empty one would show up below.
    const auto before = engine.stats;

    ChannelBuffer empty (2, 0);
    processAll (engine, empty, {});
    ChannelBuffer noChannels (0, 512);
    processAll (engine, noChannels, {});
    // Called directly because a buffer object is not used to pass a null channel array together
    // with a nonzero length.
    engine.process (nullptr, 2, 512, {});

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (engine.stats.inputRms[c], before.inputRms[c]);
        EXPECT_EQ (engine.stats.outputRms[c], before.outputRms[c]);
        EXPECT_EQ (engine.stats.inputPeak[c], before.inputPeak[c]);
        EXPECT_EQ (engine.stats.outputPeak[c], before.outputPeak[c]);
    }
}

TEST_F (EngineFrame, AnyBlockSizeGivesTheSameSamples)
{
    EngineSettings defaults;
    auto preciseEverythingOn = everythingOn();
    preciseEverythingOn.pitchTracking = PitchTracking::precise;
    for (const auto& settings : { defaults, everythingOn(), preciseEverythingOn })
    {
        auto whole = makeHostileInput (24000);
        auto split = whole;

        engine.reset();
        processAll (engine, whole, settings);

        // The split run needs its own engine, starting from the same clean state as the reset one.
        // Settings stay constant within a run, so no glide starts at a block edge and the samples
        // can be compared exactly.
        ImpactEngine other;
        other.prepare (sampleRate);
        processInBlocks (other, split, settings, { 1, 7, 64, 512, 333, 2048 });

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_EQ (whole.getSample (channel, i), split.getSample (channel, i)) << channel << " " << i;
    }
}

TEST_F (EngineFrame, ResetEngineEqualsAFreshOne)
{
    // Fills the engine's memory with loud and non-finite material first, so that anything reset
    // fails to clear would change the samples compared below.
    auto warmUp = makeHostileInput (10000);
    processAll (engine, warmUp, everythingOn());
    engine.reset();

    ImpactEngine fresh;
    fresh.prepare (sampleRate);

    auto first = TestSignals::bassLine (8000, sampleRate, 3);
    auto second = first;
    processAll (engine, first, everythingOn());
    processAll (fresh, second, everythingOn());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (channel, i), second.getSample (channel, i));
}

TEST (EngineLifecycle, UnpreparedEngineStillSoundsAndPrepareClearsState)
{
    // Built without the fixture, whose SetUp would already have prepared it.
    ImpactEngine unprepared;
    EXPECT_EQ (unprepared.getSampleRate(), 44100.0);
    ChannelBuffer buffer (2, 2000);
    TestSignals::fillSine (buffer, 60.0, 44100.0, 0.5f);
    processAll (unprepared, buffer, {});
    EXPECT_GT (buffer.getMagnitude (0, 2000), 0.1f);
    // Also gives the zero checks after prepare their meaning: the statistics were not zero before.
    EXPECT_GT (unprepared.stats.outputRms[0], 0.0f);

    unprepared.prepare (96000.0);
    EXPECT_EQ (unprepared.getSampleRate(), 96000.0);
    EXPECT_EQ (unprepared.stats.outputRms[0], 0.0f);
    EXPECT_EQ (unprepared.getEnvelope (0), 0.0f);

    unprepared.prepare (0.0); // a nonsense rate is raised to 1 Hz rather than dividing by zero
    EXPECT_EQ (unprepared.getSampleRate(), 1.0);
}
