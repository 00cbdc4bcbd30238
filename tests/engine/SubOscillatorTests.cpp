/*
 * Checks the sub oscillator in two ways: directly, with chosen pitches and envelopes, and through
 * a whole ImpactEngine, where the pitch has to be tracked from a sine. The direct tests broadcast
 * one value to all lanes and read lane 0 alone; separation between channels is left to the last
 * test. Every test builds its own oscillators or engines, so no phase or pitch carries over from
 * one test to the next.
 */
#include "EngineTestSupport.h"
#include "support/TestSignals.h"

#include "engine/ImpactEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using lowkraft::Float4;

constexpr float sampleRate = 48000.0f;
constexpr float twoPi = 6.2831855f;

float subFrequency (float pitchHz, bool follow)
{
    const auto constants = SubOscillator::makeBlockConstants (0.45f, 0.15f, follow, sampleRate);
    return SubOscillator::subFrequency (Float4::broadcast (pitchHz), constants.followScale).lane (0);
}

/** The sub's frequency over the last sample, from its phase step (exact while Movement is 0). */
float subStepHz (float previousPhase, float phase)
{
    // A lower phase means it wrapped, so one turn is added back: from 6.28 to 0.003 the step is
    // 0.0061855, or 47.25 Hz.
    const float step = phase >= previousPhase ? phase - previousPhase : phase + twoPi - previousPhase;
    return step * sampleRate / twoPi;
}
} // namespace

TEST (SubOscillator, FoldsThePitchIntoTheSubBand)
{
    struct Case
    {
        float pitchHz;
        bool follow;
        float subHz;
    };
    // Follow halves the pitch first; then come up to two folds, each only at or above 55.01. So
    // 130 gives 65, then 32.5, and 220 gives 110, then 55. Without follow the first halving is
    // left out, and 110 reaches 55 by one fold.
    const Case cases[]{
        { 82.0f, true, 41.0f },   { 110.0f, true, 55.0f },  { 130.0f, true, 32.5f },
        { 220.0f, true, 55.0f },  { 41.0f, true, 28.0f },   { 55.0f, true, 28.0f }, // no pitch: 27.5, clamped
        { 110.04f, true, 28.0f }, // 55.02 is at or above 55.01: folded once more, then clamped
        { 55.0f, false, 55.0f },  { 110.0f, false, 55.0f }, { 130.0f, false, 32.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.pitchHz << " Hz, follow " << c.follow);
        EXPECT_FLOAT_EQ (subFrequency (c.pitchHz, c.follow), c.subHz);
    }
}

TEST (SubOscillator, ParabolicSineIsExactAtItsNodesAndCloseElsewhere)
{
    constexpr float pi = 3.1415927f;
    struct Point
    {
        float phase, value;
    };
    for (const auto& p : { Point{ 0.0f, 0.0f }, Point{ pi / 6.0f, 0.5f }, Point{ pi / 2.0f, 1.0f },
                           Point{ 5.0f * pi / 6.0f, 0.5f }, Point{ pi, 0.0f }, Point{ 1.5f * pi, -1.0f } })
        EXPECT_NEAR (psin (p.phase), p.value, 1.0e-6f) << "phase " << p.phase;

    // The two bounds after this sweep of one turn hold the largest error between 0.0005 and
    // 0.0011.
    float worst = 0.0f;
    constexpr int steps = 100000;
    for (int i = 0; i < steps; ++i)
    {
        const float phase = twoPi * static_cast<float> (i) / static_cast<float> (steps);
        worst = std::max (worst, std::abs (psin (phase) - std::sin (phase)));
    }
    EXPECT_LT (worst, 0.0011f);
    EXPECT_GT (worst, 0.0005f); // an approximation, not the library sine
}

TEST (SubOscillator, Depth0GivesNoSubAndMovement0NoMotion)
{
    // Which of the two draws in the call below comes first is up to the compiler; the checks must
    // hold for any pair.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> pitch (20.0f, 250.0f), envelope (0.0f, 1.0f);

    SubOscillator oscillator;
    const auto constants = SubOscillator::makeBlockConstants (0.0f, 0.0f, true, sampleRate);
    for (int i = 0; i < 20000; ++i)
    {
        const auto out =
            oscillator.process (Float4::broadcast (pitch (random)), Float4::broadcast (envelope (random)), constants);
        // Exact comparison works because a level of 0 wipes out the sine, and a movement of 0
        // leaves 1 + 0.
        ASSERT_EQ (out.sub.lane (0), 0.0f);
        ASSERT_EQ (out.motion.lane (0), 1.0f);
    }
}

TEST (SubOscillator, LfoRateRisesWithMovementAndEnvelope)
{
    struct Case
    {
        float movement, envAmount, rateHz;
    };
    constexpr int seconds = 20;
    // The rate is 0.35 + movement * (3.25 * envelope + 1.25) Hz. The last case gives 1.7875 Hz, or
    // 35.75 cycles in 20 s; only whole wraps are counted, hence the tolerance of 1.
    for (const auto& c : { Case{ 0.0f, 1.0f, 0.35f }, Case{ 1.0f, 0.0f, 1.6f }, Case{ 1.0f, 1.0f, 4.85f },
                           Case{ 0.5f, 0.5f, 0.35f + 0.5f * (3.25f * 0.5f + 1.25f) } })
    {
        SCOPED_TRACE (testing::Message() << "movement " << c.movement << ", envelope " << c.envAmount);
        SubOscillator oscillator;
        const auto constants = SubOscillator::makeBlockConstants (0.45f, c.movement, true, sampleRate);
        int cycles = 0;
        float previous = 0.0f;
        for (int i = 0; i < seconds * static_cast<int> (sampleRate); ++i)
        {
            oscillator.process (Float4::broadcast (55.0f), Float4::broadcast (c.envAmount), constants);
            cycles += oscillator.lfoPhase.lane (0) < previous ? 1 : 0;
            previous = oscillator.lfoPhase.lane (0);
        }
        EXPECT_NEAR (static_cast<float> (cycles), c.rateHz * seconds, 1.0f);
    }
}

TEST (SubOscillator, MotionFactorSpansItsRangeAtFullMovement)
{
    struct Case
    {
        float envAmount, lowest, highest;
    };
    // m = 1 + (env - 0.45) * 0.2 + 0.24 * lfo at Movement 1, the LFO swinging over -1..1.
    for (const auto& c : { Case{ 0.0f, 0.67f, 1.15f }, Case{ 1.0f, 0.87f, 1.35f } })
    {
        SubOscillator oscillator;
        const auto constants = SubOscillator::makeBlockConstants (0.45f, 1.0f, true, sampleRate);
        // Both start outside 0.67..1.35, so the first sample replaces them. One second is enough,
        // as even the slower LFO, at 1.6 Hz, completes a full cycle and passes both peaks.
        float lowest = 2.0f, highest = 0.0f;
        for (int i = 0; i < static_cast<int> (sampleRate); ++i)
        {
            const float m = oscillator.process (Float4::broadcast (55.0f), Float4::broadcast (c.envAmount), constants)
                                .motion.lane (0);
            lowest = std::min (lowest, m);
            highest = std::max (highest, m);
        }
        EXPECT_NEAR (lowest, c.lowest, 1.0e-4f);
        EXPECT_NEAR (highest, c.highest, 1.0e-4f);
    }
}

TEST (SubOscillator, ASteady82HzBassGivesA41HzSubAtFullLevel)
{
    auto settings = engine_tests::neutralSettings();
    settings.sub = 0.45f;
    // This is 0.2785 * 0.45 = 0.1253. The input is loud enough to hold the envelope amount at 1,
    // so the peak reaches the full level.
    const float subLevel = (0.33f * 0.45f + 0.13f) * 0.45f;

    ImpactEngine engine;
    engine.prepare (sampleRate);
    const auto input = TestSignals::sine (82.0, 1.0f, 2 * 48000, sampleRate);
    auto output = input;
    engine_tests::processAll (engine, output, settings);

    // Only the sub is added; look at the second second, when the follower has settled.
    int upwardCrossings = 0;
    float peak = 0.0f, previous = 0.0f;
    for (int i = 48000; i < 2 * 48000; ++i)
    {
        const float sub = output.getSample (0, i) - input.getSample (0, i);
        // As previous begins at 0, a first difference above zero also counts as a crossing, which
        // the tolerance of 1 absorbs.
        upwardCrossings += previous <= 0.0f && sub > 0.0f ? 1 : 0;
        peak = std::max (peak, std::abs (sub));
        previous = sub;
    }
    EXPECT_NEAR (upwardCrossings, 41, 1);
    EXPECT_NEAR (peak, subLevel, 1.0e-4f);
}

TEST (SubOscillator, FollowsANoteChangeAnOctaveDown)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    EngineSettings settings;
    settings.movement = 0.0f; // no vibrato, so the phase step gives the frequency exactly

    // Both notes run through one engine without a reset, so the second has to pull the pitch down
    // from the first.
    for (const auto& [sourceHz, subHz] : { std::pair{ 100.0f, 50.0f }, std::pair{ 60.0f, 30.0f } })
    {
        auto buffer = TestSignals::sine (sourceHz, 0.8f, 24000, sampleRate);
        engine_tests::processAll (engine, buffer, settings);
        const float before = engine.getSubOscillator().subPhase.lane (0);
        // A one-sample block moves the sub phase by a single step, so the phases before and after
        // it give the current frequency.
        auto one = TestSignals::sine (sourceHz, 0.8f, 1, sampleRate);
        engine_tests::processAll (engine, one, settings);
        EXPECT_NEAR (subStepHz (before, engine.getSubOscillator().subPhase.lane (0)), subHz, 0.3f);
    }
}

TEST (SubOscillator, ANoteInTheLeftChannelMakesASubOnlyThere)
{
    const auto input = TestSignals::sine (82.0, 0.8f, 48000, sampleRate, true);
    // Each render builds a new engine, so the two runs differ in the sub setting alone.
    auto render = [&] (float sub)
    {
        ImpactEngine engine;
        engine.prepare (sampleRate);
        EngineSettings settings; // Mono lows on: the low band is shared, the sub is not
        settings.sub = sub;
        auto output = input;
        engine_tests::processAll (engine, output, settings);
        return output;
    };
    const auto withSub = render (1.0f);
    const auto withoutSub = render (0.0f);

    float leftDifference = 0.0f;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        leftDifference = std::max (leftDifference, std::abs (withSub.getSample (0, i) - withoutSub.getSample (0, i)));
        // The silent right channel has an envelope of 0, so its sub is 0 at either setting and the
        // samples must match exactly.
        ASSERT_EQ (withSub.getSample (1, i), withoutSub.getSample (1, i)) << "sample " << i;
    }
    // At full sub the level is 0.33 + 0.13 = 0.46 before drive, mix and gain.
    EXPECT_GT (leftDifference, 0.3f);
}
