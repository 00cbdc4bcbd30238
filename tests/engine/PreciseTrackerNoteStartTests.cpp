// The precise tracker's note-start detector: a new note under the old one (combed out and
// high-passed), an octave up or down, a note that starts sharp.

#include "PreciseTrackerTestSupport.h"

using namespace preciseTrackerTests;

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
