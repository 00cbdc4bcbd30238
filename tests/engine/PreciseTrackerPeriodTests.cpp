// The precise tracker's period estimate: the sub of steady notes, how exactly a period is found,
// and the share of a period's power in its fundamental.

#include "PreciseTrackerTestSupport.h"

using namespace preciseTrackerTests;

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
