#pragma once

#include "Float4.h"

#include <cmath>

/** Per-channel bass pitch from the spacing of upward zero crossings of the low band.

    A crossing on sample n after one on sample n - P measures f = fs / P. Periods between 25 Hz and
    220 Hz (inclusive) are accepted: rawPitch = f and confidence = 1. Otherwise the confidence
    decays with a 0.45 s time constant; below 0.03 (about 1.58 s after the last accepted period)
    the target falls back to 55 Hz, as it does when following is off. The output glides towards
    the target with a 35 ms time constant: glided += (target - glided) * glide. */
struct PitchFollower
{
    static constexpr float fallbackHz = 55.0f;
    static constexpr float lowestHz = 25.0f;
    static constexpr float highestHz = 220.0f;
    static constexpr float confidenceThreshold = 0.03f;

    __m128i periodCount = _mm_setzero_si128();
    lowkraft::Float4 previousLow = lowkraft::Float4::zero();
    lowkraft::Float4 rawPitch = lowkraft::Float4::broadcast (fallbackHz);
    lowkraft::Float4 confidence = lowkraft::Float4::zero();
    lowkraft::Float4 glidedPitch = lowkraft::Float4::broadcast (fallbackHz);

    /** Constants of one block: the coefficients depend on the sample rate only. */
    struct BlockConstants
    {
        lowkraft::Float4 sampleRate, decay, glide, followMask;
    };

    static BlockConstants makeBlockConstants (float fs, bool follow) noexcept
    {
        using lowkraft::Float4;
        return { Float4::broadcast (fs), Float4::broadcast (std::exp (-1.0f / (fs * 0.45f))),
                 Float4::broadcast (1.0f - std::exp (-1.0f / (fs * 0.035f))), lowkraft::maskFromBool (follow) };
    }

    void reset() noexcept { *this = PitchFollower(); }

    /** Starts afresh from a pitch that another tracker held, on the low band's current value:
        output and target at that pitch with the given confidence, and no crossing seen yet. The
        first crossing only starts the count (a count this far below zero gives fs, out of range),
        so no period is made up from samples the follower never saw. */
    void restartFrom (lowkraft::Float4 pitchHz, lowkraft::Float4 heldConfidence, lowkraft::Float4 low) noexcept
    {
        reset();
        periodCount = _mm_set1_epi32 (noCrossingYet);
        previousLow = low;
        rawPitch = pitchHz;
        confidence = heldConfidence;
        glidedPitch = pitchHz;
    }

    static constexpr int noCrossingYet = -(1 << 30); // about six hours at 48 kHz before it reaches 0

    /** One sample: takes the low band, returns the glided pitch in Hz. */
    lowkraft::Float4 process (lowkraft::Float4 low, const BlockConstants& k) noexcept
    {
        using namespace lowkraft;
        const auto one = _mm_set1_epi32 (1);
        periodCount = _mm_add_epi32 (periodCount, one);

        const auto crossing = bitAnd (lessEqual (previousLow, Float4::zero()), greaterThan (low, Float4::zero()));
        previousLow = low;
        confidence = confidence * k.decay;

        // A crossing comes once per period at most, so its division sits behind a branch that
        // is nearly always predicted right. A hit overrides the decayed confidence with 1.
        if (laneBits (crossing) != 0)
        {
            const auto divisor = _mm_cvtepi32_ps (maxInt (periodCount, one)); // f = fs / max (count, 1)
            const auto frequency = k.sampleRate / Float4{ divisor };
            const auto inRange = bitAnd (greaterEqual (frequency, Float4::broadcast (lowestHz)),
                                         lessEqual (frequency, Float4::broadcast (highestHz)));
            const auto hit = bitAnd (crossing, inRange);

            rawPitch = select (hit, frequency, rawPitch);
            confidence = select (hit, Float4::broadcast (1.0f), confidence);
            periodCount = _mm_andnot_si128 (_mm_castps_si128 (crossing.v), periodCount);
        }

        const auto confident = greaterEqual (confidence, Float4::broadcast (confidenceThreshold));
        const auto target = select (bitAnd (k.followMask, confident), rawPitch, Float4::broadcast (fallbackHz));
        glidedPitch = glidedPitch + (target - glidedPitch) * k.glide;
        return glidedPitch;
    }

private:
    static __m128i maxInt (__m128i a, __m128i b) noexcept
    {
        const auto aGreater = _mm_cmpgt_epi32 (a, b);
        return _mm_or_si128 (_mm_and_si128 (aGreater, a), _mm_andnot_si128 (aGreater, b));
    }
};
