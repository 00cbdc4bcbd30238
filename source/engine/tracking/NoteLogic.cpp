// The precise tracker's note logic: which period is accepted, held, taken for a new note, or
// rejected.
//
// A period is accepted when three estimates in a row agree within 3 %, the band is above
// -70 dBFS, and the fundamental of that period carries a real share of the band's power (a chord
// of two notes repeats at a common period whose fundamental is not there: that is no pitch, it
// ends a hold, nor is that period tracked any longer). After a note change, a dip below 0.3 will
// do if five estimates in a row agree on it: an acoustic bass's note starts in its body's thump,
// which leaves no deeper dip for its first 100 ms. A dip found while the held period still fits
// the window far better is a harmonic standing out or a shallower dip before the period's own: a
// held note keeps its pitch. A held period that no longer fits the window at all (d' above 0.35)
// ends the note; so does an accepted period that leaps by more than a semitone from the last (an
// octave above repeats at the held period too, so the note-start detector does not see it). A new
// note's first accepted period moves the sub at once; within a note the pitch glides.

#include "engine/PreciseTracker.h"

#include <algorithm>

using lowkraft::Float4;

PreciseTracker::Hits PreciseTracker::analyse (Float4 filtered, const BlockConstants& k, Analysis& analysis,
                                              Float4 heldPitchHz, Float4 heldConfidence, Float4 glidedPitchHz) noexcept
{
    // The difference functions take every third decimated sample (their window holds as many
    // lags as before, over a third of the terms); every ninth one ends with an estimate.
    // (Counted and looked up in masks of the steps: divisions would cost more than the rest of a
    // step without an update.)
    constexpr auto stepsOf = [] (int every)
    {
        unsigned steps = 0;
        for (int step = 0; step < decimatedSamplesPerEstimate; step += every)
            steps |= 1u << step;
        return steps;
    };
    constexpr unsigned updateSteps = stepsOf (decimatedSamplesPerUpdate);
    constexpr unsigned changeCheckSteps = stepsOf (decimatedSamplesPerChangeCheck);
    analysis.step = analysis.step + 1 < decimatedSamplesPerEstimate ? analysis.step + 1 : 0;
    const bool updateNow = ((updateSteps >> analysis.step) & 1u) != 0;
    const bool changeCheckNow = ((changeCheckSteps >> analysis.step) & 1u) != 0;
    const bool estimateNow = analysis.step == 0;

    alignas (16) float samples[4], held[4], heldConfidences[4], glided[4];
    _mm_store_ps (glided, glidedPitchHz.v);
    _mm_store_ps (samples, filtered.v);
    _mm_store_ps (held, heldPitchHz.v);
    _mm_store_ps (heldConfidences, heldConfidence.v);
    alignas (16) float found[4]{}, pitches[4]{}, rejected[4]{}, newNotes[4]{};

    for (int c = 0; c < 2; ++c)
    {
        auto& channel = analysis.channels[(size_t) c];
        const float y = takeSample (channel, k, samples[c]);
        checkForANewNote (channel, k, y, changeCheckNow, estimateNow);
        if (!updateNow)
            continue;
        updateDifferences (channel, k, y);
        if (!estimateNow)
            continue;
        // (Counted at estimates only, every ninth sample from a restart.)
        channel.filled = std::min (channel.filled + decimatedSamplesPerEstimate, historyLength);
        // Another note: combing the held one out leaves more than the band itself over the last
        // 15 ms, and the band still sounds (after a note that stops, the comb's look back leaves
        // more for a while too).
        channel.countAnEstimate (channel.combLag > 0.0f && channel.combedEnergy > channel.combedBandEnergy &&
                                 channel.recentBandEnergy * (1.0f - k.recentWindow) > minimumMeanSquare);

        // A new note: once the period found last no longer fits the window, the window starts
        // afresh instead of waiting for the old note to fade out of it.
        const auto heldFit = fitAtTheHeldPeriod (channel, k);
        if (heldFit.lag > 0 && heldFit.fit > changedThreshold)
        {
            // A note taken at a shallower dip than a new one needs is in its attack, found with
            // the note before it combed out; that note still rings (a chord's common period with
            // it would be all there is to find): it stays combed out.
            if (channel.trackedDip >= dipThreshold)
                startAfresh (channel, k, channel.combLag, channel.highPassed);
            else
                startAfresh (channel, k, 0.0f, false);
            channel.aNoteBegins();
            continue;
        }

        // A new note whose attack is mostly its body's thump repeats only roughly at first: after a
        // note change (no period tracked, the last note's pitch still held) a shallower dip is
        // taken, once more estimates agree on it. From silence the fundamental check would judge
        // a window that still holds the silence: a chord's common period could pass it.
        const bool shallowerWillDo = channel.trackedHz == 0.0f && heldConfidences[c] >= confidenceThreshold;
        // Taking over from the classic follower during a note, the window compares the note with
        // the silence of a history that the tracker did not fill: its first dips lie short of the
        // period (a sharp pitch). The classic pitch is kept until the history holds the note.
        auto candidate = channel.filled < historyLength ? Candidate{}
                         : shallowerWillDo              ? estimate<true> (channel, k)
                                                        : estimate<false> (channel, k);
        // Another dip while the held period still fits far better is the held note's harmonic
        // standing out for a moment (a picked string's often does) or a shallower dip at a shorter
        // lag than its period: the note goes on. A new note, even an octave up, fits the held
        // period no better than its own.
        if (channel.trackedHz > 0.0f && candidate.hz > 0.0f && heldFit.fit < heldPeriodFit &&
            heldFit.fit < heldPeriodShare * candidate.dip)
            candidate = bottomOfDip (channel, k, heldFit.lag, heldFit.sum);
        const float candidateHz = candidate.hz;
        const bool agrees = candidateHz > 0.0f && channel.lastCandidateHz > 0.0f &&
                            std::abs (candidateHz - channel.lastCandidateHz) <= agreement * channel.lastCandidateHz;
        channel.agreeing = agrees ? channel.agreeing + 1 : (candidateHz > 0.0f ? 1 : 0);
        channel.shallowestAgreeingDip =
            agrees ? std::max (channel.shallowestAgreeingDip, candidate.dip) : candidate.dip;
        channel.lastCandidateHz = candidateHz;
        if (channel.agreeing <
            (channel.shallowestAgreeingDip < dipThreshold ? agreeingEstimates : agreeingRelaxedEstimates))
            continue;

        // A period that confirms the held pitch needs no second look; a new one must show its
        // fundamental (a two-note chord repeats at a common period with nothing at its fundamental).
        const float heldSubHz = subFrequency (held[c]);
        const float candidateSubHz = subFrequency (channel.trackedHz > 0.0f && channel.undecided == 0
                                                       ? keepTheFoldOctave (candidateHz, channel.foldedHz)
                                                       : candidateHz);
        const bool confirmsHeld =
            heldConfidences[c] >= confidenceThreshold && std::abs (candidateSubHz - heldSubHz) <= agreement * heldSubHz;
        // Confirmations are checked too, now and then: a chord's common period can slip in
        // behind a note's attack. A period with next to nothing at its fundamental ends the hold
        // at once; a picked note's fundamental fades far below its harmonics but stays there.
        // A chord's common period lies below both its notes, below 80 Hz for the chords a bass
        // plays; above it a new period needs less at its fundamental, as a picked A2 has.
        const bool checkAnyway = ++channel.sinceShareCheck >= estimatesPerShareCheck;
        if (!confirmsHeld || checkAnyway)
        {
            channel.sinceShareCheck = 0;
            const float minimumShare = confirmsHeld                             ? minimumConfirmingShare
                                       : candidateHz >= weakFundamentalsAboveHz ? minimumHighFundamentalShare
                                                                                : minimumFundamentalShare;
            const bool tooLittle = fundamentalShare (channel, k, k.decimatedRate / candidateHz) < minimumShare;
            // A held note's fundamental beating with a partial near it has next to nothing for a
            // moment: a confirmation ends the hold once it has too little twice in a row, checked
            // again at the next estimate.
            const bool firstTimeTooLittle = tooLittle && confirmsHeld && !channel.confirmedTooLittle;
            channel.confirmedTooLittle = firstTimeTooLittle;
            if (firstTimeTooLittle)
            {
                channel.sinceShareCheck = estimatesPerShareCheck;
                continue;
            }
            // Nor is the period tracked any longer: were it kept, while it fits far better than a
            // new note's own (an octave up over what rings on of the old note) it would stand in
            // for every dip, and be rejected again and again.
            if (tooLittle)
            {
                channel.trackedHz = 0.0f;
                channel.trackedLag = 0.0f;
                rejected[c] = 1.0f;
                continue;
            }
        }

        // A period that leaps from the last one (a note that repeats at the old period too, as
        // its octave above does, starts without an onset) is a new note as well.
        const bool leaps = channel.trackedHz > 0.0f && std::max (candidateHz, channel.trackedHz) >
                                                           noteLeap * std::min (candidateHz, channel.trackedHz);
        // The new note found after the comb was lifted: from here on it is analysed as from
        // silence, its fundamental at full weight.
        if (channel.highPassed && channel.combLag == 0.0f)
        {
            channel.highPassed = false;
            analyseHistoryAfresh (channel, k);
        }
        if (channel.trackedHz == 0.0f || leaps)
        {
            newNotes[c] = 1.0f;
            channel.estimatesSinceNewNote = 0;
            channel.foldedHz = 0.0f;
            channel.undecided = undecidedPeriods;
        }
        channel.trackedHz = candidateHz;
        channel.trackedDip = candidate.dip;
        channel.trackedLag = std::min (k.decimatedRate / candidateHz, static_cast<float> (historyLength - 2));
        channel.foldedHz = keepTheFoldOctave (candidateHz, channel.undecided > 0 ? 0.0f : channel.foldedHz);
        channel.undecided = std::max (0, channel.undecided - 1);
        channel.unsure = false; // the sub comes back, at this pitch
        found[c] = 1.0f;
        pitches[c] = nearestEquivalentPitch (channel.foldedHz, glided[c]);
    }

    if (!estimateNow) // nothing is found between estimates
        return { Float4::zero(), Float4::zero(), Float4::zero(), Float4::zero() };
    const auto foundMask = lowkraft::greaterThan (Float4{ _mm_load_ps (found) }, Float4::zero());
    const auto rejectedMask = lowkraft::greaterThan (Float4{ _mm_load_ps (rejected) }, Float4::zero());
    const auto newNoteMask = lowkraft::greaterThan (Float4{ _mm_load_ps (newNotes) }, Float4::zero());
    return { foundMask, Float4{ _mm_load_ps (pitches) }, rejectedMask, newNoteMask };
}
