// The precise tracker's note-start detector: what is analysed, and when a new note begins.
//
// A new note starts the window afresh at once, without waiting for the old note to fade out of it:
// the band minus itself one held period ago (e = x[n] - x[n - T]) is all but silent while the held
// note goes on, whatever else still rings under it, and takes the new note's level the moment it
// starts. When e's power over 4 ms reaches a third of the band's, a new note has begun; the note
// held so far is then combed out of what is analysed (in which that note cancels, and so does any
// other note at its octaves, while the new note keeps its period), and what is analysed is
// high-passed at 70 Hz: a new note's attack is often mostly its body's thump, near and below its
// fundamental, which would keep its period from fitting for 100 ms. The comb is lifted again when
// little is left once combed (the new note was the old one again), or while the band repeats at
// half the combed period, and far better than at the period itself (the new note is the old one's
// octave above, which the comb takes out whole). The high-pass stays on then until the new note's
// period is found, its attack's thump being there still.

#include "engine/PreciseTracker.h"
#include "engine/tracking/LaneSums.h"

#include <algorithm>
#include <utility>

using lowkraft::Float4;
using lowkraft::tracking::sumOfLanes;
using lowkraft::tracking::windowedEnergy;

float PreciseTracker::takeSample (ChannelAnalysis& channel, const BlockConstants& k, float x) noexcept
{
    static_assert ((historyLength & (historyLength - 1)) == 0, "the history wraps by a mask");
    channel.newest = (channel.newest + historyLength - 1) & (historyLength - 1);
    const auto newest = static_cast<size_t> (channel.newest);
    channel.band[newest] = x;
    channel.band[newest + historyLength] = x;

    // The analysed signal: the band, or after a note began over another, the band minus itself one
    // period of the other note ago, then high-passed until the new note's period is found. The
    // difference function is taken of it plus its slope, x[n] + (x[n] - x[n-1]) rate / (2 pi
    // 20 Hz), which weighs each partial by its frequency: an acoustic bass's body resonances
    // (partials near 50 and 100 Hz that belong to no harmonic series and ring for the first
    // 100-250 ms of a note) would otherwise pass for a note's period.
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
        channel.combedEnergy = k.window * channel.combedEnergy + combedX * combedX;
        channel.combedBandEnergy = k.window * channel.combedBandEnergy + x * x;
    }
    channel.plain[newest] = combedX;
    channel.plain[newest + historyLength] = combedX;
    channel.history[newest] = y;
    channel.history[newest + historyLength] = y;
    channel.energy = k.window * channel.energy + y * y;
    return y;
}

void PreciseTracker::startAfresh (ChannelAnalysis& channel, const BlockConstants& k, float combLag,
                                  bool highPassed) noexcept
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
}

void PreciseTracker::checkForANewNote (ChannelAnalysis& channel, const BlockConstants& k, float y, bool changeCheckNow,
                                       bool estimateNow) noexcept
{
    const float* past = channel.history.data() + channel.newest;
    // A new note: what is analysed no longer repeats at the held period. The note held so far is
    // combed out of what follows (instead of any note combed out before). A note last found at a
    // shallower dip than a new one needs (its attack still in its body's thump) does not repeat
    // closely enough yet to tell: only its period ceasing to fit at all ends it.
    if (channel.trackedLag > 0.0f && changeCheckNow && channel.trackedDip < dipThreshold)
    {
        const int whole = static_cast<int> (channel.trackedLag);
        const float fraction = channel.trackedLag - static_cast<float> (whole);
        const float change = y - (past[whole] + fraction * (past[whole + 1] - past[whole]));
        channel.changeEnergy = k.changeWindow * channel.changeEnergy + change * change;
        // A note found at a shallow dip repeats less exactly (as an acoustic bass's note under its
        // body resonance does, which combing would otherwise take out): so much more of e is no onset.
        const float shallowness = std::max (1.0f, channel.trackedDip * (1.0f / onsetReferenceDip));
        // Until e has been summed over its 4 ms, a few samples stand for all of them: a note found a
        // moment ago, still settling from its attack, would pass for another one.
        if (channel.unsettledChangeChecks > 0)
            --channel.unsettledChangeChecks;
        else if (channel.changeEnergy > shallowness * k.onsetScale * channel.energy)
        {
            const float changeEnergy = channel.changeEnergy; // what combing leaves of the last 4 ms
            channel.combedSubHz = subFrequency (channel.foldedHz);
            startAfresh (channel, k, channel.trackedLag, true);
            channel.recentEnergy = changeEnergy;
            channel.aNoteBegins();
        }
    }
    // Little left once combed: the new note was the old one again, or its octave above. Or the
    // band repeats at half the combed period: the new note is the octave above, which the comb
    // takes out whole, leaving only what else rings in its attack (an acoustic bass's body partial
    // near 100 Hz under a C3 after a C2). Either way its attack is under way, with its thump: what
    // is analysed stays high-passed until its period is found.
    else if (channel.trackedLag == 0.0f && estimateNow && channel.combLag > 0.0f)
    {
        const bool struckAgain = channel.recentEnergy < combedShare * channel.recentBandEnergy;
        const float combedHz = k.decimatedRate / channel.combLag;
        const float above = struckAgain ? 0.0f : fitAnOctaveAboveTheComb (channel);
        if (struckAgain || above < octaveAboveFit)
        {
            // The same note again keeps its sub, and so does the octave above where it gives the
            // sub the same pitch (as it does but near the sub's lowest notes); else the octave
            // above waits for its own period.
            channel.unsure =
                !struckAgain && !(above < octaveAboveKeepFit && givesTheSameSub (2.0f * combedHz, channel.combedSubHz));
            startAfresh (channel, k, 0.0f, true);
        }
        // The octave below gives the sub the same pitch too, most often: its sub comes back at
        // once. The comb leaves the new note's odd harmonics, its fundamental first, which its
        // period is found by: it stays on.
        else if (channel.unsure && givesTheSameSub (0.5f * combedHz, channel.combedSubHz) &&
                 repeatsAnOctaveBelowTheComb (channel))
            channel.unsure = false;
    }
}

void PreciseTracker::analyseHistoryAfresh (ChannelAnalysis& channel, const BlockConstants& k) noexcept
{
    // The analysed history again from the band, as if combed (and high-passed) so all along, and
    // the window's energy of it. Written from `newest` on as one run; the copies on the arrays'
    // other side follow.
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
    {
        channel.recentBandEnergy = windowedEnergy (band, k.recentWindow);
        channel.combedEnergy = windowedEnergy (plain, k.window);
        channel.combedBandEnergy = windowedEnergy (band, k.window);
    }
}

namespace
{
struct Repeat
{
    float differences = 0.0f; // of the newest band samples from the band a lag before them
    float power = 0.0f;       // of both
};

/** Of the newest `samples` band samples (a multiple of four, from `now` on), how closely they
    repeat at a lag (fractional, interpolated). */
Repeat repeatAt (const float* now, float lag, int samples) noexcept
{
    const int whole = static_cast<int> (lag);
    const float* ago = now + whole;
    const auto fraction = Float4::broadcast (lag - static_cast<float> (whole));
    auto differences = Float4::zero(), power = Float4::zero();
    for (int i = 0; i < samples; i += 4)
    {
        const auto x = Float4{ _mm_loadu_ps (now + i) };
        const auto before0 = Float4{ _mm_loadu_ps (ago + i) };
        const auto before = before0 + fraction * (Float4{ _mm_loadu_ps (ago + i + 1) } - before0);
        differences += (x - before) * (x - before);
        power += x * x + before * before;
    }
    return { sumOfLanes (differences), sumOfLanes (power) };
}

/** As many of the newest band samples as the look back `lag` still finds in the history, up to
    octaveAboveSamples, four at a time. */
int samplesWithin (float lag) noexcept
{
    return std::min (PreciseTracker::octaveAboveSamples,
                     (PreciseTracker::historyLength - 2 - static_cast<int> (lag)) & ~3);
}
} // namespace

bool PreciseTracker::givesTheSameSub (float pitchHz, float heldSubHz) noexcept
{
    return pitchHz >= lowestHz && pitchHz <= highestHz &&
           std::abs (subFrequency (pitchHz) - heldSubHz) <= agreement * heldSubHz;
}

float PreciseTracker::fitAnOctaveAboveTheComb (const ChannelAnalysis& channel) noexcept
{
    // The old note rings on at the combed period, and repeats less well at half of it; a note an
    // octave up repeats at both, and the combed period's look back reaches past its onset.
    const int samples = samplesWithin (channel.combLag);
    if (samples <= 0)
        return 1.0f;
    const float* now = channel.band.data() + channel.newest;
    const auto half = repeatAt (now, 0.5f * channel.combLag, samples);
    const auto whole = repeatAt (now, channel.combLag, samples);
    if (half.differences >= octaveAboveFit * half.power || half.differences >= octaveAboveShare * whole.differences)
        return 1.0f;
    return half.differences / half.power;
}

bool PreciseTracker::repeatsAnOctaveBelowTheComb (const ChannelAnalysis& channel) noexcept
{
    // A note an octave down repeats at twice the combed period, and not at the period itself (its
    // odd harmonics); the old note repeats at both. A note a fifth up (two thirds of that period)
    // repeats at twice it too: it is told by repeating at its own period.
    const float twice = 2.0f * channel.combLag;
    const int samples = samplesWithin (twice);
    if (samples <= 0)
        return false;
    const float* now = channel.band.data() + channel.newest;
    const auto below = repeatAt (now, twice, samples);
    if (below.differences >= octaveBelowFit * below.power)
        return false;
    const float limit = below.differences * (1.0f / octaveAboveShare);
    return repeatAt (now, channel.combLag, samples).differences > limit &&
           repeatAt (now, twice * (1.0f / 3.0f), samples).differences > limit;
}
