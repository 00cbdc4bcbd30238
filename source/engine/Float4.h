#pragma once

#include <emmintrin.h>

namespace lowkraft
{
/** Four single-precision lanes in one SSE register. The engine keeps every per-channel quantity
    in one of these: lane 0 = left, lane 1 = right, lanes 2 and 3 are computed and ignored.
    Each operator is one IEEE single-precision operation per lane, so a chain of them gives the
    same result as the scalar chain written in the same order. */
struct Float4
{
    __m128 v;

    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    static Float4 leftRight (float left, float right) noexcept { return { _mm_setr_ps (left, right, 0.0f, 0.0f) }; }
    static Float4 zero() noexcept { return { _mm_setzero_ps() }; }

    float lane (int index) const noexcept
    {
        alignas (16) float values[4];
        _mm_store_ps (values, v);
        return values[index & 3];
    }

    void setLane (int index, float x) noexcept
    {
        alignas (16) float values[4];
        _mm_store_ps (values, v);
        values[index & 3] = x;
        v = _mm_load_ps (values);
    }
};

inline Float4 operator+ (Float4 a, Float4 b) noexcept
{
    return { _mm_add_ps (a.v, b.v) };
}
inline Float4 operator- (Float4 a, Float4 b) noexcept
{
    return { _mm_sub_ps (a.v, b.v) };
}
inline Float4 operator* (Float4 a, Float4 b) noexcept
{
    return { _mm_mul_ps (a.v, b.v) };
}
inline Float4 operator/ (Float4 a, Float4 b) noexcept
{
    return { _mm_div_ps (a.v, b.v) };
}
inline Float4 operator- (Float4 a) noexcept
{
    return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) };
}

inline Float4& operator+= (Float4& a, Float4 b) noexcept
{
    return a = a + b;
}

inline Float4 min (Float4 a, Float4 b) noexcept
{
    return { _mm_min_ps (a.v, b.v) };
}
inline Float4 max (Float4 a, Float4 b) noexcept
{
    return { _mm_max_ps (a.v, b.v) };
}
inline Float4 abs (Float4 a) noexcept
{
    return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) };
}
inline Float4 clamp (Float4 x, Float4 low, Float4 high) noexcept
{
    return min (max (x, low), high);
}

/** Lane masks: all bits set where the comparison holds, all clear elsewhere. */
inline Float4 lessEqual (Float4 a, Float4 b) noexcept
{
    return { _mm_cmple_ps (a.v, b.v) };
}
inline Float4 lessThan (Float4 a, Float4 b) noexcept
{
    return { _mm_cmplt_ps (a.v, b.v) };
}
inline Float4 greaterEqual (Float4 a, Float4 b) noexcept
{
    return { _mm_cmpge_ps (a.v, b.v) };
}
inline Float4 greaterThan (Float4 a, Float4 b) noexcept
{
    return { _mm_cmpgt_ps (a.v, b.v) };
}
inline Float4 bitAnd (Float4 a, Float4 b) noexcept
{
    return { _mm_and_ps (a.v, b.v) };
}
inline Float4 bitOr (Float4 a, Float4 b) noexcept
{
    return { _mm_or_ps (a.v, b.v) };
}

/** mask ? a : b, lane by lane. */
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
{
    return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
}

/** The value where the mask is set, +0 elsewhere. */
inline Float4 keepWhere (Float4 mask, Float4 a) noexcept
{
    return { _mm_and_ps (mask.v, a.v) };
}

/** x - amount where the mask is set, x elsewhere: a conditional subtraction in two operations
    instead of a select's three, with the same result (x - 0 is x). */
inline Float4 subtractWhere (Float4 mask, Float4 x, Float4 amount) noexcept
{
    return x - keepWhere (mask, amount);
}

/** One bit per lane (bit 0 = lane 0) of a mask, to branch on whether any lane is set. */
inline int laneBits (Float4 mask) noexcept
{
    return _mm_movemask_ps (mask.v);
}

/** All bits set in every lane when the flag is true, clear otherwise. */
inline Float4 maskFromBool (bool flag) noexcept
{
    return { _mm_castsi128_ps (_mm_set1_epi32 (flag ? -1 : 0)) };
}

/** Lanes 2 and 3 of a moved down to lanes 0 and 1 (lanes 2 and 3 keep a's). */
inline Float4 highHalfDown (Float4 a) noexcept
{
    return { _mm_movehl_ps (a.v, a.v) };
}

/** Interleaved stereo frames in memory, [left, right] per frame:
    one frame to lanes 0 and 1 (lanes 2 and 3 zero) and back, */
inline Float4 loadFrame (const float* frame) noexcept
{
    return { _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (frame))) };
}
inline void storeFrame (float* frame, Float4 a) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (frame), a.v);
}

/** and two frames to all four lanes and back (16-byte aligned). */
inline Float4 loadFrames (const float* frames) noexcept
{
    return { _mm_load_ps (frames) };
}
inline void storeFrames (float* frames, Float4 a) noexcept
{
    _mm_store_ps (frames, a.v);
}

/** Lanes 0 and 1 exchanged (and 2 with 3): left sees right and right sees left. */
inline Float4 swapChannels (Float4 a) noexcept
{
    return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (2, 3, 0, 1)) };
}

/** Mask of the lanes that hold a finite number (neither infinite nor NaN). */
inline Float4 isFinite (Float4 a) noexcept
{
    return { _mm_cmple_ps (abs (a).v, _mm_set1_ps (3.40282347e+38f)) };
}
} // namespace lowkraft
