// The precise tracker's choice of octave for the sub: which of a pitch's octaves gives the sub
// the same frequency, and which side of a fold edge a note keeps.
//
// The sub folds at 55.01 Hz: near the pitches where its octave changes (110.02 and 220.04 Hz) a
// note keeps the octave it started with, so that a note played sharp or bent there does not flip
// the sub by an octave. Of the octaves that give the sub the same frequency the tracker holds the
// one nearest the glided pitch, so that octave jumps of a line leave the sub still (never one
// within 35 cents of a fold edge, where a small move of the pitch would flip the sub).

#include "engine/PreciseTracker.h"

#include <algorithm>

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
