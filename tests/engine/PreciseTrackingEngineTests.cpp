// The engine with the precise pitch tracker chosen: no sub tone without a pitch, and the classic
// path unchanged by it.

#include "EngineTestSupport.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;

/** The sub alone: the engine adds nothing else to its input. */
EngineSettings subOnly (PitchTracking tracking)
{
    auto settings = engine_tests::neutralSettings();
    settings.sub = 1.0f;
    settings.pitchTracking = tracking;
    return settings;
}

/** RMS in dBFS of what the engine adds to the left channel, in 512-sample blocks. */
double addedRmsDb (const ChannelBuffer& input, const EngineSettings& settings)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += 512)
        engine_tests::processPart (engine, output, start, std::min (512, output.getNumSamples() - start), settings);

    double sum = 0.0;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double added = (double) output.getSample (0, i) - input.getSample (0, i);
        sum += added * added;
    }
    const double rms = std::sqrt (sum / input.getNumSamples());
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
}

ChannelBuffer whiteNoise (int numSamples, float rms)
{
    ChannelBuffer buffer (2, numSamples);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (-rms * std::sqrt (3.0f), rms * std::sqrt (3.0f));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, uniform (random));
    return buffer;
}
} // namespace

TEST (PreciseTrackingEngine, NoiseAndSilenceAddNoSubTone)
{
    const auto noise = whiteNoise (5 * (int) sampleRate, 0.0316f); // -30 dBFS
    ChannelBuffer silence (2, 2 * (int) sampleRate);

    EXPECT_LT (addedRmsDb (noise, subOnly (PitchTracking::precise)), -80.0);
    EXPECT_LT (addedRmsDb (silence, subOnly (PitchTracking::precise)), -80.0);
    // The classic follower takes the noise's crossings for pitches: the sub sounds.
    EXPECT_GT (addedRmsDb (noise, subOnly (PitchTracking::classic)), -70.0);
}

TEST (PreciseTrackingEngine, ABassLineGetsItsSub)
{
    const auto line = TestSignals::bassLine (2 * (int) sampleRate, sampleRate);
    EXPECT_GT (addedRmsDb (line, subOnly (PitchTracking::precise)), -40.0);
}

TEST (PreciseTrackingEngine, ClassicAfterAResetIsTheClassicOfAFreshEngine)
{
    // An engine that ran the precise tracker and was reset gives the classic chain's samples.
    ImpactEngine used;
    used.prepare (sampleRate);
    auto warmUp = TestSignals::bassLine (20000, sampleRate);
    auto preciseSettings = engine_tests::factorySettings()[3];
    preciseSettings.pitchTracking = PitchTracking::precise;
    engine_tests::processAll (used, warmUp, preciseSettings);
    EXPECT_EQ (used.getLastPitchTracking(), PitchTracking::precise);
    used.reset();

    ImpactEngine fresh;
    fresh.prepare (sampleRate);
    for (const auto& settings : engine_tests::factorySettings())
    {
        auto first = TestSignals::bassLine (6000, sampleRate, 5);
        auto second = first;
        engine_tests::processAll (used, first, settings);
        engine_tests::processAll (fresh, second, settings);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < first.getNumSamples(); ++i)
                ASSERT_EQ (first.getSample (channel, i), second.getSample (channel, i)) << channel << " " << i;
        EXPECT_EQ (used.getLastPitchTracking(), PitchTracking::classic);
    }
}

TEST (PreciseTrackingEngine, SwitchingTrackersHandsOverTheGlidedPitch)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    auto note = TestSignals::sine (82.4, 0.5f, 24000, sampleRate);
    auto settings = subOnly (PitchTracking::classic);
    engine_tests::processAll (engine, note, settings);
    const float classicPitch = engine.getPitchFollower().glidedPitch.lane (0);
    ASSERT_NEAR (classicPitch, 82.4f, 1.0f);

    settings.pitchTracking = PitchTracking::precise;
    auto one = TestSignals::sine (82.4, 0.5f, 1, sampleRate);
    engine_tests::processAll (engine, one, settings);
    EXPECT_NEAR (engine.getPreciseTracker().glidedPitch.lane (0), classicPitch, 1.0f);
}

TEST (PreciseTrackingEngine, SwitchingTrackersDuringANoteKeepsTheSubOnIt)
{
    // Both directions, at several points of the note's cycle and some time after the previous
    // switch: from the switch on, the sub's pitch stays on the note's (41.2 Hz for E2). A follower
    // that picked up where it was left off would take the samples since its last crossing, long
    // ago, for a period.
    const double noteHz = 82.4;
    const auto note = TestSignals::sine (noteHz, 0.5f, 40000, sampleRate);
    const double expectedSubHz = PreciseTracker::subFrequency ((float) noteHz);
    for (const auto first : { PitchTracking::classic, PitchTracking::precise })
        for (const int firstSwitch : { 9000, 9150, 9300 })
        {
            const auto other = first == PitchTracking::classic ? PitchTracking::precise : PitchTracking::classic;
            SCOPED_TRACE (testing::Message() << (first == PitchTracking::classic ? "classic" : "precise")
                                             << " first, switching at " << firstSwitch);
            ImpactEngine engine;
            engine.prepare (sampleRate);
            auto buffer = note;
            double worstCents = 0.0;
            // first, the other from firstSwitch, back to first 11000 samples later, the other again
            // 7777 samples after that.
            const int switches[]{ firstSwitch, firstSwitch + 11000, firstSwitch + 18777 };
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const int switchesBefore =
                    (int) std::count_if (std::begin (switches), std::end (switches), [i] (int at) { return at <= i; });
                const auto tracking = switchesBefore % 2 == 0 ? first : other;
                engine_tests::processPart (engine, buffer, i, 1, subOnly (tracking));
                if (switchesBefore == 0)
                    continue;
                const float pitch = tracking == PitchTracking::precise ? engine.getPreciseTracker().glidedPitch.lane (0)
                                                                       : engine.getPitchFollower().glidedPitch.lane (0);
                worstCents = std::max (
                    worstCents, std::abs (1200.0 * std::log2 (PreciseTracker::subFrequency (pitch) / expectedSubHz)));
            }
            EXPECT_LT (worstCents, 30.0); // the tolerance of the accuracy measure; a made-up period is hundreds off
        }
}
