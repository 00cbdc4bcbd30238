/*
 * Tests the harmonic stage on two levels. The first tests call the saturation curve and the
 * HarmonicShapers functions directly, with one value broadcast to the lanes, so reading lane 0 is
 * enough. The later ones run whole stereo buffers through a freshly prepared ImpactEngine.
 * Processing is in place, so the input is copied first and the output is compared with, or
 * measured against, that untouched copy.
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

constexpr double sampleRate = 48000.0;

/** Magnitude of one frequency in a stretch of a channel (single-bin DFT, whole periods). */
double magnitudeAt (const ChannelBuffer& buffer, int channel, int start, int length, double frequencyHz)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // The phase counts from i, not start + i; that only rotates the result, and the magnitude
        // drops the rotation.
        const double phase = TestSignals::twoPi * frequencyHz * i / sampleRate;
        re += buffer.getSample (channel, start + i) * std::cos (phase);
        im += buffer.getSample (channel, start + i) * std::sin (phase);
    }
    // Over whole periods a sine of amplitude A correlates to A * length / 2, so this scaling gives
    // A back: 0.5 over 48000 samples sums to 12000, and 2 * 12000 / 48000 = 0.5.
    return 2.0 * std::sqrt (re * re + im * im) / length;
}
} // namespace

TEST (HarmonicShapers, RationalTanhAtItsKeyPoints)
{
    EXPECT_EQ (saturate (0.0f), 0.0f);
    EXPECT_NEAR (saturate (1.0f), 0.76159f, 1.0e-5f);
    // 5 * 820135 / 4100635 = 1.0000098
    EXPECT_NEAR (saturate (5.0f), 1.0000098f, 1.0e-6f);
    EXPECT_NEAR (saturate (-5.0f), -1.0000098f, 1.0e-6f);

    for (float x = 0.0f; x <= 5.0f; x += 0.01f)
    {
        ASSERT_EQ (saturate (-x), -saturate (x)) << x;
        ASSERT_NEAR (saturate (x), std::tanh (x), 1.0e-4f) << x;
    }
}

TEST (HarmonicShapers, WeightAndBite0GiveNoHarmonics)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> band (-16.0f, 16.0f), envelope (0.0f, 1.0f);
    const auto constants = HarmonicShapers::makeBlockConstants (0.0f, 0.0f);
    for (int i = 0; i < 10000; ++i)
    {
        // The order of the three draws is unspecified in C++, so compilers may pair the values
        // differently; the result must be exactly zero for every pairing.
        const auto h = HarmonicShapers::harmonics (Float4::broadcast (band (random)), Float4::broadcast (band (random)),
                                                   Float4::broadcast (envelope (random)), constants);
        ASSERT_EQ (h.lane (0), 0.0f);
    }
}

TEST (HarmonicShapers, DriveLimitsTheWetSignalWithUnityGainAtWeightAndBite0)
{
    const auto constants = HarmonicShapers::makeBlockConstants (0.0f, 0.0f);
    auto drive = [&] (float wet) { return HarmonicShapers::drive (Float4::broadcast (wet), constants).lane (0); };

    // At gain 1 a wet value of 10 must give the same result as 5: beyond 5 the output no longer
    // grows.
    EXPECT_EQ (drive (10.0f), saturate (5.0f));
    EXPECT_NEAR (drive (10.0f), 1.00001f, 1.0e-5f);
    EXPECT_EQ (drive (-10.0f), -saturate (5.0f));
    EXPECT_EQ (drive (0.5f), saturate (0.5f));

    // The full gain at Weight and Bite 1 is 2.4.
    const auto fullConstants = HarmonicShapers::makeBlockConstants (1.0f, 1.0f);
    // 0.5 * 2.4 = 1.2, still below 5, so this checks the gain and not the limit.
    EXPECT_EQ (HarmonicShapers::drive (Float4::broadcast (0.5f), fullConstants).lane (0), saturate (1.2f));
}

TEST (HarmonicShapers, DriveWithMix0LeavesTheInputUntouched)
{
    constexpr int numSamples = 24000;
    std::mt19937 random (9);
    std::uniform_real_distribution<float> amount (0.0f, 1.0f);
    for (int trial = 0; trial < 8; ++trial)
    {
        EngineSettings settings;
        settings.sub = amount (random);
        settings.body = amount (random);
        settings.bite = amount (random);
        settings.movement = amount (random);
        // Trials 0 to 3 go through all four pairs of monoLows and follow; trials 4 to 7 repeat
        // them with other random amounts.
        settings.monoLows = trial % 2 == 0;
        settings.follow = trial % 4 < 2;
        settings.drive = true;
        settings.mix = 0.0f;

        ImpactEngine engine;
        engine.prepare (sampleRate);
        auto input = TestSignals::bassLine (numSamples, sampleRate);
        input.applyGain (4.0f); // loud enough to drive hard
        auto output = input;
        engine_tests::processAll (engine, output, settings);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << "trial " << trial;
    }
}

TEST (HarmonicShapers, EachShaperAddsOddHarmonicsToItsBand)
{
    struct Case
    {
        const char* name;
        float body, bite, sourceHz;
    };
    // One second of signal puts 100, 200, 300 and 600 Hz on whole periods, so the strong
    // fundamental does not leak into the reading of the third harmonic. The half second before it
    // keeps the start-up out of the measurement.
    constexpr int settle = 24000, length = 48000; // whole periods of every frequency below
    for (const auto& c : { Case{ "body", 1.0f, 0.0f, 100.0f }, Case{ "bite", 0.0f, 1.0f, 200.0f } })
    {
        SCOPED_TRACE (c.name);
        auto settings = engine_tests::neutralSettings();
        settings.body = c.body;
        settings.bite = c.bite;

        const auto input = TestSignals::sine (c.sourceHz, 0.5f, settle + length, sampleRate);
        auto output = input;
        ImpactEngine engine;
        engine.prepare (sampleRate);
        engine_tests::processAll (engine, output, settings);

        const double fundamental = magnitudeAt (output, 0, settle, length, c.sourceHz);
        const double third = magnitudeAt (output, 0, settle, length, 3.0 * c.sourceHz);
        // Shows that the source has no third harmonic of its own, so what the output holds there
        // was added by the engine.
        EXPECT_LT (magnitudeAt (input, 0, settle, length, 3.0 * c.sourceHz), 1.0e-5);
        EXPECT_GT (third / fundamental, 0.01); // above -40 dB
    }
}
