// The precise tracker's choice of octave for the sub: octave jumps of a line, notes near a fold edge.

#include "PreciseTrackerTestSupport.h"

using namespace preciseTrackerTests;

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

TEST (PreciseTracker, SubOctavesFollowTheSubsFold)
{
    // An octave down, folded below 55.01 Hz at most twice, kept within 28 to 55 Hz.
    struct SubCase
    {
        float pitchHz, subHz;
    };
    for (const auto [pitchHz, subHz] :
         { SubCase{ 82.0f, 41.0f }, SubCase{ 110.0f, 55.0f }, SubCase{ 130.0f, 32.5f }, SubCase{ 220.0f, 55.0f },
           SubCase{ 41.0f, 28.0f }, SubCase{ 111.0f, 28.0f }, SubCase{ 196.0f, 49.0f } })
        EXPECT_FLOAT_EQ (PreciseTracker::subFrequency (pitchHz), subHz) << pitchHz << " Hz";

    // Of the octaves with the same sub, the one nearest the glided pitch; none near a fold edge.
    struct OctaveCase
    {
        float pitchHz, glidedHz, chosenHz;
    };
    for (const auto [pitchHz, glidedHz, chosenHz] :
         { OctaveCase{ 98.0f, 196.0f, 196.0f }, OctaveCase{ 98.0f, 100.0f, 98.0f }, OctaveCase{ 65.4f, 140.0f, 130.8f },
           OctaveCase{ 130.8f, 60.0f, 65.4f }, OctaveCase{ 41.2f, 82.4f, 41.2f }, OctaveCase{ 56.0f, 110.0f, 56.0f } })
        EXPECT_FLOAT_EQ (PreciseTracker::nearestEquivalentPitch (pitchHz, glidedHz), chosenHz)
            << pitchHz << " Hz, gliding at " << glidedHz << " Hz";

    // Within 35 cents of 110.02 or 220.04 Hz a note keeps the side of the edge it was on; a new
    // note (held 0) counts as the note below.
    struct FoldCase
    {
        float pitchHz, heldHz, keptHz;
        bool nearAnEdge;
    };
    for (const auto [pitchHz, heldHz, keptHz, nearAnEdge] :
         { FoldCase{ 111.0f, 0.0f, 110.0f, true }, FoldCase{ 111.0f, 112.0f, 111.0f, true },
           FoldCase{ 109.0f, 112.0f, 110.02f, true }, FoldCase{ 222.0f, 0.0f, 220.0f, true },
           FoldCase{ 150.0f, 0.0f, 150.0f, false }, FoldCase{ 113.0f, 0.0f, 113.0f, false } })
    {
        EXPECT_NEAR (PreciseTracker::keepTheFoldOctave (pitchHz, heldHz), keptHz, 0.03f)
            << pitchHz << " Hz after " << heldHz << " Hz";
        EXPECT_EQ (PreciseTracker::nearAFoldEdge (pitchHz), nearAnEdge) << pitchHz << " Hz";
    }
}
