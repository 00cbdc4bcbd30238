#pragma once

#include "Float4.h"

#include <cmath>

/** The 24 dB/oct infrasonic high-pass at 20 Hz: two identical second-order Butterworth sections
    (cookbook high-pass, Q = 1/sqrt 2) in transposed direct form II, for each section and channel
        out = b0 v + s1;  s1 = b1 v - a1 out + s2;  s2 = b2 v - a2 out
    with v the section's input (the second section's is the first one's output).
    It runs only while switched on and starts from rest every time it is switched on.

    The second section runs one frame behind the first, so that both fit in one register: lanes 0
    and 1 carry section 1 (left, right) at frame j and lanes 2 and 3 section 2 at frame j - 1, whose
    input, the first section's output at frame j - 1, came out of the previous step. The sections
    share their coefficients, so one step serves both, and each lane still computes exactly its own
    section's equations. */
struct TrenchFilter
{
    // b0, b1, b2, a1, a2, already divided by a0; the construction values pass the signal through.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // Section 1 of left and right in lanes 0 and 1, section 2 in lanes 2 and 3.
    lowkraft::Float4 s1 = lowkraft::Float4::zero();
    lowkraft::Float4 s2 = lowkraft::Float4::zero();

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
        s1 = lowkraft::Float4::zero();
        s2 = lowkraft::Float4::zero();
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
        return { Float4::broadcast (b0), Float4::broadcast (b1), Float4::broadcast (b2), Float4::broadcast (a1),
                 Float4::broadcast (a2) };
    }

    /** Filters numFrames interleaved [left, right] frames in place. */
    void processFrames (float* frames, int numFrames, const Coefficients& k) noexcept
    {
        if (numFrames <= 0)
            return;
        auto carried = beginFrames (frames, k);
        for (int frame = 1; frame < numFrames; ++frame)
            carried = stepFrame (frames, frame, carried, k);
        endFrames (frames, numFrames, carried, k);
    }

    /** The same in three parts, for callers that interleave the filter with other work: the first
        frame, each further frame in order, and the end after the last. What one part returns is
        handed to the next: section 1's output of the frame before, section 2's input. */
    lowkraft::Float4 beginFrames (float* frames, const Coefficients& k) noexcept
    {
        // Section 1 only; section 2 keeps its state.
        const auto sectionTwoS1 = s1, sectionTwoS2 = s2;
        const auto out = step (lowkraft::loadFrame (frames), k);
        s1 = keepSectionTwoOf (s1, sectionTwoS1);
        s2 = keepSectionTwoOf (s2, sectionTwoS2);
        return out;
    }

    lowkraft::Float4 stepFrame (float* frames, int frame, lowkraft::Float4 carried, const Coefficients& k) noexcept
    {
        const auto out =
            step (lowkraft::Float4{ _mm_movelh_ps (lowkraft::loadFrame (frames + 2 * frame).v, carried.v) }, k);
        _mm_storeh_pi (reinterpret_cast<__m64*> (frames + 2 * (frame - 1)), out.v);
        return out;
    }

    void endFrames (float* frames, int numFrames, lowkraft::Float4 carried, const Coefficients& k) noexcept
    {
        // Section 2 only; section 1 keeps its state.
        const auto sectionOneS1 = s1, sectionOneS2 = s2;
        const auto out = step (lowkraft::Float4{ _mm_movelh_ps (_mm_setzero_ps(), carried.v) }, k);
        s1 = keepSectionTwoOf (sectionOneS1, s1);
        s2 = keepSectionTwoOf (sectionOneS2, s2);
        _mm_storeh_pi (reinterpret_cast<__m64*> (frames + 2 * (numFrames - 1)), out.v);
    }

private:
    lowkraft::Float4 step (lowkraft::Float4 v, const Coefficients& k) noexcept
    {
        const auto out = k.b0 * v + s1;
        s1 = k.b1 * v - k.a1 * out + s2;
        s2 = k.b2 * v - k.a2 * out;
        return out;
    }

    /** Section 1's lanes of the first, section 2's lanes of the second. */
    static lowkraft::Float4 keepSectionTwoOf (lowkraft::Float4 sectionOne, lowkraft::Float4 sectionTwo) noexcept
    {
        return { _mm_shuffle_ps (sectionOne.v, sectionTwo.v, _MM_SHUFFLE (3, 2, 1, 0)) };
    }
};
