// The precise tracker's sub gate: silence and noise give no sub, a held pitch, following off, a new
// note's start silencing the old note's sub, a note's own pitch moving.

#include "PreciseTrackerTestSupport.h"

using namespace preciseTrackerTests;

TEST (PreciseTracker, SilenceAndNoiseGiveNoPitchAndNoVoicing)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
    };
    const std::vector<Case> cases{ { "silence", std::vector<float> ((size_t) (2.0f * sampleRate), 0.0f) },
                                   { "noise at -30 dBFS", whiteNoise (5.0, 0.0316f, 1) },
                                   { "noise at -10 dBFS", whiteNoise (5.0, 0.316f, 2) } };
    for (const auto& [name, samples] : cases)
    {
        SCOPED_TRACE (name);
        TrackerFixture fixture;
        fixture.run (samples);
        EXPECT_EQ (fixture.largestVoicing, 0.0f);
        EXPECT_FALSE (fixture.holdsAPitch());
        EXPECT_EQ (fixture.rawPitch(), PreciseTracker::fallbackHz);
        EXPECT_NEAR (fixture.glidedPitch(), PreciseTracker::fallbackHz, 1.0e-3f);
    }
}

TEST (PreciseTracker, HoldsThePitchAfterANoteThenFallsBackAndCloses)
{
    TrackerFixture fixture;
    fixture.run (tone (73.4, 0.4, { 1.0, 0.5 }));
    ASSERT_TRUE (fixture.holdsAPitch());

    // 1.58 s of hold (confidence from 1 down to 0.03 with 0.45 s), as the classic follower holds.
    fixture.run (std::vector<float> ((size_t) (1.4f * sampleRate), 0.0f));
    EXPECT_TRUE (fixture.holdsAPitch());
    EXPECT_NEAR (fixture.voicing(), 1.0f, 1.0e-3f);
    fixture.run (std::vector<float> ((size_t) (0.5f * sampleRate), 0.0f));
    EXPECT_FALSE (fixture.holdsAPitch());
    EXPECT_LT (fixture.voicing(), 1.0e-3f);
    EXPECT_NEAR (fixture.glidedPitch(), PreciseTracker::fallbackHz, 0.5f);
}

TEST (PreciseTracker, FollowOffLeavesTheSubUngatedAtTheFallback)
{
    TrackerFixture fixture;
    fixture.constants = PreciseTracker::makeBlockConstants (sampleRate, false);
    fixture.run (tone (82.4, 0.5, { 1.0 }));
    EXPECT_NEAR (fixture.voicing(), 1.0f, 1.0e-3f);
    EXPECT_NEAR (fixture.glidedPitch(), PreciseTracker::fallbackHz, 1.0e-3f);
    EXPECT_TRUE (fixture.holdsAPitch()); // the detector keeps tracking, as the classic one does
}

TEST (PreciseTracker, ANewNoteSilencesTheOldNotesSubUntilItsOwnPeriodIsFound)
{
    struct Case
    {
        double fromHz, toHz;
        std::vector<double> partials;
    };
    // Note changes the onset check sees at once: the old note stops, the new one starts.
    const std::vector<Case> cases{ { 82.4, 61.7, { 1.0, 0.6, 0.3 } }, { 55.0, 77.8, { 0.8, 1.0, 0.5 } } };
    for (const auto& [fromHz, toHz, partials] : cases)
    {
        SCOPED_TRACE (testing::Message() << fromHz << " Hz to " << toHz << " Hz");
        TrackerFixture fixture;
        fixture.run (tone (fromHz, 0.5, partials));
        ASSERT_TRUE (fixture.holdsAPitch());
        ASSERT_NEAR (fixture.voicing(), 1.0f, 1.0e-3f);

        const auto next = tone (toHz, 0.3, partials);
        const double oldSubHz = PreciseTracker::subFrequency ((float) fromHz);
        const double newSubHz = PreciseTracker::subFrequency ((float) toHz);
        std::vector<float> voicings;
        std::vector<double> subs;
        int silentFrom = -1, backFrom = -1;
        for (size_t i = 0; i < next.size(); ++i)
        {
            fixture.step (next[i]);
            voicings.push_back (fixture.voicing());
            const double subHz = PreciseTracker::subFrequency (fixture.glidedPitch());
            subs.push_back (subHz);
            if (silentFrom < 0 && fixture.voicing() < 0.05f)
                silentFrom = (int) i;
            if (silentFrom >= 0 && backFrom < 0 && fixture.voicing() > 0.5f)
                backFrom = (int) i;
            // The old note's sub is never heard at more than a trace once the new note has been
            // heard for 10 ms.
            if (i > (size_t) (0.03f * sampleRate) && centsBetween (subHz, oldSubHz) < 50.0)
            {
                ASSERT_LT (fixture.voicing(), 0.05f) << "sample " << i;
            }
        }
        ASSERT_GE (silentFrom, 0);
        EXPECT_LT (silentFrom, (int) (0.01f * sampleRate));
        ASSERT_GE (backFrom, 0);
        EXPECT_LT (backFrom, (int) (0.08f * sampleRate));
        // It comes back at the new note's sub and stays there at full level.
        for (size_t i = (size_t) backFrom; i < next.size(); ++i)
            ASSERT_LT (centsBetween (subs[i], newSubHz), 30.0) << "sample " << i;
        EXPECT_NEAR (voicings.back(), 1.0f, 1.0e-3f);
        // No click: the fades take several samples, out and in.
        EXPECT_LT (largestStep (voicings), 0.02f);
    }
}

TEST (PreciseTracker, VibratoAndSlidesWithinANoteKeepItsSub)
{
    // A note whose own pitch moves (vibrato, a slow slide within a semitone) is no new note: its
    // sub keeps its level throughout.
    auto vibrato = [] (double hz, double cents, double rateHz)
    {
        std::vector<double> pitch ((size_t) sampleRate);
        for (size_t i = 0; i < pitch.size(); ++i)
            pitch[i] = hz * std::exp2 (cents / 1200.0 * std::sin (twoPi * rateHz * (double) i / sampleRate));
        return movingTone (pitch);
    };
    auto slide = [] (double fromHz, double cents)
    {
        std::vector<double> pitch ((size_t) sampleRate);
        for (size_t i = 0; i < pitch.size(); ++i)
            pitch[i] = fromHz * std::exp2 (cents / 1200.0 * std::min (1.0, (double) i / (0.6 * sampleRate)));
        return movingTone (pitch);
    };
    struct Case
    {
        const char* name;
        std::vector<float> samples;
    };
    const std::vector<Case> cases{ { "G2 with 30 cents of vibrato at 5 Hz", vibrato (98.0, 30.0, 5.0) },
                                   { "E1 with 20 cents of vibrato at 6 Hz", vibrato (41.2, 20.0, 6.0) },
                                   { "C2 sliding up 80 cents", slide (65.4, 80.0) } };
    for (const auto& [name, samples] : cases)
    {
        SCOPED_TRACE (name);
        TrackerFixture fixture;
        const auto voicings = voicingsOver (fixture, samples);
        const size_t settled = (size_t) (0.2f * sampleRate);
        float lowest = 1.0f;
        for (size_t i = settled; i < voicings.size(); ++i)
            lowest = std::min (lowest, voicings[i]);
        EXPECT_GT (lowest, 0.99f);
    }
}

TEST (PreciseTracker, TheSameNoteStruckAgainGetsItsSubBackOnceItRepeats)
{
    // Its onset silences the sub like any new note's; its period found again, or the comb's lift
    // (little left once combed), brings it back at the held pitch as soon as the new attack
    // repeats, well before the 90 ms after which the held pitch comes back anyway.
    for (const double hz : { 41.2, 55.0, 73.4, 98.0, 146.8 })
    {
        SCOPED_TRACE (testing::Message() << hz << " Hz");
        TrackerFixture fixture;
        fixture.run (tone (hz, 0.5, { 0.8, 1.0, 0.5 }, 0.15));
        ASSERT_TRUE (fixture.holdsAPitch());
        const auto voicings = voicingsOver (fixture, tone (hz, 0.5, { 0.8, 1.0, 0.5 }, 0.5));
        size_t lastQuiet = 0;
        for (size_t i = 0; i < voicings.size(); ++i)
            if (voicings[i] < 0.99f)
                lastQuiet = i;
        EXPECT_LT (lastQuiet, (size_t) (0.06f * sampleRate));
        EXPECT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) hz)), 10.0);
    }
}

TEST (PreciseTracker, AnOctaveJumpThatKeepsTheSubsPitchKeepsItSounding)
{
    // A line that jumps by an octave gives the sub the same pitch on both notes: once the new note
    // is heard to repeat at twice or half the old period, the sub comes back at the held pitch
    // without waiting for the new period to be accepted.
    struct Case
    {
        double fromHz, toHz;
    };
    for (const auto& [fromHz, toHz] :
         std::vector<Case>{ { 130.8, 65.4 }, { 164.8, 82.4 }, { 65.4, 130.8 }, { 82.4, 164.8 } })
    {
        SCOPED_TRACE (testing::Message() << fromHz << " Hz to " << toHz << " Hz");
        ASSERT_NEAR (PreciseTracker::subFrequency ((float) fromHz), PreciseTracker::subFrequency ((float) toHz), 0.1f);
        TrackerFixture fixture;
        fixture.run (tone (fromHz, 0.5, { 1.0, 0.6, 0.3 }));
        ASSERT_TRUE (fixture.holdsAPitch());
        const auto voicings = voicingsOver (fixture, tone (toHz, 0.3, { 1.0, 0.6, 0.3 }));
        int quiet = 0;
        for (const float voicing : voicings)
            quiet += voicing < 0.5f ? 1 : 0;
        // Waiting for the new period to be accepted takes 30 to 55 ms here.
        EXPECT_LT (quiet, (int) (0.028f * sampleRate));
        EXPECT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) toHz)), 10.0);
    }
}

TEST (PreciseTracker, WhatFollowsANoteWithoutRepeatingItNeverBringsItsSubBack)
{
    // After a note, something of its level that is not the note again and has no period of its
    // own (noise here, as an attack that is slow to repeat is at first): the held note's sub stays
    // silent, past the 90 ms after which a note struck again gets it back.
    for (const double hz : { 55.0, 98.0 })
    {
        SCOPED_TRACE (testing::Message() << hz << " Hz");
        TrackerFixture fixture;
        fixture.run (tone (hz, 0.5, { 1.0, 0.6, 0.3 }));
        ASSERT_TRUE (fixture.holdsAPitch());
        const auto voicings = voicingsOver (fixture, whiteNoise (0.25, 0.3f, 7));
        float loudest = 0.0f;
        for (size_t i = (size_t) (0.02f * sampleRate); i < voicings.size(); ++i)
            loudest = std::max (loudest, voicings[i]);
        EXPECT_LT (loudest, 0.05f);
    }
}
