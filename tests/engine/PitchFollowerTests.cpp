#include "EngineTestSupport.h"
#include "support/TestSignals.h"

#include "engine/ImpactEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr float fallbackHz = 55.0f;

/** A follower fed directly with a low band whose upward zero crossings are periodSamples apart
    (+1 on every crossing sample, -1 elsewhere), the first one on the very first sample. */
struct PulseFixture
{
    PitchFollower follower;
    PitchFollower::BlockConstants constants = PitchFollower::makeBlockConstants (sampleRate, true);
    long samples = 0;

    float step (float low)
    {
        ++samples;
        return follower.process (lowkraft::Float4::broadcast (low), constants).lane (0);
    }

    void pulses (int periodSamples, long count)
    {
        for (long i = 0; i < count; ++i)
            step (i % periodSamples == 0 ? 1.0f : -1.0f);
    }

    float rawPitch() const { return follower.rawPitch.lane (0); }
    float confidence() const { return follower.confidence.lane (0); }
};

/** Runs a stereo buffer through the engine one sample at a time and calls back after each. */
void runPerSample (ImpactEngine& engine, ChannelBuffer& buffer, const EngineSettings& settings,
                   const std::function<void (int)>& afterSample)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        engine_tests::processPart (engine, buffer, i, 1, settings);
        afterSample (i);
    }
}
} // namespace

TEST (PitchFollower, AcceptsPeriodsFrom25To220HzInclusive)
{
    struct Case
    {
        int periodSamples;
        bool accepted;
    };
    // 219 samples = 219.18 Hz, 218 = 220.18 Hz, 1920 = exactly 25 Hz, 1921 = 24.99 Hz at 48 kHz.
    for (const auto [periodSamples, accepted] :
         { Case{ 219, true }, Case{ 218, false }, Case{ 1920, true }, Case{ 1921, false } })
    {
        SCOPED_TRACE (periodSamples);
        PulseFixture fixture;
        fixture.pulses (periodSamples, 3L * periodSamples + 1);

        if (accepted)
        {
            EXPECT_EQ (fixture.rawPitch(), sampleRate / static_cast<float> (periodSamples));
            EXPECT_EQ (fixture.confidence(), 1.0f);
        }
        else
        {
            EXPECT_EQ (fixture.rawPitch(), fallbackHz);
            EXPECT_EQ (fixture.confidence(), 0.0f);
        }
    }
}

TEST (PitchFollower, GlidesToANewPitchWithA35MsTimeConstant)
{
    constexpr int periodSamples = 436; // 110.09 Hz
    PulseFixture fixture;
    fixture.pulses (periodSamples, periodSamples + 1); // the second crossing is the first accepted one

    const float detectedHz = fixture.rawPitch();
    const auto timeConstantSamples = static_cast<long> (0.035f * sampleRate);
    float glided = 0.0f;
    for (long i = 1; i < timeConstantSamples; ++i)
        glided = fixture.step (i % periodSamples == 0 ? 1.0f : -1.0f);

    // After one time constant, 1/e of the distance remains.
    const float remaining = (detectedHz - glided) / (detectedHz - fallbackHz);
    EXPECT_NEAR (remaining, std::exp (-1.0f), 0.002f);
}

TEST (PitchFollower, HoldsTheLastPitchFor158SecondsAfterTheNoteStops)
{
    constexpr int periodSamples = 436;
    PulseFixture fixture;
    fixture.pulses (periodSamples, 48000L);
    const float heldHz = fixture.rawPitch();
    const long lastCrossing = (fixture.samples - 1) / periodSamples * periodSamples;

    // No more crossings: the low band stays below zero.
    long releasedAt = -1;
    for (long i = fixture.samples; i < 4 * 48000L && releasedAt < 0; ++i)
        if (fixture.step (-1.0f) < heldHz - 0.01f)
            releasedAt = i;

    ASSERT_GT (releasedAt, 0);
    const float heldSeconds = static_cast<float> (releasedAt - lastCrossing) / sampleRate;
    EXPECT_NEAR (heldSeconds, std::log (1.0f / 0.03f) * 0.45f, 0.001f);
    EXPECT_EQ (fixture.rawPitch(), heldHz);
}

TEST (PitchFollower, A55HzSineReadsAsWholeSamplePeriods)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    auto buffer = TestSignals::sine (55.0, 0.8f, 48000, sampleRate);

    // The low band starts from rest, so its first crossing comes on the first sample and the
    // period that ends at the second one is stretched by the filter's start-up; every period
    // after that is a whole number of samples next to 48000 / 55 = 872.7.
    const float shortPeriodHz = sampleRate / 872.0f;
    const float longPeriodHz = sampleRate / 873.0f;
    int acceptedCrossings[2]{};
    runPerSample (engine, buffer, {},
                  [&] (int)
                  {
                      const auto& follower = engine.getPitchFollower();
                      for (int channel = 0; channel < 2; ++channel)
                      {
                          if (follower.confidence.lane (channel) != 1.0f || acceptedCrossings[channel]++ == 0)
                              continue;
                          const float rawHz = follower.rawPitch.lane (channel);
                          EXPECT_TRUE (rawHz == shortPeriodHz || rawHz == longPeriodHz) << rawHz;
                      }
                  });

    EXPECT_GE (acceptedCrossings[0], 50);
    EXPECT_EQ (acceptedCrossings[1], acceptedCrossings[0]);
    EXPECT_NEAR (engine.getPitchFollower().glidedPitch.lane (0), 55.0f, 0.1f);
}

TEST (PitchFollower, A20HzSineIsNeverAccepted)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    auto buffer = TestSignals::sine (20.0, 0.8f, 3 * 48000, sampleRate);

    runPerSample (engine, buffer, {},
                  [&] (int i)
                  {
                      const auto& follower = engine.getPitchFollower();
                      ASSERT_EQ (follower.confidence.lane (0), 0.0f) << "sample " << i;
                      ASSERT_EQ (follower.rawPitch.lane (0), fallbackHz);
                      ASSERT_EQ (follower.glidedPitch.lane (0), fallbackHz);
                  });
}

TEST (PitchFollower, FollowOffHoldsTheOutputAt55HzWhileTheDetectorKeepsTracking)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    auto buffer = TestSignals::sine (110.0, 0.8f, 48000, sampleRate);

    EngineSettings followOff;
    followOff.follow = false;
    runPerSample (engine, buffer, followOff,
                  [&] (int) { ASSERT_EQ (engine.getPitchFollower().glidedPitch.lane (0), fallbackHz); });
    EXPECT_NEAR (engine.getPitchFollower().rawPitch.lane (0), 110.0f, 0.3f);

    // Switched on again while the confidence holds: the output glides to the tracked pitch at once.
    auto more = TestSignals::sine (110.0, 0.8f, 9600, sampleRate);
    engine_tests::processAll (engine, more, EngineSettings{});
    EXPECT_NEAR (engine.getPitchFollower().glidedPitch.lane (0), 110.0f, 0.3f);
}

TEST (PitchFollower, ChannelsAreIndependent)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    auto buffer = TestSignals::sine (110.0, 0.8f, 48000, sampleRate, true);

    runPerSample (engine, buffer, {},
                  [&] (int)
                  {
                      const auto& follower = engine.getPitchFollower();
                      ASSERT_EQ (follower.glidedPitch.lane (1), fallbackHz);
                      ASSERT_EQ (follower.confidence.lane (1), 0.0f);
                  });
    EXPECT_NEAR (engine.getPitchFollower().glidedPitch.lane (0), 110.0f, 0.3f);
}
