// The precise tracker's note logic: note changes, chords, held notes whose harmonics stand out or
// whose fundamental is weak, a note that soon stops fitting its period.

#include "PreciseTrackerTestSupport.h"

using namespace preciseTrackerTests;

TEST (PreciseTracker, FollowsANoteChangeWithinAFewPeriods)
{
    TrackerFixture fixture;
    fixture.run (tone (55.0, 0.5, { 0.8, 1.0, 0.5 }));
    ASSERT_LT (centsBetween (fixture.heldSubHz(), 28.0), 5.0); // 55 Hz: 27.5 Hz, kept at 28

    // E2: the sub moves to 41.2 Hz once the new period fills the analysis window.
    const auto next = tone (82.4, 0.5, { 0.8, 1.0, 0.5 });
    int samplesToFollow = -1;
    for (size_t i = 0; i < next.size(); ++i)
    {
        fixture.step (next[i]);
        if (samplesToFollow < 0 && centsBetween (fixture.heldSubHz(), 41.2) < 10.0)
            samplesToFollow = (int) i;
        if (samplesToFollow >= 0)
        {
            ASSERT_LT (centsBetween (fixture.heldSubHz(), 41.2), 10.0) << "sample " << i; // and stays there
        }
    }
    ASSERT_GE (samplesToFollow, 0);
    EXPECT_LT (samplesToFollow, (int) (0.065f * sampleRate));
}

TEST (PreciseTracker, TwoNoteChordsFollowOneNoteOrNone)
{
    struct Case
    {
        double lowerHz, upperHz;
        bool mustHold; // the common period is the lower note's own
    };
    // Fifths, a fourth and an octave; fifths and fourths repeat at a common period whose
    // fundamental is not there, so they may hold nothing, while an octave repeats at its lower
    // note's period and must hold it throughout. (Thirds of pure sines beat into a tone between
    // the two notes, which the tracker takes for a pitch: not covered here.)
    for (const auto [lowerHz, upperHz, mustHold] : { Case{ 98.0, 146.8, false }, Case{ 82.4, 110.0, false },
                                                     Case{ 55.0, 110.0, true }, Case{ 110.0, 164.8, false } })
    {
        SCOPED_TRACE (testing::Message() << lowerHz << " + " << upperHz << " Hz");
        auto chord = tone (lowerHz, 1.0, { 1.0, 0.4 }, 0.3);
        const auto upper = tone (upperHz, 1.0, { 1.0, 0.4 }, 0.3);
        for (size_t i = 0; i < chord.size(); ++i)
            chord[i] += upper[i];

        TrackerFixture fixture;
        const double lowerSubHz = PreciseTracker::subFrequency ((float) lowerHz);
        const double upperSubHz = PreciseTracker::subFrequency ((float) upperHz);
        size_t heldInSecondHalf = 0;
        for (size_t i = 0; i < chord.size(); ++i)
        {
            fixture.step (chord[i]);
            if (fixture.holdsAPitch())
            {
                ASSERT_TRUE (centsBetween (fixture.heldSubHz(), lowerSubHz) < 10.0 ||
                             centsBetween (fixture.heldSubHz(), upperSubHz) < 10.0)
                    << "held " << fixture.rawPitch() << " Hz";
                heldInSecondHalf += i >= chord.size() / 2 ? 1 : 0;
            }
        }
        if (mustHold)
        {
            EXPECT_EQ (heldInSecondHalf, chord.size() - chord.size() / 2) << "the tracker did not hold the octave";
        }
    }
}

TEST (PreciseTracker, APickedNoteWithAWeakFundamentalGetsItsSub)
{
    // Picked G2 and A2: the second harmonic twelve times the fundamental, which carries only
    // 1 to 4 % of the band's power; a chord's common period (below 80 Hz) still needs more.
    for (const double noteHz : { 98.0, 110.0 })
    {
        SCOPED_TRACE (testing::Message() << noteHz << " Hz");
        TrackerFixture fixture;
        fixture.run (tone (noteHz, 0.1, { 0.08, 1.0, 0.6 }));
        for (auto x : tone (noteHz, 0.3, { 0.08, 1.0, 0.6 }))
        {
            fixture.step (x);
            ASSERT_GT (fixture.voicing(), 0.99f);
            ASSERT_NEAR (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) noteHz), 0.3);
        }
    }
}

TEST (PreciseTracker, AHeldNoteKeepsItsPitchWhileItsSecondHarmonicStandsOut)
{
    // A picked B1 whose second harmonic grows far louder than the rest as it rings: the window
    // then dips at that harmonic's period first, but the note's own period still fits far better.
    // The note goes on, its sub on B1's pitch; taken for a new note, its pitch would start again
    // from a window that has barely begun.
    constexpr double noteHz = 61.74;
    std::vector<float> note ((size_t) (0.9f * sampleRate));
    for (size_t i = 0; i < note.size(); ++i)
    {
        const double t = (double) i / sampleRate, phase = twoPi * noteHz * t;
        const double grown = 1.0 - std::exp (-std::max (0.0, t - 0.2) / 0.1); // from 0.2 s on
        const double x = 0.6 * std::sin (phase) + (0.5 + 2.5 * grown) * std::sin (2.0 * phase) +
                         0.4 * (1.0 - 0.8 * grown) * std::sin (3.0 * phase);
        note[i] = (float) (0.2 * x);
    }
    TrackerFixture fixture;
    const double noteSubHz = PreciseTracker::subFrequency ((float) noteHz);
    for (size_t i = 0; i < note.size(); ++i)
    {
        fixture.step (note[i]);
        if (i >= (size_t) (0.1f * sampleRate))
        {
            ASSERT_TRUE (fixture.holdsAPitch()) << "at " << (double) i / sampleRate << " s";
            ASSERT_LT (centsBetween (fixture.heldSubHz(), noteSubHz), 10.0)
                << "held " << fixture.rawPitch() << " Hz at " << (double) i / sampleRate << " s";
        }
    }
}

TEST (PreciseTracker, ANoteWhoseFundamentalFadesUnderItsHarmonicsKeepsItsSub)
{
    // A picked string: the fundamental fades to a tenth of the second harmonic within 0.2 s;
    // the note is still there and so is its sub.
    std::vector<float> fading ((size_t) (0.8f * sampleRate));
    for (size_t i = 0; i < fading.size(); ++i)
    {
        const double t = (double) i / sampleRate, phase = twoPi * 98.0 * t;
        const double fundamental = 0.1 + 0.7 * std::exp (-t / 0.05);
        fading[i] =
            (float) (0.4 * (fundamental * std::sin (phase) + std::sin (2.0 * phase) + 0.5 * std::sin (3.0 * phase)));
    }
    TrackerFixture fixture;
    for (size_t i = 0; i < fading.size(); ++i)
    {
        fixture.step (fading[i]);
        if (i >= (size_t) (0.08f * sampleRate))
        {
            ASSERT_GT (fixture.voicing(), 0.99f) << "at " << (double) i / sampleRate << " s";
            ASSERT_NEAR (fixture.heldSubHz(), 49.0, 0.3) << "at " << (double) i / sampleRate << " s";
        }
    }
}

TEST (PreciseTracker, AWeakFundamentalBeatingWithAPartialNearItKeepsItsHold)
{
    // Every so often a held period's fundamental is checked again. Beside a partial a few hertz
    // away (a body resonance that rings on) the fundamental's share over two periods swings with
    // their beat, down to next to nothing for a moment: that moment is no chord, the hold goes on.
    for (const double partialHz : { 62.0, 66.0, 70.0, 74.0, 96.0 })
    {
        SCOPED_TRACE (testing::Message() << "partial at " << partialHz << " Hz");
        auto note = tone (82.4, 2.0, { 0.15, 0.5, 0.4, 0.3, 0.2 }, 0.4);
        for (size_t i = 0; i < note.size(); ++i)
            note[i] += (float) (0.06 * std::sin (twoPi * partialHz * (double) i / sampleRate));
        TrackerFixture fixture;
        const size_t settled = (size_t) (0.2 * sampleRate);
        fixture.run ({ note.begin(), note.begin() + (long) settled });
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency (82.4f)), 10.0);
        float lowestConfidence = 1.0f;
        for (size_t i = settled; i < note.size(); ++i)
        {
            fixture.step (note[i]);
            lowestConfidence = std::min (lowestConfidence, fixture.confidence());
        }
        EXPECT_GE (lowestConfidence, PreciseTracker::confidenceThreshold);
    }
}

TEST (PreciseTracker, AnOctaveUpOverWhatRingsOnOfTheOldNoteGetsItsSub)
{
    // A D3 over a D2 whose fundamental dies away first while its other harmonics ring on. The D2's
    // period fits the two together far better than the D3's own, so it goes on confirming the held
    // pitch, until its fundamental has too little to be a pitch and the hold ends. Then it is no
    // longer tracked either: once what rings on of the D2 has faded enough, the D3's own period gives
    // the sub (the same one). Were the D2's period kept, it would stand in for every dip of the D3's.
    struct Case
    {
        double ringingSeconds, newLevel;
    };
    for (const auto& [ringingSeconds, newLevel] :
         { Case{ 0.2, 0.2 }, Case{ 0.2, 0.4 }, Case{ 0.3, 0.2 }, Case{ 0.3, 0.4 } })
    {
        SCOPED_TRACE (testing::Message() << "the D2 ringing on over " << ringingSeconds << " s, the D3 at level "
                                         << newLevel);
        constexpr double fromHz = 73.42, fundamentalSeconds = 0.05;
        const std::vector<double> partials{ 0.8, 1.0, 0.5, 0.4, 0.3 };
        const size_t before = (size_t) (0.4 * sampleRate), after = (size_t) (1.0 * sampleRate);
        const auto next = tone (2.0 * fromHz, 1.0, { 1.0, 0.4 }, newLevel);
        std::vector<float> line (before + after);
        for (size_t i = 0; i < line.size(); ++i)
        {
            const double t = (double) i / sampleRate, since = i < before ? 0.0 : t - (double) before / sampleRate;
            double sum = 0.0;
            for (size_t h = 0; h < partials.size(); ++h)
                sum += partials[h] * std::exp (-since / (h == 0 ? fundamentalSeconds : ringingSeconds)) *
                       std::sin (twoPi * fromHz * (double) (h + 1) * t);
            line[i] = (float) (0.5 * sum) + (i < before ? 0.0f : next[i - before]);
        }
        TrackerFixture fixture;
        fixture.run ({ line.begin(), line.begin() + (long) before });
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)), 10.0);
        // The last 0.3 s: the sub is there all along, and the D3's.
        const size_t heldFrom = line.size() - (size_t) (0.3 * sampleRate);
        size_t samplesWithoutAPitch = 0;
        double worstCents = 0.0;
        for (size_t i = before; i < line.size(); ++i)
        {
            fixture.step (line[i]);
            if (i < heldFrom)
                continue;
            samplesWithoutAPitch += fixture.holdsAPitch() ? 0 : 1;
            worstCents = std::max (worstCents,
                                   centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)));
        }
        EXPECT_EQ (samplesWithoutAPitch, 0u);
        EXPECT_LT (worstCents, 20.0);
    }
}

TEST (PreciseTracker, ANewNoteWhosePeriodSoonStopsFittingKeepsTheOldNoteCombedOut)
{
    // An A2 under a C#3 that sounds on (struck again a moment before), its attack ringing with a
    // partial at one and a half times its fundamental that fades. Found in its attack at a shallow
    // dip, its period soon fits no longer and the window starts afresh; with the C#3 back in what is
    // analysed, the two notes' common period (no pitch) would be all there is to find.
    for (const double fadeSeconds : { 0.08, 0.2 })
    {
        SCOPED_TRACE (testing::Message() << "the partial fading over " << fadeSeconds << " s");
        const double fromHz = 138.6, toHz = 110.0;
        const size_t before = (size_t) (0.5 * sampleRate), after = (size_t) (0.5 * sampleRate);
        const auto line = tone (fromHz, 1.0, { 0.8, 1.0, 0.5 });
        auto next = tone (toHz, 0.5, { 0.2, 0.6, 0.5, 0.4, 0.3 }, 0.4);
        for (size_t i = 0; i < after; ++i)
        {
            const double t = (double) i / sampleRate;
            next[i] += (float) (0.4 * std::exp (-t / fadeSeconds) * std::sin (twoPi * 1.5 * toHz * t) +
                                0.3 * line[before + i]);
        }
        TrackerFixture fixture;
        fixture.run ({ line.begin(), line.begin() + (long) before });
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)), 10.0);
        // Over the note's second half, the A2's sub throughout.
        const double targetSubHz = PreciseTracker::subFrequency ((float) toHz);
        int outOfTune = 0;
        for (size_t i = 0; i < after; ++i)
        {
            fixture.step (next[i]);
            if (i >= after / 2 &&
                centsBetween (PreciseTracker::subFrequency (fixture.glidedPitch()), targetSubHz) > 30.0)
                ++outOfTune;
        }
        EXPECT_EQ (outOfTune, 0);
    }
}
