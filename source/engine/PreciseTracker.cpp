#include "PreciseTracker.h"

#include <algorithm>
#include <utility>

using lowkraft::Float4;

// The difference functions' loop is short and runs a third of the decimated samples: unrolled,
// it spends less on counting and branching.
#if defined(__GNUC__) && !defined(__clang__)
#define LOWKRAFT_UNROLL_FOUR_TIMES _Pragma ("GCC unroll 4")
#else
#define LOWKRAFT_UNROLL_FOUR_TIMES
#endif

namespace
{
/** The four lanes added in pairs. */
float sumOfLanes (Float4 a) noexcept
{
    return (a.lane (0) + a.lane (1)) + (a.lane (2) + a.lane (3));
}

/** The sum of the history's squares, newest first, weighted by the window's decay per sample. */
float windowedEnergy (const float* newestFirst, float window) noexcept
{
    float energy = 0.0f, weight = 1.0f;
    for (int i = 0; i < PreciseTracker::historyLength; ++i)
    {
        energy += weight * newestFirst[i] * newestFirst[i];
        weight *= window;
    }
    return energy;
}

/** The analysed history again from the band, as if combed (and high-passed) so all along, and
    the window's energy of it. */
void analyseHistoryAfresh (PreciseTracker::ChannelAnalysis& channel, const PreciseTracker::BlockConstants& k) noexcept
{
    // Written from `newest` on as one run; the copies on the arrays' other side follow.
    constexpr int historyLength = PreciseTracker::historyLength;
    const int newest = channel.newest;
    const float* band = channel.band.data() + newest;
    float* plain = channel.plain.data() + newest;
    float* history = channel.history.data() + newest;
    const float combLag = channel.combLag;
    const int whole = static_cast<int> (combLag);
    const float fraction = combLag - static_cast<float> (whole);
    const int reach = historyLength - 2 - whole;
    // Oldest first, for the high-pass. (The comb as ChannelAnalysis::combed takes it, its lag split
    // once instead of at every sample.)
    float older = 0.0f, lastEmphasised = 0.0f, highPassed = 0.0f;
    for (int i = historyLength - 1; i >= 0; --i)
    {
        const float* ago = band + i + whole;
        const float combed = combLag > 0.0f ? ago[0] + fraction * (ago[1] - ago[0]) : 0.0f;
        const float value = i < reach ? band[i] - combed : 0.0f;
        const float emphasised = value + k.emphasis * (value - older);
        highPassed = channel.highPassed ? k.combedHighPass * (highPassed + emphasised - lastEmphasised) : emphasised;
        lastEmphasised = emphasised;
        older = value;
        plain[i] = value;
        history[i] = highPassed;
    }
    for (auto* samples : { channel.plain.data(), channel.history.data() })
    {
        std::copy (samples + newest, samples + historyLength, samples + newest + historyLength);
        std::copy (samples + historyLength, samples + newest + historyLength, samples);
    }

    channel.energy = windowedEnergy (history, k.window);
    // The band's recent energy is read only while combing: kept up from when a comb starts.
    if (channel.combLag > 0.0f)
        channel.recentBandEnergy = windowedEnergy (band, k.recentWindow);
}
} // namespace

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
        const float x = samples[c];
        static_assert ((historyLength & (historyLength - 1)) == 0, "the history wraps by a mask");
        channel.newest = (channel.newest + historyLength - 1) & (historyLength - 1);
        const auto newest = static_cast<size_t> (channel.newest);
        channel.band[newest] = x;
        channel.band[newest + historyLength] = x;

        // The analysed signal: the band, or after a note began over another, the band minus
        // itself one period of the other note ago, in which that note cancels (so does any other
        // note at its octaves; the new note keeps its period), then high-passed until the new
        // note's period is found.
        const float combedX = x - channel.combed (0, channel.combLag);
        const float previous = channel.plain[newest + 1];
        const float emphasised = combedX + k.emphasis * (combedX - previous);
        float y = emphasised;
        if (channel.highPassed)
        {
            // The last sample before the high-pass, as it was taken then.
            const float lastEmphasised = previous + k.emphasis * (previous - channel.plain[newest + 2]);
            y = k.combedHighPass * (channel.history[newest + 1] + emphasised - lastEmphasised);
            // (Both read only while combing: a comb starts with them set.)
            channel.recentEnergy = k.recentWindow * channel.recentEnergy + combedX * combedX;
            channel.recentBandEnergy = k.recentWindow * channel.recentBandEnergy + x * x;
        }
        channel.plain[newest] = combedX;
        channel.plain[newest + historyLength] = combedX;
        channel.history[newest] = y;
        channel.history[newest + historyLength] = y;
        channel.energy = k.window * channel.energy + y * y;

        // Starts the window afresh, combing out the given period (0: none) and high-passing what
        // is analysed or not.
        auto startAfresh = [&channel, &k] (float combLag, bool highPassed)
        {
            std::fill (channel.difference.begin(), channel.difference.end(), 0.0f);
            channel.trackedHz = 0.0f;
            channel.trackedLag = 0.0f;
            channel.changeEnergy = 0.0f;
            channel.unsettledChangeChecks = k.settlingChangeChecks;
            channel.foldedHz = 0.0f;
            channel.agreeing = 0;
            channel.lastCandidateHz = 0.0f;
            if (combLag == channel.combLag && highPassed == channel.highPassed)
                return;
            channel.combLag = combLag;
            channel.highPassed = highPassed;
            analyseHistoryAfresh (channel, k);
        };

        // d (tau) = a d (tau) + (y[n] - y[n - tau])^2, with past[tau] = y[n - tau], four lags at a
        // time from lag 0 (whose d stays 0) to the first multiple of four past the longest lag.
        const float* past = channel.history.data() + channel.newest;
        float* difference = channel.difference.data();

        // A new note: what is analysed no longer repeats at the held period. The note held so far
        // is combed out of what follows (instead of any note combed out before). A note last found
        // at a shallower dip than a new one needs (its attack still in its body's thump) does not
        // repeat closely enough yet to tell: only its period ceasing to fit at all ends it.
        if (channel.trackedLag > 0.0f && changeCheckNow && channel.trackedDip < dipThreshold)
        {
            const int whole = static_cast<int> (channel.trackedLag);
            const float fraction = channel.trackedLag - static_cast<float> (whole);
            const float change = y - (past[whole] + fraction * (past[whole + 1] - past[whole]));
            channel.changeEnergy = k.changeWindow * channel.changeEnergy + change * change;
            // A note found at a shallow dip repeats less exactly: so much more of e is no onset.
            const float shallowness = std::max (1.0f, channel.trackedDip * (1.0f / onsetReferenceDip));
            // Until e has been summed over its 4 ms, a few samples stand for all of them: a note
            // found a moment ago, still settling from its attack, would pass for another one.
            if (channel.unsettledChangeChecks > 0)
                --channel.unsettledChangeChecks;
            else if (channel.changeEnergy > shallowness * k.onsetScale * channel.energy)
            {
                const float changeEnergy = channel.changeEnergy; // what combing leaves of the last 4 ms
                startAfresh (channel.trackedLag, true);
                channel.recentEnergy = changeEnergy;
                channel.unsure = channel.estimatesSinceNewNote >= settlingEstimates;
                channel.unsureEstimates = longestUnsureEstimates;
            }
        }
        // Little left once combed: the new note was the old one again, or its octave above. Or the
        // band repeats at half the combed period: the new note is the octave above, which the comb
        // takes out whole, leaving only what else rings in its attack. Either way its attack is
        // under way, with its thump: what is analysed stays high-passed until its period is found.
        else if (channel.trackedLag == 0.0f && estimateNow && channel.combLag > 0.0f &&
                 (channel.recentEnergy < combedShare * channel.recentBandEnergy ||
                  repeatsAnOctaveAboveTheComb (channel)))
        {
            // The same note again keeps its sub; the octave above waits for its own period.
            channel.unsure = !(channel.recentEnergy < combedShare * channel.recentBandEnergy);
            startAfresh (0.0f, true);
        }

        if (!updateNow)
            continue;
        const auto current = Float4::broadcast (y);
        const auto window = Float4::broadcast (k.updateWindow);
        const int maxLag = k.maxLag; // read once: the stores below might otherwise change it
        LOWKRAFT_UNROLL_FOUR_TIMES
        for (int lag = 0; lag <= maxLag; lag += 4)
        {
            const auto step = current - Float4{ _mm_loadu_ps (past + lag) };
            lowkraft::storeFrames (difference + lag, window * lowkraft::loadFrames (difference + lag) + step * step);
        }

        if (!estimateNow)
            continue;
        // (Counted at estimates only, every ninth sample from a restart.)
        channel.filled = std::min (channel.filled + decimatedSamplesPerEstimate, historyLength);
        ++channel.estimatesSinceNewNote;
        if (channel.unsure && --channel.unsureEstimates <= 0)
            channel.unsure = false;

        // A new note: once the period found last no longer fits the window, the window starts
        // afresh instead of waiting for the old note to fade out of it.
        float heldFit = 1.0f; // d' at the held period
        int heldLag = 0;
        float heldSum = 0.0f; // sum_{j <= heldLag} d (j)
        if (channel.trackedHz > 0.0f)
        {
            const int trackedLag = std::min (k.maxLag, static_cast<int> (k.decimatedRate / channel.trackedHz + 0.5f));
            // sum_{j=1..T} d (j), four lags at a time (d (0) is 0), less those past T.
            auto sums = Float4::zero();
            int lag = 0;
            for (; lag <= trackedLag; lag += 4)
                sums = sums + lowkraft::loadFrames (difference + lag);
            float sumTo = sums.lane (0) + sums.lane (1) + sums.lane (2) + sums.lane (3);
            for (int beyond = trackedLag + 1; beyond < lag; ++beyond)
                sumTo -= difference[beyond];
            if (sumTo > 0.0f)
            {
                heldFit = difference[trackedLag] * static_cast<float> (trackedLag) / sumTo;
                heldLag = trackedLag;
                heldSum = sumTo;
                if (heldFit > changedThreshold)
                {
                    // A note taken at a shallower dip than a new one needs is in its attack, found
                    // with the note before it combed out; that note still rings (a chord's common
                    // period with it would be all there is to find): it stays combed out.
                    if (channel.trackedDip >= dipThreshold)
                        startAfresh (channel.combLag, channel.highPassed);
                    else
                        startAfresh (0.0f, false);
                    channel.unsure = channel.estimatesSinceNewNote >= settlingEstimates;
                    channel.unsureEstimates = longestUnsureEstimates;
                    continue;
                }
            }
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
        if (channel.trackedHz > 0.0f && candidate.hz > 0.0f && heldFit < heldPeriodFit &&
            heldFit < heldPeriodShare * candidate.dip)
            candidate = bottomOfDip (channel, k, heldLag, heldSum);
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
        channel.unsure = false;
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

template <bool shallowerWillDo>
PreciseTracker::Candidate PreciseTracker::estimate (const ChannelAnalysis& channel, const BlockConstants& k) noexcept
{
    if (channel.energy * (1.0f - k.window) < minimumMeanSquare)
        return {};

    // The first lag from the shortest period on whose normalised difference d' (tau) =
    // d (tau) tau / sum_{j <= tau} d (j) dips below the threshold, compared without dividing.
    // Four lags at a time from lag 0 (whose d is 0): the running sum within the four by two
    // shifted additions, the lanes outside the searched lags masked off. Where a shallower dip
    // will do, the first lag below the relaxed threshold is kept on the way, for want of a deeper dip.
    const float* difference = channel.difference.data();
    auto runningSum = Float4::zero(); // the sum up to the lag before the four, in every lane
    auto lags = Float4{ _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f) };
    const auto threshold = Float4::broadcast (dipThreshold), relaxedThreshold = Float4::broadcast (relaxedDipThreshold);
    const auto four = Float4::broadcast (4.0f);
    const auto first = Float4::broadcast (static_cast<float> (k.minLag)),
               last = Float4::broadcast (static_cast<float> (k.maxLag));
    int lag = 0, shallowLag = 0;
    float sum = 0.0f, shallowSum = 0.0f;
    bool dipped = false;
    for (; lag < k.maxLag; lag += 4)
    {
        const auto values = lowkraft::loadFrames (difference + lag);
        auto sums = values + Float4{ _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (values.v), 4)) };
        sums = sums + Float4{ _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (sums.v), 8)) };
        sums = sums + runningSum;
        const auto searched = lowkraft::bitAnd (lowkraft::greaterEqual (lags, first), lowkraft::lessThan (lags, last));
        const auto scaled = values * lags;
        const int dips =
            lowkraft::laneBits (lowkraft::bitAnd (searched, lowkraft::lessThan (scaled, threshold * sums)));
        if (dips != 0)
        {
            const int lane = __builtin_ctz (static_cast<unsigned> (dips));
            lag += lane;
            sum = sums.lane (lane);
            dipped = true;
            break;
        }
        if constexpr (shallowerWillDo)
            if (shallowLag == 0)
                if (const int shallowDips = lowkraft::laneBits (
                        lowkraft::bitAnd (searched, lowkraft::lessThan (scaled, relaxedThreshold * sums))))
                {
                    const int lane = __builtin_ctz (static_cast<unsigned> (shallowDips));
                    shallowLag = lag + lane;
                    shallowSum = sums.lane (lane);
                }
        runningSum = Float4{ _mm_shuffle_ps (sums.v, sums.v, _MM_SHUFFLE (3, 3, 3, 3)) };
        lags += four;
    }
    if (dipped)
        return bottomOfDip (channel, k, lag, sum);
    if (shallowLag > 0)
        return bottomOfDip (channel, k, shallowLag, shallowSum);
    return {};
}

PreciseTracker::Candidate PreciseTracker::bottomOfDip (const ChannelAnalysis& channel, const BlockConstants& k, int lag,
                                                       float sum) noexcept
{
    const float* difference = channel.difference.data();
    auto normalised = [&] (int at, float sumTo) { return difference[at] * static_cast<float> (at) / sumTo; };

    // Down to the bottom of the dip: towards longer lags, or from a lag inside it also shorter ones.
    float here = normalised (lag, sum);
    while (lag + 1 < k.maxLag)
    {
        const float nextSum = sum + difference[lag + 1];
        const float next = normalised (lag + 1, nextSum);
        if (next >= here)
            break;
        ++lag;
        sum = nextSum;
        here = next;
    }
    while (lag - 1 >= k.minLag)
    {
        const float sumBefore = sum - difference[lag];
        if (sumBefore <= 0.0f)
            break;
        const float previous = normalised (lag - 1, sumBefore);
        if (previous >= here)
            break;
        --lag;
        sum = sumBefore;
        here = previous;
    }

    // A parabola through three values at the lags around the bottom:
    // offset = (before - after) / (2 (before - 2 bottom + after)). For periods of up to 32 samples
    // (from about 94 Hz up) the values are the differences summed over each of the newest 32
    // samples; for longer ones, which that many samples would not span, the normalised values,
    // a few cents off at most there.
    float before = 0.0f, bottom = 0.0f, after = 0.0f;
    if (lag <= refinedSamples)
    {
        const float* past = channel.history.data() + channel.newest;
        auto shorterSum = Float4::zero(), sameSum = Float4::zero(), longerSum = Float4::zero();
        for (int i = 0; i < refinedSamples; i += 4)
        {
            const auto x = Float4{ _mm_loadu_ps (past + i) };
            const auto shorter = x - Float4{ _mm_loadu_ps (past + i + lag - 1) };
            const auto same = x - Float4{ _mm_loadu_ps (past + i + lag) };
            const auto longer = x - Float4{ _mm_loadu_ps (past + i + lag + 1) };
            shorterSum += shorter * shorter;
            sameSum += same * same;
            longerSum += longer * longer;
        }
        before = sumOfLanes (shorterSum);
        bottom = sumOfLanes (sameSum);
        after = sumOfLanes (longerSum);
    }
    else
    {
        const float sumBefore = sum - difference[lag];
        before = sumBefore > 0.0f ? normalised (lag - 1, sumBefore) : here;
        bottom = here;
        after = normalised (lag + 1, sum + difference[lag + 1]);
    }
    const float curvature = before - 2.0f * bottom + after;
    const float offset = curvature > 0.0f ? std::clamp (0.5f * (before - after) / curvature, -1.0f, 1.0f) : 0.0f;

    // A note a little above the highest pitch (an A3 played sharp) is kept: it is held as 220 Hz.
    const float frequency = k.decimatedRate / (static_cast<float> (lag) + offset);
    if (frequency < lowestHz || frequency > highestHz * std::exp2 (foldZoneCents / 1200.0f))
        return {};
    return { frequency, here };
}

bool PreciseTracker::repeatsAnOctaveAboveTheComb (const ChannelAnalysis& channel) noexcept
{
    // The old note rings on at the combed period, and repeats less well at half of it; a note an
    // octave up repeats at both, and the combed period's look back reaches past its onset.
    // Four samples at a time, as many of the newest as the look back still finds in the history.
    const int samples = std::min (octaveAboveSamples, (historyLength - 2 - static_cast<int> (channel.combLag)) & ~3);
    if (samples <= 0)
        return false;
    const float* now = channel.band.data() + channel.newest;
    auto ago = [now] (float lag)
    {
        const int whole = static_cast<int> (lag);
        return std::pair{ now + whole, Float4::broadcast (lag - static_cast<float> (whole)) };
    };
    const auto [halfAgo, halfFraction] = ago (0.5f * channel.combLag);
    const auto [wholeAgo, wholeFraction] = ago (channel.combLag);
    auto atHalf = Float4::zero(), atWhole = Float4::zero(), power = Float4::zero();
    for (int i = 0; i < samples; i += 4)
    {
        const auto x = Float4{ _mm_loadu_ps (now + i) };
        const auto half0 = Float4{ _mm_loadu_ps (halfAgo + i) }, whole0 = Float4{ _mm_loadu_ps (wholeAgo + i) };
        const auto half = half0 + halfFraction * (Float4{ _mm_loadu_ps (halfAgo + i + 1) } - half0);
        const auto whole = whole0 + wholeFraction * (Float4{ _mm_loadu_ps (wholeAgo + i + 1) } - whole0);
        atHalf += (x - half) * (x - half);
        atWhole += (x - whole) * (x - whole);
        power += x * x + half * half;
    }
    const float differences = sumOfLanes (atHalf);
    return differences < octaveAboveFit * sumOfLanes (power) && differences < octaveAboveShare * sumOfLanes (atWhole);
}

float PreciseTracker::fundamentalShare (const ChannelAnalysis& channel, const BlockConstants& k,
                                        float periodSamples) noexcept
{
    // Two periods of the newest samples (at most the whole history), correlated with the cosine
    // and sine of the period's fundamental: share = 2 (C^2 + S^2) / (N sum (x - mean)^2), with
    // C = sum x cos - mean sum cos (likewise S), sum (x - mean)^2 = sum x^2 - N mean^2. One pass,
    // four samples at a time: lane j starts at phase j w and every lane turns by 4 w a step. The
    // samples are taken less the newest one, so that a large offset costs no precision.
    const int length = std::min (historyLength, static_cast<int> (2.0f * periodSamples + 0.5f));

    // The samples as the 90 Hz low band weighs them, oldest first: the shares that tell a chord
    // from a note were set on that band, and harmonics that the analysed band keeps would
    // otherwise crowd out a real fundamental. The low-pass settles over older samples first, 32
    // of them where the history holds them (six time constants at 3 kHz): its start would
    // otherwise shift the small share of a weak fundamental from one check to the next.
    alignas (16) float weighted[historyLength + 4];
    const float* plain = channel.plain.data() + channel.newest;
    const int oldest = std::min (historyLength - 1, length - 1 + shareSettlingSamples);
    float lowPassed = plain[oldest];
    for (int i = oldest; i >= length; --i)
        lowPassed += k.shareLowPass * (plain[i] - lowPassed);
    for (int i = length - 1; i >= 0; --i)
    {
        lowPassed += k.shareLowPass * (plain[i] - lowPassed);
        weighted[i] = lowPassed;
    }
    std::fill (weighted + length, weighted + length + 4, 0.0f);
    const float* past = weighted;

    const float angle = 6.2831853f / periodSamples;
    const float c1 = std::cos (angle), s1 = std::sin (angle);
    const float c2 = c1 * c1 - s1 * s1, s2 = 2.0f * s1 * c1;
    const float c3 = c2 * c1 - s2 * s1, s3 = s2 * c1 + c2 * s1;
    const auto stepCos = Float4::broadcast (c2 * c2 - s2 * s2), stepSin = Float4::broadcast (2.0f * s2 * c2);
    Float4 cosine{ _mm_setr_ps (1.0f, c1, c2, c3) }, sine{ _mm_setr_ps (0.0f, s1, s2, s3) };
    auto sumX = Float4::zero(), sumSquares = Float4::zero(), sumXCos = Float4::zero(), sumXSin = Float4::zero();
    auto sumCos = Float4::zero(), sumSin = Float4::zero();
    auto index = Float4{ _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f) };
    const auto end = Float4::broadcast (static_cast<float> (length)), four = Float4::broadcast (4.0f);
    const auto shift = Float4::broadcast (past[0]);
    for (int i = 0; i < length; i += 4)
    {
        // The last step's lanes past the end count for nothing (the history is padded for them).
        const auto inside = lowkraft::lessThan (index, end);
        const auto x = lowkraft::keepWhere (inside, Float4{ _mm_loadu_ps (past + i) } - shift);
        const auto c = lowkraft::keepWhere (inside, cosine), s = lowkraft::keepWhere (inside, sine);
        sumX += x;
        sumSquares += x * x;
        sumXCos += x * c;
        sumXSin += x * s;
        sumCos += c;
        sumSin += s;
        const auto nextCos = cosine * stepCos - sine * stepSin;
        sine = sine * stepCos + cosine * stepSin;
        cosine = nextCos;
        index += four;
    }
    const float n = static_cast<float> (length);
    const float mean = sumOfLanes (sumX) / n;
    const float power = sumOfLanes (sumSquares) - n * mean * mean;
    if (power <= 0.0f)
        return 0.0f;
    const float correlatedCos = sumOfLanes (sumXCos) - mean * sumOfLanes (sumCos);
    const float correlatedSin = sumOfLanes (sumXSin) - mean * sumOfLanes (sumSin);
    const float share = 2.0f * (correlatedCos * correlatedCos + correlatedSin * correlatedSin) / (n * power);
    if (channel.combLag <= 0.0f)
        return share;
    // The comb (1 - z^-L) has a power gain of 2 - 2 cos (w L), 2 on average over the partials: a
    // fundamental it weakens against the harmonics it raises is judged as if uncombed. A share is
    // never lowered (nor raised more than tenfold, as for a note the comb all but cancels).
    const float combGain = 2.0f - 2.0f * std::cos (6.2831853f * channel.combLag / periodSamples);
    return share * 2.0f / std::clamp (combGain, 0.2f, 2.0f);
}

float PreciseTracker::subFrequency (float pitchHz) noexcept
{
    float frequency = pitchHz * 0.5f;
    for (int fold = 0; fold < 2 && frequency >= 55.01f; ++fold)
        frequency *= 0.5f;
    return std::clamp (frequency, 28.0f, 55.0f);
}

float PreciseTracker::nearestEquivalentPitch (float pitchHz, float glidedHz) noexcept
{
    // Within half an octave of the glided pitch no other octave can be nearer: the common case
    // of a note that goes on.
    if (pitchHz < 1.41421356f * glidedHz && glidedHz < 1.41421356f * pitchHz)
        return pitchHz;
    const float subHz = subFrequency (pitchHz);
    float best = pitchHz;
    for (const float octave : { 0.25f, 0.5f, 2.0f, 4.0f })
    {
        const float candidate = pitchHz * octave;
        if (candidate < lowestHz || candidate > highestHz ||
            std::abs (subFrequency (candidate) - subHz) > 1.0e-3f * subHz || nearAFoldEdge (candidate))
            continue;
        // Nearer in octaves: the larger of the two ratios is smaller.
        auto distance = [glidedHz] (float pitch) { return std::max (pitch / glidedHz, glidedHz / pitch); };
        if (distance (candidate) < distance (best))
            best = candidate;
    }
    return best;
}

bool PreciseTracker::nearAFoldEdge (float pitchHz) noexcept
{
    const float zone = std::exp2 (foldZoneCents / 1200.0f);
    for (const float edgeHz : { 2.0f * 55.01f, 4.0f * 55.01f })
        if (pitchHz >= edgeHz / zone && pitchHz <= edgeHz * zone)
            return true;
    return false;
}

float PreciseTracker::keepTheFoldOctave (float pitchHz, float heldHz) noexcept
{
    // The sub folds at 55.01 Hz: a pitch from 110.02 Hz gives a sub near 27.5 Hz, one just below
    // it a sub near 55 Hz (likewise at 220.04 Hz, the second fold).
    const float zone = std::exp2 (foldZoneCents / 1200.0f);
    for (const float noteBelowHz : { 110.0f, 220.0f })
    {
        const float edgeHz = noteBelowHz * (2.0f * 55.01f / 110.0f);
        if (pitchHz < edgeHz / zone || pitchHz > edgeHz * zone)
            continue;
        const bool above = heldHz >= edgeHz;
        return above ? std::max (pitchHz, edgeHz) : std::min (pitchHz, noteBelowHz);
    }
    return pitchHz;
}
