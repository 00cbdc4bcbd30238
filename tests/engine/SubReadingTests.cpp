// What the engine tells a display of the sub: the pitch that it follows, its own frequency and
// whether a pitch is held, at the last processed frame.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** A bass note: a sine with its second and third harmonics, as a plucked string gives them. */
void fillNote (ChannelBuffer& buffer, float frequencyHz, float level)
{
    const double step = 2.0 * 3.141592653589793 * frequencyHz / sampleRate;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double phase = step * i;
        const auto x = static_cast<float> (
            level * (std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.1 * std::sin (3.0 * phase)));
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, x);
    }
}

/** Runs the buffer through the engine in blocks, as a host does. */
void run (ImpactEngine& engine, ChannelBuffer& buffer, const EngineSettings& settings)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        engine_tests::processPart (engine, buffer, start, std::min (blockSize, buffer.getNumSamples() - start),
                                   settings);
}

EngineSettings settingsWith (PitchTracking tracking, bool follow = true)
{
    EngineSettings settings;
    settings.pitchTracking = tracking;
    settings.follow = follow;
    return settings;
}
} // namespace

TEST (SubReading, NothingIsHeldBeforeTheFirstBlockOrAfterAReset)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    EXPECT_FALSE (engine.getSubReading().pitchHeld);
    EXPECT_EQ (engine.getSubReading().subFrequencyHz, 0.0f);

    ChannelBuffer note (2, 48000);
    fillNote (note, 82.41f, 0.5f);
    run (engine, note, settingsWith (PitchTracking::precise));
    ASSERT_TRUE (engine.getSubReading().pitchHeld);
    engine.reset();
    EXPECT_FALSE (engine.getSubReading().pitchHeld);
    EXPECT_EQ (engine.getSubReading().followedPitchHz, 0.0f);
}

TEST (SubReading, AHeldNoteGivesItsPitchAndTheFoldedSubInBothTrackers)
{
    // The sub is the note an octave down, folded down by octaves until it lies below 55.01 Hz,
    // and no lower than 28 Hz.
    const struct
    {
        float noteHz, subHz;
    } notes[]{ { 41.2f, 28.0f }, { 65.41f, 32.7f }, { 82.41f, 41.2f }, { 110.0f, 55.0f }, { 146.83f, 36.71f } };
    for (const auto tracking : { PitchTracking::classic, PitchTracking::precise })
        for (const auto& note : notes)
        {
            SCOPED_TRACE (std::string (tracking == PitchTracking::precise ? "precise " : "classic ") +
                          std::to_string (note.noteHz) + " Hz");
            ImpactEngine engine;
            engine.prepare (sampleRate);
            ChannelBuffer buffer (2, 48000);
            fillNote (buffer, note.noteHz, 0.5f);
            run (engine, buffer, settingsWith (tracking));

            const auto reading = engine.getSubReading();
            EXPECT_TRUE (reading.following);
            EXPECT_TRUE (reading.pitchHeld);
            EXPECT_NEAR (reading.subFrequencyHz, note.subHz, 0.01f * note.subHz);
            // The followed pitch is the note's, or (the precise tracker folds a high note by
            // itself) an octave below it.
            const float octavesBelow = std::log2 (note.noteHz / reading.followedPitchHz);
            EXPECT_NEAR (octavesBelow, std::round (octavesBelow), 0.015f) << reading.followedPitchHz;
            EXPECT_GE (octavesBelow, -0.015f);
            EXPECT_LE (octavesBelow, tracking == PitchTracking::precise ? 1.015f : 0.015f);
        }
}

TEST (SubReading, SilenceLetsGoOfThePitch)
{
    // Both trackers let go once they have found no period for about 1.6 s.
    for (const auto tracking : { PitchTracking::classic, PitchTracking::precise })
    {
        SCOPED_TRACE (tracking == PitchTracking::precise ? "precise" : "classic");
        ImpactEngine engine;
        engine.prepare (sampleRate);
        ChannelBuffer buffer (2, 48000);
        fillNote (buffer, 82.41f, 0.5f);
        run (engine, buffer, settingsWith (tracking));
        ASSERT_TRUE (engine.getSubReading().pitchHeld);

        ChannelBuffer shortSilence (2, 24000);
        run (engine, shortSilence, settingsWith (tracking));
        EXPECT_TRUE (engine.getSubReading().pitchHeld) << "half a second on";
        ChannelBuffer longSilence (2, 72000);
        run (engine, longSilence, settingsWith (tracking));
        EXPECT_FALSE (engine.getSubReading().pitchHeld) << "two seconds on";
        EXPECT_TRUE (engine.getSubReading().following);
    }
}

TEST (SubReading, WithoutFollowingTheSubStaysAtItsFixedFrequency)
{
    for (const auto tracking : { PitchTracking::classic, PitchTracking::precise })
    {
        ImpactEngine engine;
        engine.prepare (sampleRate);
        ChannelBuffer buffer (2, 48000);
        fillNote (buffer, 82.41f, 0.5f);
        run (engine, buffer, settingsWith (tracking, false));
        const auto reading = engine.getSubReading();
        EXPECT_FALSE (reading.following);
        EXPECT_FALSE (reading.pitchHeld);
        EXPECT_NEAR (reading.subFrequencyHz, 55.0f, 0.01f);
    }
}
