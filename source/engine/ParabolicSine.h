#pragma once

#include "Float4.h"

/** Fast sine for a phase in [0, 2pi), exact at multiples of pi/2 and at pi/6 and 5pi/6, within
    about 0.0011 of the sine elsewhere:
        q = phase - 2pi if phase >= pi, else phase            (q in [-pi, pi))
        y = 4/pi * q - 4/pi^2 * q * |q|                       (parabola through the sine's zeros)
        psin = y + 0.225 * (y * |y| - y)                      (correction towards the sine) */
inline lowkraft::Float4 psin (lowkraft::Float4 phase) noexcept
{
    using namespace lowkraft;
    const auto q =
        subtractWhere (greaterEqual (phase, Float4::broadcast (3.1415927f)), phase, Float4::broadcast (6.2831855f));
    const auto y = Float4::broadcast (1.2732395f) * q - Float4::broadcast (0.40528473f) * q * abs (q);
    return y + Float4::broadcast (0.225f) * (y * abs (y) - y);
}

inline float psin (float phase) noexcept
{
    return psin (lowkraft::Float4::broadcast (phase)).lane (0);
}
