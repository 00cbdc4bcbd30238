#pragma once

#include "ParabolicSine.h"

/** The sub tone one octave below the followed pitch, and the envelope-driven movement.

    Per channel and sample:
        f    = p (halved once when following), halved while >= 55.01 (at most twice), in [28, 55]
        lfo  = psin (lfoPhase),  lfoPhase += ((3.25 env + 1.25) movement + 0.35) * 2pi / fs
        sub  = psin (subPhase) * env * subLevel,  subPhase += f * 2pi / fs * (1 + vibratoDepth * lfo)
        m    = 1 + movement * ((env - 0.45) * 0.2 + 0.24 * lfo)      (motion factor of the harmonics) */
struct SubOscillator
{
    lowkraft::Float4 lfoPhase = lowkraft::Float4::zero();
    lowkraft::Float4 subPhase = lowkraft::Float4::zero();

    struct BlockConstants
    {
        lowkraft::Float4 movement, subLevel, vibratoDepth, twoPiOverFs, followScale;
    };

    /** sub and movement are the block's clamped settings. */
    static BlockConstants makeBlockConstants (float sub, float movement, bool follow, float fs) noexcept
    {
        using lowkraft::Float4;
        BlockConstants k;
        k.twoPiOverFs = Float4::broadcast (6.2831855f / fs);
        k.followScale = Float4::broadcast (follow ? 0.5f : 1.0f); // one octave down when following
        setAmounts (k, Float4::broadcast (sub), Float4::broadcast (movement));
        return k;
    }

    /** The constants that depend on Depth and Movement, lane by lane (so gliding settings can give
        each frame its own): subLevel = (0.33 sub + 0.13) sub, vibratoDepth = 0.075 movement. */
    static void setAmounts (BlockConstants& k, lowkraft::Float4 sub, lowkraft::Float4 movement) noexcept
    {
        using lowkraft::Float4;
        k.movement = movement;
        k.subLevel = (Float4::broadcast (0.33f) * sub + Float4::broadcast (0.13f)) * sub;
        k.vibratoDepth = Float4::broadcast (0.075f) * movement;
    }

    void reset() noexcept { *this = SubOscillator(); }

    struct Output
    {
        lowkraft::Float4 sub, motion;
    };

    /** The sub's frequency for a followed pitch: an octave down when following (followScale 0.5,
        else 1), then folded down by octaves (at most two) while at or above 55.01 Hz, and kept
        within 28 to 55 Hz. Halving is a multiplication by 0.5 or 1, exact either way. */
    static lowkraft::Float4 subFrequency (lowkraft::Float4 pitchHz, lowkraft::Float4 followScale) noexcept
    {
        using namespace lowkraft;
        const auto half = Float4::broadcast (0.5f);
        const auto one = Float4::broadcast (1.0f);
        const auto foldAbove = Float4::broadcast (55.01f);
        auto frequency = pitchHz * followScale;
        frequency = frequency * subtractWhere (greaterEqual (frequency, foldAbove), one, half);
        frequency = frequency * subtractWhere (greaterEqual (frequency, foldAbove), one, half);
        return clamp (frequency, Float4::broadcast (28.0f), Float4::broadcast (55.0f));
    }

    /** The LFO's phase step: ((3.25 env + 1.25) movement + 0.35) 2pi / fs. */
    static lowkraft::Float4 lfoStep (lowkraft::Float4 envAmount, const BlockConstants& k) noexcept
    {
        using lowkraft::Float4;
        return ((Float4::broadcast (3.25f) * envAmount + Float4::broadcast (1.25f)) * k.movement +
                Float4::broadcast (0.35f)) *
               k.twoPiOverFs;
    }

    /** The sub's phase step, with vibrato: f 2pi / fs (1 + vibratoDepth lfo). */
    static lowkraft::Float4 subStep (lowkraft::Float4 frequency, lowkraft::Float4 lfo, const BlockConstants& k) noexcept
    {
        using lowkraft::Float4;
        return frequency * k.twoPiOverFs * (Float4::broadcast (1.0f) + k.vibratoDepth * lfo);
    }

    /** phase + step, less 2pi once if that reaches 2pi: the phase stays in [0, 2pi). */
    static lowkraft::Float4 advance (lowkraft::Float4 phase, lowkraft::Float4 step) noexcept
    {
        using namespace lowkraft;
        const auto twoPi = Float4::broadcast (6.2831855f);
        phase = phase + step;
        return subtractWhere (greaterEqual (phase, twoPi), phase, twoPi);
    }

    static lowkraft::Float4 subTone (lowkraft::Float4 subSine, lowkraft::Float4 envAmount,
                                     const BlockConstants& k) noexcept
    {
        return subSine * envAmount * k.subLevel;
    }

    static lowkraft::Float4 motion (lowkraft::Float4 envAmount, lowkraft::Float4 lfo, const BlockConstants& k) noexcept
    {
        using lowkraft::Float4;
        return Float4::broadcast (1.0f) +
               k.movement * ((envAmount - Float4::broadcast (0.45f)) * Float4::broadcast (0.2f) +
                             Float4::broadcast (0.24f) * lfo);
    }

    /** One whole sample. The engine runs the same pieces, the phase updates sample by sample and
        the rest for two samples at a time. */
    Output process (lowkraft::Float4 pitchHz, lowkraft::Float4 envAmount, const BlockConstants& k) noexcept
    {
        lfoPhase = advance (lfoPhase, lfoStep (envAmount, k));
        const auto lfo = psin (lfoPhase);
        subPhase = advance (subPhase, subStep (subFrequency (pitchHz, k.followScale), lfo, k));
        return { subTone (psin (subPhase), envAmount, k), motion (envAmount, lfo, k) };
    }
};
