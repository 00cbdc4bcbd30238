// The precise tracker on its own, fed with synthetic signals as the engine feeds it.

#include "engine/PreciseTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr double twoPi = 6.283185307179586;

double centsBetween (double a, double b)
{
    return std::abs (1200.0 * std::log2 (a / b));
}

/** A tracker fed with the input, as the engine runs it. */
struct TrackerFixture
{
    explicit TrackerFixture (float rate = sampleRate)
        : constants (PreciseTracker::makeBlockConstants (rate, true))
    {
    }

    std::unique_ptr<PreciseTracker::Analysis> analysis = std::make_unique<PreciseTracker::Analysis>();
    PreciseTracker tracker;
    PreciseTracker::BlockConstants constants;
    PreciseTracker::Output last{};
    float largestVoicing = 0.0f;

    void step (float x)
    {
        last = tracker.process (lowkraft::Float4::broadcast (x), constants, *analysis);
        largestVoicing = std::max (largestVoicing, voicing());
    }

    void run (const std::vector<float>& samples)
    {
        for (auto x : samples)
            step (x);
    }

    float rawPitch() const { return tracker.rawPitch.lane (0); }
    float confidence() const { return tracker.confidence.lane (0); }
    float voicing() const { return last.voicing.lane (0); }
    float glidedPitch() const { return last.pitchHz.lane (0); }
    bool holdsAPitch() const { return confidence() >= PreciseTracker::confidenceThreshold; }
    /** The sub the held pitch gives: the frequency that matters, whichever octave the tracker holds. */
    double heldSubHz() const { return PreciseTracker::subFrequency (rawPitch()); }
};

/** Partials of a fundamental: amplitude of the 1st, 2nd, 3rd ... harmonic. */
std::vector<float> tone (double fundamentalHz, double seconds, std::vector<double> partials, double level = 0.5,
                         double rate = sampleRate)
{
    std::vector<float> samples ((size_t) (seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double sum = 0.0;
        for (size_t h = 0; h < partials.size(); ++h)
            sum += partials[h] * std::sin (twoPi * fundamentalHz * (double) (h + 1) * (double) i / rate);
        samples[i] = (float) (level * sum);
    }
    return samples;
}

/** A tone whose fundamental moves (in Hz per sample), phase-continuous, with three partials. */
std::vector<float> movingTone (const std::vector<double>& fundamentalHz, double level = 0.5)
{
    std::vector<float> samples (fundamentalHz.size());
    double phase = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = (float) (level * (0.8 * std::sin (phase) + std::sin (2.0 * phase) + 0.5 * std::sin (3.0 * phase)));
        phase = std::fmod (phase + twoPi * fundamentalHz[i] / sampleRate, 1000.0 * twoPi);
    }
    return samples;
}

/** Samples from the start of `samples` until the sub of the tracker's glided pitch is within 30
    cents of the target's sub for good (the whole length when it never is). */
int samplesUntilInTune (TrackerFixture& fixture, const std::vector<float>& samples, double targetHz)
{
    const double targetSubHz = PreciseTracker::subFrequency ((float) targetHz);
    int inTuneFrom = (int) samples.size();
    for (size_t i = 0; i < samples.size(); ++i)
    {
        fixture.step (samples[i]);
        const bool inTune = centsBetween (PreciseTracker::subFrequency (fixture.glidedPitch()), targetSubHz) <= 30.0;
        if (!inTune)
            inTuneFrom = (int) samples.size();
        else if (inTuneFrom == (int) samples.size())
            inTuneFrom = (int) i;
    }
    return inTuneFrom;
}

std::vector<float> whiteNoise (double seconds, float rms, unsigned seed)
{
    std::mt19937 random (seed);
    const float amplitude = rms * std::sqrt (3.0f);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> samples ((size_t) (seconds * sampleRate));
    for (auto& x : samples)
        x = uniform (random);
    return samples;
}
} // namespace

TEST (PreciseTracker, FindsTheSubOfSinesAndOfNotesWithStrongHarmonics)
{
    struct Case
    {
        double fundamentalHz;
        std::vector<double> partials;
    };
    // Second and third harmonics stronger than the fundamental: the classic follower counts their
    // crossings; the sub must still be the fundamental's.
    const std::vector<Case> cases{ { 41.2, { 1.0 } },           { 55.0, { 1.0 } },
                                   { 98.0, { 1.0 } },           { 196.0, { 1.0 } },
                                   { 41.2, { 0.6, 1.0, 0.9 } }, { 61.7, { 0.5, 1.0, 1.0 } },
                                   { 87.3, { 0.7, 1.0, 0.8 } }, { 146.8, { 1.0, 1.0, 1.0 } } };
    for (const auto& [fundamentalHz, partials] : cases)
    {
        SCOPED_TRACE (testing::Message() << fundamentalHz << " Hz with " << partials.size() << " partials");
        TrackerFixture fixture;
        const auto samples = tone (fundamentalHz, 1.0, partials);
        const size_t settled = (size_t) (0.25f * sampleRate);
        for (size_t i = 0; i < settled; ++i)
            fixture.step (samples[i]);
        ASSERT_TRUE (fixture.holdsAPitch());

        // From here on every estimate must give the same sub: no octave jump on a held note.
        const double expectedSubHz = PreciseTracker::subFrequency ((float) fundamentalHz);
        double worstCents = 0.0;
        for (size_t i = settled; i < samples.size(); ++i)
        {
            fixture.step (samples[i]);
            worstCents = std::max (worstCents, centsBetween (fixture.heldSubHz(), expectedSubHz));
        }
        EXPECT_LT (worstCents, 5.0);
        EXPECT_NEAR (fixture.voicing(), 1.0f, 1.0e-3f);
        EXPECT_LT (centsBetween (PreciseTracker::subFrequency (fixture.glidedPitch()), expectedSubHz), 5.0);
    }
}

TEST (PreciseTracker, ARichNoteIsFoundWithinAFewCentsWhereverItsPeriodFalls)
{
    // Notes whose periods at the decimated rate (3 kHz here) are whole multiples of three samples,
    // where the difference function's every-third-sample terms compare unlike stretches of the
    // wave on either side of the period, and between them: the pitch itself (in whichever octave
    // the tracker holds it), not only its sub, must be within a few cents, or a note played a
    // little sharp just above a fold edge would pass the edge's allowance. (Taken from the d'
    // values, these were 10 to 35 cents off; the longest period, 36 samples, still is taken so.)
    auto centsFromTheNearestOctave = [] (double a, double b)
    {
        const double cents = std::fmod (centsBetween (a, b), 1200.0);
        return std::min (cents, 1200.0 - cents);
    };
    for (const double fundamentalHz :
         { 3000.0 / 36.0, 100.0, 3000.0 / 27.0 * 0.98, 125.0, 3000.0 / 21.0, 163.0, 200.0 })
    {
        SCOPED_TRACE (testing::Message() << fundamentalHz << " Hz");
        TrackerFixture fixture;
        const auto samples = tone (fundamentalHz, 0.8, { 1.0, 0.8, 0.7, 0.6, 0.5, 0.4 }, 0.3);
        double worstCents = 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            fixture.step (samples[i]);
            if (i >= (size_t) (0.2f * sampleRate))
                worstCents = std::max (worstCents, centsFromTheNearestOctave (fixture.rawPitch(), fundamentalHz));
        }
        EXPECT_LT (worstCents, 8.0);
    }
}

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

TEST (PreciseTracker, FollowOffLeavesTheSubUngatedAtTheFallback)
{
    TrackerFixture fixture;
    fixture.constants = PreciseTracker::makeBlockConstants (sampleRate, false);
    fixture.run (tone (82.4, 0.5, { 1.0 }));
    EXPECT_NEAR (fixture.voicing(), 1.0f, 1.0e-3f);
    EXPECT_NEAR (fixture.glidedPitch(), PreciseTracker::fallbackHz, 1.0e-3f);
    EXPECT_TRUE (fixture.holdsAPitch()); // the detector keeps tracking, as the classic one does
}

TEST (PreciseTracker, OctavesOfALineKeepTheSubStill)
{
    // A#1 and A#2 give the sub the same 29.1 Hz: the tracker holds the octave nearest
    // its glided pitch, so the sub does not glide through an octave and fold back.
    EXPECT_EQ (PreciseTracker::nearestEquivalentPitch (116.5f, 58.3f), 58.25f);
    EXPECT_EQ (PreciseTracker::nearestEquivalentPitch (58.25f, 116.5f), 116.5f);
    // E1 (sub 28) and E2 (sub 41.2) differ: no exchange.
    EXPECT_EQ (PreciseTracker::nearestEquivalentPitch (82.4f, 41.2f), 82.4f);
    EXPECT_EQ (PreciseTracker::nearestEquivalentPitch (41.2f, 82.4f), 41.2f);
    // The exchange never leaves 25 to 220 Hz: 240 Hz would be nearer 200 Hz than 120 Hz is.
    EXPECT_EQ (PreciseTracker::nearestEquivalentPitch (120.0f, 200.0f), 120.0f);
    // Nor does it go to the edge where the sub's octave changes: an A1 played a little sharp after
    // A2 stays A1 (110.3 Hz, its octave, would flip the sub as it wavers about 110.02 Hz).
    EXPECT_EQ (PreciseTracker::nearestEquivalentPitch (55.15f, 110.0f), 55.15f);
}

TEST (PreciseTracker, ReachesANewNotesSubWithin80MsAlsoUnderTheOldOne)
{
    enum class Change
    {
        overlapping, // the old note rings on under the new one, fading over about 300 ms
        legato,      // the old note stops as the new one starts
        slide        // one tone bends to the new pitch within 10 ms, at the same level
    };
    struct Case
    {
        double fromHz, toHz;
        Change change;
    };
    const std::vector<Case> cases{
        { 61.7, 82.4, Change::overlapping },
        { 98.0, 65.4, Change::overlapping },
        { 146.8, 55.0, Change::overlapping },
        { 82.4, 98.0, Change::overlapping }, // G2 over a ringing E2, as fretless lines play it
        { 61.7, 82.4, Change::legato },
        { 98.0, 65.4, Change::legato },
        { 82.4, 98.0, Change::slide },
        { 73.4, 61.7, Change::slide },
        // The octave above repeats at the old note's period too: no onset shows it.
        { 55.0, 110.0, Change::legato },
        { 41.2, 82.4, Change::legato },
    };
    const char* names[]{ "overlapping", "legato", "slide" };
    for (const auto& [fromHz, toHz, change] : cases)
    {
        SCOPED_TRACE (testing::Message() << fromHz << " to " << toHz << " Hz, " << names[(int) change]);
        const size_t before = (size_t) (0.5f * sampleRate), after = (size_t) (0.4f * sampleRate);
        std::vector<float> line;
        if (change == Change::slide)
        {
            std::vector<double> pitch (before + after, toHz);
            const size_t bend = (size_t) (0.01f * sampleRate);
            for (size_t i = 0; i < before + bend; ++i)
                pitch[i] = i < before ? fromHz : fromHz + (toHz - fromHz) * (double) (i - before) / (double) bend;
            line = movingTone (pitch);
        }
        else
        {
            line = tone (fromHz, 0.9, { 0.8, 1.0, 0.5 });
            const auto next = tone (toHz, 0.4, { 0.8, 1.0, 0.5 });
            for (size_t i = 0; i < after; ++i)
            {
                const double oldLevel = change == Change::legato ? 0.0 : std::exp (-(double) i / (0.1 * sampleRate));
                line[before + i] = (float) (oldLevel * line[before + i]) + next[i];
            }
        }

        TrackerFixture fixture;
        fixture.run ({ line.begin(), line.begin() + (long) before });
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)), 10.0);
        const int samples = samplesUntilInTune (fixture, { line.begin() + (long) before, line.end() }, toHz);
        EXPECT_LT (samples, (int) (0.06f * sampleRate));
    }
}

TEST (PreciseTracker, FindsTheSubAndFollowsANewNoteAtEveryRate)
{
    for (const float rate : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        TrackerFixture fixture (rate);
        fixture.run (tone (73.4, 0.4, { 0.6, 1.0, 0.8 }, 0.5, rate));
        EXPECT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency (73.4f)), 5.0);
        const auto next = tone (98.0, 0.3, { 0.6, 1.0, 0.8 }, 0.5, rate);
        EXPECT_LT (samplesUntilInTune (fixture, next, 98.0), (int) (0.06f * rate));
        EXPECT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency (98.0f)), 5.0);
    }
}

TEST (PreciseTracker, NearAFoldEdgeANoteKeepsItsOctave)
{
    struct Case
    {
        float pitchHz, heldHz, expectedHz;
    };
    // The edges are 110.02 and 220.04 Hz; 35 cents span 107.8 to 112.3 Hz and 215.6 to 224.5 Hz.
    const std::vector<Case> cases{
        { 110.8f, 0.0f, 110.0f },    // a new A2 played 12 cents sharp: A2's sub
        { 112.2f, 0.0f, 110.0f },    // still within 35 cents
        { 112.4f, 0.0f, 112.4f },    // beyond them the pitch decides
        { 111.5f, 109.0f, 110.0f },  // a note below the edge bends up and stays below
        { 109.0f, 112.5f, 110.02f }, // a note above the edge bends down and stays above
        { 107.7f, 112.5f, 107.7f },  // out of the zone the pitch decides again
        { 221.0f, 0.0f, 220.0f },    // an A3 played sharp: A3's sub
        { 98.0f, 0.0f, 98.0f },      { 98.0f, 112.5f, 98.0f },
    };
    for (const auto& [pitchHz, heldHz, expectedHz] : cases)
        EXPECT_EQ (PreciseTracker::keepTheFoldOctave (pitchHz, heldHz), expectedHz) << pitchHz << " after " << heldHz;

    // In the signal: an A2 played 12 cents sharp gets a 55 Hz sub, and a note that bends across
    // the edge keeps its octave until it leaves the zone.
    TrackerFixture sharp;
    sharp.run (tone (110.8, 0.5, { 0.8, 1.0, 0.5 }));
    EXPECT_NEAR (sharp.heldSubHz(), 55.0, 0.1);

    // A plucked string is sharp for its first milliseconds: an A2 that starts 62 cents sharp
    // (beyond the zone) and settles at 12 cents sharp is still an A2 with a 55 Hz sub.
    std::vector<double> pluck ((size_t) (0.5f * sampleRate), 110.8);
    for (size_t i = 0; i < pluck.size(); ++i)
        pluck[i] += (114.0 - 110.8) * std::exp (-(double) i / (0.02 * sampleRate));
    TrackerFixture plucked;
    plucked.run (movingTone (pluck));
    EXPECT_NEAR (plucked.heldSubHz(), 55.0, 0.1);

    // A sharp A2 is held as 110 Hz; its periods, found at 110.8 Hz, confirm it and so are not
    // checked for their fundamental each time (a picked A2's weak fundamental over the ringing
    // note before it would end the hold again and again), only now and then.
    int longestRunUnchecked = 0;
    for (auto x : tone (110.8, 0.5, { 0.8, 1.0, 0.5 }))
    {
        sharp.step (x);
        longestRunUnchecked = std::max (longestRunUnchecked, sharp.analysis->channels[0].sinceShareCheck);
    }
    EXPECT_NEAR (sharp.heldSubHz(), 55.0, 0.1);
    EXPECT_EQ (longestRunUnchecked, PreciseTracker::estimatesPerShareCheck - 1);

    for (const auto& [fromHz, toHz] : { std::pair{ 106.0, 112.0 }, std::pair{ 114.0, 108.5 } })
    {
        SCOPED_TRACE (testing::Message() << "bend from " << fromHz << " to " << toHz << " Hz");
        std::vector<double> pitch ((size_t) (1.0f * sampleRate));
        for (size_t i = 0; i < pitch.size(); ++i)
            pitch[i] =
                i < pitch.size() / 3
                    ? fromHz
                    : fromHz + (toHz - fromHz) * std::min (1.0, (double) (i - pitch.size() / 3) / (0.5 * sampleRate));
        TrackerFixture fixture;
        const auto line = movingTone (pitch);
        fixture.run ({ line.begin(), line.begin() + (long) pitch.size() / 3 });
        const bool startedBelow = fixture.heldSubHz() > 50.0;
        EXPECT_EQ (startedBelow, fromHz < 110.0);
        for (size_t i = pitch.size() / 3; i < line.size(); ++i)
        {
            fixture.step (line[i]);
            ASSERT_EQ (fixture.heldSubHz() > 50.0, startedBelow) << "at " << pitch[i] << " Hz";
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

TEST (PreciseTracker, AWeakFundamentalKeepsItsSubWhileTheNoteBeforeIsCombedOut)
{
    // A picked note a few semitones below a ringing one: the comb that takes out the old note
    // weakens the new note's fundamental and raises its harmonics, so the fundamental's share is
    // judged as the comb left it, not against the harmonics it raised.
    constexpr double oldHz = 130.8, newHz = 110.0, changeSeconds = 0.3;
    std::vector<float> line ((size_t) (0.9f * sampleRate));
    for (size_t i = 0; i < line.size(); ++i)
    {
        const double t = (double) i / sampleRate, a = twoPi * newHz * (t - changeSeconds);
        double x = 0.8 * std::sin (twoPi * oldHz * t) * std::exp (-std::max (0.0, t - changeSeconds) / 0.2);
        if (t >= changeSeconds)
            x += 0.2 * std::sin (a) + std::sin (2.0 * a) + 0.6 * std::sin (3.0 * a);
        line[i] = (float) (0.4 * x);
    }
    TrackerFixture fixture;
    for (size_t i = 0; i < line.size(); ++i)
    {
        fixture.step (line[i]);
        if (i >= (size_t) ((changeSeconds + 0.08) * sampleRate))
        {
            ASSERT_GT (fixture.voicing(), 0.99f) << "at " << (double) i / sampleRate << " s";
            ASSERT_NEAR (fixture.heldSubHz(), 55.0, 0.5) << "at " << (double) i / sampleRate << " s";
        }
    }
}

TEST (PreciseTracker, AWeakFundamentalUnderAnInharmonicThumpGivesTheNotesSub)
{
    // An acoustic bass's low note: a weak fundamental with strong harmonics, and for its first
    // few hundred milliseconds a louder body resonance between the sub's octaves, which repeats
    // at its own period. The tracker must hold no pitch but the note's.
    struct Case
    {
        double noteHz, thumpHz;
    };
    for (const auto& [noteHz, thumpHz] : { Case{ 65.41, 50.0 }, Case{ 73.42, 51.0 }, Case{ 61.74, 47.0 } })
    {
        SCOPED_TRACE (testing::Message() << noteHz << " Hz under a thump at " << thumpHz << " Hz");
        auto note = tone (noteHz, 0.6, { 0.15, 0.5, 0.4, 0.3 }, 0.4);
        for (size_t i = 0; i < note.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            note[i] += (float) (0.5 * std::exp (-t / 0.12) * std::sin (twoPi * thumpHz * t));
        }
        const double noteSubHz = PreciseTracker::subFrequency ((float) noteHz);
        TrackerFixture fixture;
        int wrongSamples = 0;
        for (auto x : note)
        {
            fixture.step (x);
            if (fixture.holdsAPitch() && centsBetween (fixture.heldSubHz(), noteSubHz) > 30.0)
                ++wrongSamples;
        }
        EXPECT_EQ (wrongSamples, 0);
        EXPECT_TRUE (fixture.holdsAPitch());
        EXPECT_LT (centsBetween (fixture.heldSubHz(), noteSubHz), 10.0);
    }
}

TEST (PreciseTracker, ANewNoteThatStartsInItsBodysThumpGetsItsSubSoon)
{
    // An acoustic bass's next note, played legato: for its first 100 ms or so a louder body
    // resonance rings with it, below its fundamental, so that its own period fits the window only
    // roughly (d' between 0.2 and 0.3) until the thump fades. After a note change that will do.
    // A louder thump, as loud as the note, leaves no such dip even: while the old note is combed
    // out, what is analysed is high-passed too.
    struct Case
    {
        double fromHz, toHz, thumpHz, thumpLevel;
    };
    for (const auto& [fromHz, toHz, thumpHz, thumpLevel] :
         { Case{ 55.0, 82.4, 62.0, 0.8 }, Case{ 110.0, 82.4, 66.0, 0.8 }, Case{ 65.4, 98.0, 71.0, 0.8 },
           Case{ 55.0, 82.4, 62.0, 1.2 }, Case{ 110.0, 82.4, 66.0, 1.2 }, Case{ 82.4, 61.7, 60.0, 1.2 } })
    {
        SCOPED_TRACE (testing::Message() << fromHz << " to " << toHz << " Hz, thump at " << thumpHz << " Hz, level "
                                         << thumpLevel);
        auto line = tone (fromHz, 0.5, { 0.8, 1.0, 0.5 });
        auto next = tone (toHz, 0.4, { 0.15, 0.5, 0.4, 0.3, 0.2 }, 0.4);
        for (size_t i = 0; i < next.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            next[i] += (float) (thumpLevel * std::exp (-t / 0.12) * std::sin (twoPi * thumpHz * t));
        }
        TrackerFixture fixture;
        fixture.run (line);
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)), 10.0);
        const int samples = samplesUntilInTune (fixture, next, toHz);
        EXPECT_LT (samples, (int) (0.08f * sampleRate));
    }
}

TEST (PreciseTracker, AnOctaveDownWhoseAttackThumpsGetsItsSubSoon)
{
    // An A1 after an A2, legato, with little at its odd harmonics and a thump below it in its attack.
    // Combing the A2 out takes the A1's even harmonics with it, and the comb is soon lifted. The
    // thump rings on and would keep the A1's own period from fitting for a while: what is analysed
    // stays high-passed until that period is found.
    struct Case
    {
        double thumpRatio, thumpSeconds;
    };
    for (const auto& [thumpRatio, thumpSeconds] : { Case{ 0.7, 0.04 }, Case{ 0.75, 0.04 }, Case{ 0.75, 0.06 } })
    {
        const double fromHz = 110.0, toHz = 55.0, thumpHz = thumpRatio * toHz;
        SCOPED_TRACE (testing::Message() << "thump at " << thumpHz << " Hz, fading over " << thumpSeconds << " s");
        auto next = tone (toHz, 0.4, { 0.3, 0.8, 0.2, 0.5 }, 0.4);
        for (size_t i = 0; i < next.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            next[i] += (float) (0.3 * std::exp (-t / thumpSeconds) * std::sin (twoPi * thumpHz * t));
        }
        TrackerFixture fixture;
        fixture.run (tone (fromHz, 0.5, { 0.8, 1.0, 0.5 }));
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)), 10.0);
        const int samples = samplesUntilInTune (fixture, next, toHz);
        EXPECT_LT (samples, (int) (0.08f * sampleRate));
    }
}

TEST (PreciseTracker, AnOctaveUpWhoseAttackRingsWithAPartialOfItsOwnKeepsItsSub)
{
    // An acoustic bass's C3 after its C2: the new note repeats at the old one's period too, but the
    // body partial that rings in its attack (near 100 Hz, in no harmonic series) does not, so the
    // old note is combed out, and the new one with it. Left alone the partial is taken for a pitch
    // (the sub an octave off its 32.7 Hz) until it fades; C3's sub is C2's. The partial is quieter
    // than the note here: one that outweighs it leaves the band repeating too roughly to tell.
    struct Case
    {
        double fromHz, partialHz;
    };
    for (const auto& [fromHz, partialHz] : { Case{ 65.4, 103.0 }, Case{ 73.4, 96.0 }, Case{ 55.0, 88.0 } })
    {
        const double toHz = 2.0 * fromHz;
        SCOPED_TRACE (testing::Message() << fromHz << " to " << toHz << " Hz, partial at " << partialHz << " Hz");
        auto next = tone (toHz, 0.4, { 1.0, 0.6, 0.3 }, 0.4);
        for (size_t i = 0; i < next.size(); ++i)
        {
            const double t = (double) i / sampleRate;
            next[i] += (float) (0.3 * std::exp (-t / 0.08) * std::sin (twoPi * partialHz * t));
        }
        TrackerFixture fixture;
        fixture.run (tone (fromHz, 0.5, { 0.8, 1.0, 0.5 }));
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)), 10.0);
        const int samples = samplesUntilInTune (fixture, next, toHz);
        EXPECT_LT (samples, (int) (0.08f * sampleRate));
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

TEST (PreciseTracker, ANewNoteThatStartsSharpIsTakenForNoOtherOne)
{
    // A picked note starts sharp and settles within a few tens of milliseconds. Found while it still
    // settles, its period fits the newest samples less and less; e over the first few samples alone
    // would take that for yet another note, comb the new note out and lose it for a while.
    struct Case
    {
        double fromHz, toHz, sharpCents, settlingSeconds;
    };
    for (const auto& [fromHz, toHz, sharpCents, settlingSeconds] :
         { Case{ 61.7, 82.4, 70.0, 0.01 }, Case{ 61.7, 82.4, 70.0, 0.025 } })
    {
        SCOPED_TRACE (testing::Message() << fromHz << " to " << toHz << " Hz, " << sharpCents
                                         << " cents sharp, settling over " << settlingSeconds << " s");
        const size_t before = (size_t) (0.5 * sampleRate), after = (size_t) (0.4 * sampleRate);
        const auto line = tone (fromHz, 1.0, { 0.8, 1.0, 0.5 });
        const std::vector<double> partials{ 0.3, 0.6, 0.6, 0.5, 0.4, 0.3 };
        std::vector<float> next (after);
        double phase = 0.0;
        for (size_t i = 0; i < after; ++i)
        {
            const double t = (double) i / sampleRate;
            double sum = 0.0;
            for (size_t h = 0; h < partials.size(); ++h)
                sum += partials[h] * std::sin ((double) (h + 1) * phase);
            phase += twoPi * toHz * std::exp2 (sharpCents * std::exp (-t / settlingSeconds) / 1200.0) / sampleRate;
            // The old note rings on under the new one, fading over 150 ms.
            next[i] = (float) (0.4 * std::exp (-t / 0.5) * sum + std::exp (-t / 0.15) * line[before + i]);
        }
        TrackerFixture fixture;
        fixture.run ({ line.begin(), line.begin() + (long) before });
        ASSERT_LT (centsBetween (fixture.heldSubHz(), PreciseTracker::subFrequency ((float) fromHz)), 10.0);
        const int samples = samplesUntilInTune (fixture, next, toHz);
        EXPECT_LT (samples, (int) (0.08f * sampleRate));
    }
}

TEST (PreciseTracker, FundamentalShareCountsTwoPeriodsOfTheNewestSamplesOnly)
{
    // Past the two periods (never a whole number of four samples here) the history holds a
    // loud value that must not count. The share is checked against its definition in double.
    struct Case
    {
        double periodSamples, fundamental, second, offset, expectedShare;
    };
    const Case cases[]{
        { 37.3, 1.0, 0.0, 0.0, 1.0 },  { 37.3, 0.0, 1.0, 0.0, 0.0 },  { 61.7, 1.0, 1.0, 0.0, 0.5 },
        { 61.7, 1.0, 0.0, 30.0, 1.0 }, { 13.6, 0.5, 1.0, -0.2, 0.2 }, { 118.9, 1.0, 0.0, 0.1, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.periodSamples);
        auto channel = std::make_unique<PreciseTracker::ChannelAnalysis>();
        const int length = std::min (PreciseTracker::historyLength, (int) (2.0 * c.periodSamples + 0.5));
        std::vector<double> x ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const double phase = twoPi * i / c.periodSamples + 0.4;
            x[(size_t) i] = c.offset + c.fundamental * std::cos (phase) + c.second * std::sin (2.0 * phase);
        }
        std::fill (channel->plain.begin(), channel->plain.end(), 1000.0f);
        channel->newest = 0;
        for (int i = 0; i < length; ++i)
            channel->plain[(size_t) i] = (float) x[(size_t) i];

        double mean = 0.0;
        for (auto v : x)
            mean += v / length;
        double sumCos = 0.0, sumSin = 0.0, power = 0.0;
        for (int i = 0; i < length; ++i)
        {
            sumCos += (x[(size_t) i] - mean) * std::cos (twoPi * i / c.periodSamples);
            sumSin += (x[(size_t) i] - mean) * std::sin (twoPi * i / c.periodSamples);
            power += (x[(size_t) i] - mean) * (x[(size_t) i] - mean);
        }
        const double share = 2.0 * (sumCos * sumCos + sumSin * sumSin) / (length * power);

        PreciseTracker::BlockConstants unweighted; // the samples as they are, without the low band's weighting
        unweighted.shareLowPass = 1.0f;
        const float found = PreciseTracker::fundamentalShare (*channel, unweighted, (float) c.periodSamples);
        EXPECT_NEAR (found, share, 1.0e-4);
        EXPECT_NEAR (found, c.expectedShare, 0.05);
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

namespace
{
/** The voicing of every sample of a run. */
std::vector<float> voicingsOver (TrackerFixture& fixture, const std::vector<float>& samples)
{
    std::vector<float> voicings;
    voicings.reserve (samples.size());
    for (auto x : samples)
    {
        fixture.step (x);
        voicings.push_back (fixture.voicing());
    }
    return voicings;
}

float largestStep (const std::vector<float>& values)
{
    float largest = 0.0f;
    for (size_t i = 1; i < values.size(); ++i)
        largest = std::max (largest, std::abs (values[i] - values[i - 1]));
    return largest;
}
} // namespace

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
