#pragma once

#include "Float4.h"

/** Rational approximation of tanh for |x| <= 5 (odd, T(1) ~ 0.76159, T(5) ~ 1.00001):
        T(x) = x (((x^2 + 378) x^2 + 17325) x^2 + 135135) / (((28 x^2 + 3150) x^2 + 62370) x^2 + 135135)
    Callers limit the input to [-5, 5], which keeps the denominator at or above 135135. */
inline lowkraft::Float4 saturate (lowkraft::Float4 x) noexcept
{
    using lowkraft::Float4;
    const auto x2 = x * x;
    const auto numerator =
        ((x2 + Float4::broadcast (378.0f)) * x2 + Float4::broadcast (17325.0f)) * x2 + Float4::broadcast (135135.0f);
    const auto denominator =
        ((Float4::broadcast (28.0f) * x2 + Float4::broadcast (3150.0f)) * x2 + Float4::broadcast (62370.0f)) * x2 +
        Float4::broadcast (135135.0f);
    return x * numerator / denominator;
}

inline float saturate (float x) noexcept
{
    return saturate (lowkraft::Float4::broadcast (x)).lane (0);
}

/** The two harmonic shapers and the wet-only drive.

    body:  a = clamp (b * bodyDrive, -5, 5);  bodyH = (T(a) - b) * (bodyEnvGain * env + bodyGain)
    bite:  u = 0.22 b + (b - low);  c = clamp (u * biteDrive, -5, 5);  biteH = (T(c) - u) * biteGain
    h = bodyH + biteH * (1 + env)
    drive: wet = T (clamp (wet * driveGain, -5, 5))
    Subtracting the undriven band leaves the distortion products (and the band's gain change). */
struct HarmonicShapers
{
    struct BlockConstants
    {
        lowkraft::Float4 bodyDrive, bodyEnvGain, bodyGain, biteDrive, biteGain, driveGain;
    };

    /** body and bite are the block's clamped settings. */
    static BlockConstants makeBlockConstants (float body, float bite) noexcept
    {
        return makeConstants (lowkraft::Float4::broadcast (body), lowkraft::Float4::broadcast (bite));
    }

    /** The same lane by lane, so that gliding settings can give each frame its own. */
    static BlockConstants makeConstants (lowkraft::Float4 body, lowkraft::Float4 bite) noexcept
    {
        using lowkraft::Float4;
        const auto one = Float4::broadcast (1.0f);
        return { one + Float4::broadcast (9.0f) * body, Float4::broadcast (0.26f) * body,
                 Float4::broadcast (0.34f) * body,      one + Float4::broadcast (13.0f) * bite,
                 Float4::broadcast (0.3f) * bite,       (bite + body) * Float4::broadcast (0.7f) + one };
    }

    /** Lane by lane, so the lanes may hold two channels or two samples of two channels. */
    static lowkraft::Float4 harmonics (lowkraft::Float4 bodyBand, lowkraft::Float4 lowBand, lowkraft::Float4 envAmount,
                                       const BlockConstants& k) noexcept
    {
        using namespace lowkraft;
        const auto limit = Float4::broadcast (5.0f);
        const auto a = clamp (bodyBand * k.bodyDrive, -limit, limit);
        const auto bodyH = (saturate (a) - bodyBand) * (k.bodyEnvGain * envAmount + k.bodyGain);

        const auto u = Float4::broadcast (0.22f) * bodyBand + (bodyBand - lowBand);
        const auto c = clamp (u * k.biteDrive, -limit, limit);
        const auto biteH = (saturate (c) - u) * k.biteGain;

        return bodyH + biteH * (Float4::broadcast (1.0f) + envAmount);
    }

    static lowkraft::Float4 drive (lowkraft::Float4 wet, const BlockConstants& k) noexcept
    {
        using lowkraft::Float4;
        const auto limit = Float4::broadcast (5.0f);
        return saturate (clamp (wet * k.driveGain, -limit, limit));
    }
};
