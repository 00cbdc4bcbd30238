#pragma once

#include "Float4.h"

#include <cmath>

/** The 24 dB/oct infrasonic high-pass at 20 Hz: two identical second-order Butterworth sections
    (cookbook high-pass, Q = 1/sqrt 2) in transposed direct form II,
        out = b0 v + s1;  s1 = b1 v - a1 out + s2;  s2 = b2 v - a2 out.
    It runs only while switched on and starts from rest every time it is switched on. */
struct TrenchFilter
{
    // b0, b1, b2, a1, a2, already divided by a0; the construction values pass the signal through.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    struct Section
    {
        lowkraft::Float4 s1 = lowkraft::Float4::zero();
        lowkraft::Float4 s2 = lowkraft::Float4::zero();
    };
    Section sections[2];

    bool wasOn = false;

    void setSampleRate (float fs) noexcept
    {
        const float w0 = 125.66371f / fs; // 2pi 20 / fs
        const float cs = std::cos (w0);
        const float alpha = std::sin (w0) * 1.4142135f * 0.5f;
        const float a0 = 1.0f + alpha;
        b0 = (1.0f + cs) * 0.5f / a0;
        b1 = -(1.0f + cs) / a0;
        b2 = b0;
        a1 = -2.0f * cs / a0;
        a2 = (1.0f - alpha) / a0;
        clearState();
    }

    void clearState() noexcept
    {
        sections[0] = {};
        sections[1] = {};
    }

    void reset() noexcept
    {
        clearState();
        wasOn = false;
    }

    struct Coefficients
    {
        lowkraft::Float4 b0, b1, b2, a1, a2;
    };

    Coefficients coefficients() const noexcept
    {
        using lowkraft::Float4;
        return { Float4::broadcast (b0), Float4::broadcast (b1), Float4::broadcast (b2),
                 Float4::broadcast (a1), Float4::broadcast (a2) };
    }

    lowkraft::Float4 process (lowkraft::Float4 y, const Coefficients& k) noexcept
    {
        for (auto& section : sections)
        {
            const auto out = k.b0 * y + section.s1;
            section.s1 = k.b1 * y - k.a1 * out + section.s2;
            section.s2 = k.b2 * y - k.a2 * out;
            y = out;
        }
        return y;
    }
};
