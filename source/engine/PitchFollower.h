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

    /** Constants that depend on the sample rate only, computed once per block. */
    struct BlockConstants
    {
        lowkraft::Float4 sampleRate, decay, glide;
    };

    static BlockConstants makeBlockConstants (float fs) noexcept
    {
        return { lowkraft::Float4::broadcast (fs),
                 lowkraft::Float4::broadcast (std::exp (-1.0f / (fs * 0.45f))),
                 lowkraft::Float4::broadcast (1.0f - std::exp (-1.0f / (fs * 0.035f))) };
    }

    void reset() noexcept { *this = PitchFollower(); }

    /** One sample: takes the low band, returns the glided pitch in Hz. followMask has all bits set
        where following is on. */
    lowkraft::Float4 process (lowkraft::Float4 low, lowkraft::Float4 followMask, const BlockConstants& k) noexcept
    {
        using namespace lowkraft;
        const auto one = _mm_set1_epi32 (1);
        periodCount = _mm_add_epi32 (periodCount, one);

        const auto crossing = bitAnd (lessEqual (previousLow, Float4::zero()), greaterThan (low, Float4::zero()));

        // f = fs / max (count, 1): the count only matters on a crossing, so it is computed always.
        const auto divisor = _mm_cvtepi32_ps (maxInt (periodCount, one));
        const auto frequency = k.sampleRate / Float4 { divisor };
        const auto inRange = bitAnd (greaterEqual (frequency, Float4::broadcast (lowestHz)),
                                     lessEqual (frequency, Float4::broadcast (highestHz)));
        const auto hit = bitAnd (crossing, inRange);

        rawPitch = select (hit, frequency, rawPitch);
        periodCount = _mm_andnot_si128 (_mm_castps_si128 (crossing.v), periodCount);
        previousLow = low;

        confidence = select (hit, Float4::broadcast (1.0f), confidence * k.decay);

        const auto confident = greaterEqual (confidence, Float4::broadcast (confidenceThreshold));
        const auto target = select (bitAnd (followMask, confident), rawPitch, Float4::broadcast (fallbackHz));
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
