// The precise tracker's period estimate: a difference function with cumulative-mean normalisation
// of what is analysed, taken at about 3 kHz, and the check of a period's fundamental.
//
//     d(tau)  = a d(tau) + (x[n] - x[n - tau])^2          exponential window of 15 ms
//     d'(tau) = d(tau) tau / sum_{j=1..tau} d(j)
//
// The period is the first lag from 220 Hz down to 25 Hz whose d' falls below 0.2 (or, where a
// shallower dip will do, 0.3), walked down to the bottom of its dip and refined by a parabola
// through the three lags around it; for periods of up to 32 samples, through the differences
// summed over each of the newest 32 samples (d takes every third sample only: at a period near a
// multiple of three samples, the lags on either side of it compare unlike stretches of the wave,
// and a parabola through d' put an A2 up to 30 cents sharp, past the edge where its sub's octave
// changes).

#include "engine/PreciseTracker.h"
#include "engine/tracking/LaneSums.h"

#include <algorithm>

using lowkraft::Float4;
using lowkraft::tracking::sumOfLanes;

// The difference functions' loop is short and runs a third of the decimated samples: unrolled,
// it spends less on counting and branching.
#if defined(__GNUC__) && !defined(__clang__)
#define LOWKRAFT_UNROLL_FOUR_TIMES _Pragma ("GCC unroll 4")
#else
#define LOWKRAFT_UNROLL_FOUR_TIMES
#endif

void PreciseTracker::updateDifferences (ChannelAnalysis& channel, const BlockConstants& k, float y) noexcept
{
    // d (tau) = a d (tau) + (y[n] - y[n - tau])^2, with past[tau] = y[n - tau], four lags at a
    // time from lag 0 (whose d stays 0) to the first multiple of four past the longest lag.
    const float* past = channel.history.data() + channel.newest;
    float* difference = channel.difference.data();
    const auto current = Float4::broadcast (y);
    const auto window = Float4::broadcast (k.updateWindow);
    const int maxLag = k.maxLag; // read once: the stores below might otherwise change it
    LOWKRAFT_UNROLL_FOUR_TIMES
    for (int lag = 0; lag <= maxLag; lag += 4)
    {
        const auto step = current - Float4{ _mm_loadu_ps (past + lag) };
        lowkraft::storeFrames (difference + lag, window * lowkraft::loadFrames (difference + lag) + step * step);
    }
}

PreciseTracker::HeldFit PreciseTracker::fitAtTheHeldPeriod (const ChannelAnalysis& channel,
                                                            const BlockConstants& k) noexcept
{
    HeldFit held;
    if (channel.trackedHz <= 0.0f)
        return held;
    const float* difference = channel.difference.data();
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
        held.fit = difference[trackedLag] * static_cast<float> (trackedLag) / sumTo;
        held.lag = trackedLag;
        held.sum = sumTo;
    }
    return held;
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

template PreciseTracker::Candidate PreciseTracker::estimate<true> (const ChannelAnalysis&,
                                                                   const BlockConstants&) noexcept;
template PreciseTracker::Candidate PreciseTracker::estimate<false> (const ChannelAnalysis&,
                                                                    const BlockConstants&) noexcept;
