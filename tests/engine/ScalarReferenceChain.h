/*
 * Turns an input sample pair into a processed one in three passes per sample: the first limits the
 * input, splits off two low bands and updates envelope and pitch; the second builds the sub
 * oscillator and the harmonics from them; the third mixes, filters and writes back. The passes are
 * separate because the tracker and the mono lows need both channels at once. Levels and
 * coefficients are derived once per block from the settings, while filter states, phases, pitch
 * and envelopes carry over between blocks. prepare must run before process, since it sets the
 * rate-dependent coefficients and clears that state.
 */
#pragma once

#include "engine/EngineTypes.h"
#include "engine/PreciseTracker.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

/** A plain scalar model of the whole bass impact chain, one channel and one operation at a time,
    written without lanes, masks or batching. The engine must give the same samples: it is the
    check that its vector arrangement changes no result.

    Every expression keeps the left-to-right order of the chain's equations, in single precision.
    The precise pitch tracker, which has tests of its own, is the engine's: it takes the two
    channels' low band side by side, sample by sample, and hands over the pitch and the voicing. */
namespace scalar_reference
{
// NaN passes through unchanged because both comparisons are false, so callers test for finite
// values first where that matters.
inline float clampTo (float x, float low, float high)
{
    return std::min (std::max (x, low), high);
}

// Expects a phase within [0, 2 pi), folds it to [-pi, pi) and refines a parabola. For pi/6 the
// parabola gives 0.556 and the correction brings it to 0.5.
inline float parabolicSine (float phase)
{
    const float q = phase >= 3.1415927f ? phase - 6.2831855f : phase;
    const float y = 1.2732395f * q - 0.40528473f * q * std::abs (q);
    return y + 0.225f * (y * std::abs (y) - y);
}

// Callers clamp to -5..5, where the result reaches about 1.00001. Further out it would grow like x
// / 28 instead of levelling off.
inline float rationalTanh (float x)
{
    const float x2 = x * x;
    return x * (((x2 + 378.0f) * x2 + 17325.0f) * x2 + 135135.0f) /
           (((28.0f * x2 + 3150.0f) * x2 + 62370.0f) * x2 + 135135.0f);
}

struct Chain
{
    float fs = 44100.0f;
    float lowCoef = 0.0f, bodyCoef = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    float lowState[2]{}, bodyState[2]{}, envelope[2]{};
    float rawPitch[2]{ 55.0f, 55.0f }, glidedPitch[2]{ 55.0f, 55.0f }, confidence[2]{}, previousLow[2]{};
    // Samples since the last upward zero crossing of the low band.
    int periodCount[2]{};
    float subPhase[2]{}, lfoPhase[2]{};
    float trenchS1[2][2]{}, trenchS2[2][2]{}; // [section][channel]
    bool trenchWasOn = false;
    PreciseTracker tracker;
    // Copies of a Chain share this object, so two copies must not run the precise tracker
    // independently.
    std::shared_ptr<PreciseTracker::Analysis> trackerAnalysis = std::make_shared<PreciseTracker::Analysis>();
    bool preciseWasOn = false;

    void prepare (double sampleRate)
    {
        fs = static_cast<float> (std::max (sampleRate, 1.0));
        lowCoef = std::exp (-565.4867f / fs);
        bodyCoef = std::exp (-1633.6282f / fs);

        const float w0 = 125.66371f / fs;
        const float cs = std::cos (w0);
        const float alpha = std::sin (w0) * 1.4142135f * 0.5f;
        const float a0 = 1.0f + alpha;
        // High-pass coefficients: b0 + b1 + b2 is zero, so a constant input dies away.
        b0 = (1.0f + cs) * 0.5f / a0;
        b1 = -(1.0f + cs) / a0;
        b2 = b0;
        a1 = -2.0f * cs / a0;
        a2 = (1.0f - alpha) / a0;

        // Assigning a default Chain clears all running state; the coefficients are then put back
        // one by one. A new coefficient field must be restored here too, or it falls back to its
        // default.
        const Chain prepared = *this;
        *this = Chain();
        fs = prepared.fs;
        lowCoef = prepared.lowCoef;
        bodyCoef = prepared.bodyCoef;
        b0 = prepared.b0;
        b1 = prepared.b1;
        b2 = prepared.b2;
        a1 = prepared.a1;
        a2 = prepared.a2;
    }

    /** Runs one block in place; right is null for a one-channel block. */
    void process (float* left, float* right, int numSamples, const EngineSettings& settings)
    {
        // An empty block leaves the tracker switch below pending for the next block that has
        // samples.
        if (numSamples <= 0)
            return;

        // -100 dB and below is exact silence.
        const float g = settings.outputDb > -100.0f ? std::pow (10.0f, settings.outputDb * 0.05f) : 0.0f;
        const float sub = clampTo (settings.sub, 0.0f, 1.0f);
        const float body = clampTo (settings.body, 0.0f, 1.0f);
        const float bite = clampTo (settings.bite, 0.0f, 1.0f);
        const float movement = clampTo (settings.movement, 0.0f, 1.0f);
        const float mix = clampTo (settings.mix, 0.0f, 1.0f);
        const float attack = std::exp (-1.0f / (fs * 0.008f));
        const float release = std::exp (-1.0f / (fs * 0.18f));

        const float decay = std::exp (-1.0f / (fs * 0.45f));
        const float glide = 1.0f - std::exp (-1.0f / (fs * 0.035f));

        const float subLevel = (0.33f * sub + 0.13f) * sub;
        const float vibratoDepth = 0.075f * movement;
        const float twoPiOverFs = 6.2831855f / fs;

        const float bodyDrive = 1.0f + 9.0f * body;
        const float bodyEnvGain = 0.26f * body;
        const float bodyGain = 0.34f * body;
        const float biteDrive = 1.0f + 13.0f * bite;
        const float biteGain = 0.3f * bite;
        const float driveGain = (bite + body) * 0.7f + 1.0f;

        // Switching trackers: the precise one starts from rest holding the classic glided pitch and
        // confidence; the classic one afresh at the precise ones, the first crossing only starting
        // the count.
        const bool precise = settings.pitchTracking == PitchTracking::precise;
        if (precise && !preciseWasOn)
        {
            tracker.restartFrom (lowkraft::Float4{ _mm_setr_ps (glidedPitch[0], glidedPitch[1], 0.0f, 0.0f) },
                                 lowkraft::Float4{ _mm_setr_ps (confidence[0], confidence[1], 0.0f, 0.0f) },
                                 *trackerAnalysis);
        }
        else if (!precise && preciseWasOn)
            for (int c = 0; c < 2; ++c)
            {
                glidedPitch[c] = rawPitch[c] = tracker.glidedPitch.lane (c);
                confidence[c] = tracker.confidence.lane (c);
                // lowState runs in both modes, so this is the previous sample's low band. A value
                // left from before the switch could fake a crossing.
                previousLow[c] = lowState[c];
                // The count stays negative for 2^30 samples, so the next crossing is treated as a
                // period of 1, gives f = fs and is rejected as above 220 Hz; it then sets the
                // count to 0.
                periodCount[c] = -(1 << 30);
            }
        preciseWasOn = precise;
        const auto trackerConstants = PreciseTracker::makeBlockConstants (fs, settings.follow);

        for (int i = 0; i < numSamples; ++i)
        {
            float x[2]{ left[i], right != nullptr ? right[i] : left[i] };
            float low[2], bodyBand[2], envAmount[2], s[2], m[2], h[2];
            PreciseTracker::Output tracked{};

            for (int c = 0; c < 2; ++c)
            {
                // A NaN or infinity must be stopped here, or it would stay in the recursive filter
                // states.
                x[c] = std::isfinite (x[c]) ? clampTo (x[c], -16.0f, 16.0f) : 0.0f;

                lowState[c] = lowCoef * lowState[c] + (1.0f - lowCoef) * x[c];
                bodyState[c] = bodyCoef * bodyState[c] + (1.0f - bodyCoef) * x[c];
                low[c] = lowState[c];
                bodyBand[c] = bodyState[c];

                const float a = std::abs (low[c]);
                const float envCoef = envelope[c] <= a ? attack : release;
                envelope[c] = a + envCoef * (envelope[c] - a);
                // Full scale is reached at an envelope of 0.25.
                envAmount[c] = clampTo (4.0f * envelope[c], 0.0f, 1.0f);

                if (precise)
                {
                    // Waits for the second channel so that both inputs are already limited.
                    if (c == 1)
                        tracked = tracker.process (lowkraft::Float4{ _mm_setr_ps (x[0], x[1], 0.0f, 0.0f) },
                                                   trackerConstants, *trackerAnalysis);
                }
                else
                {
                    // Pitch follower
                    periodCount[c] += 1;
                    bool hit = false;
                    if (previousLow[c] <= 0.0f && low[c] > 0.0f)
                    {
                        const float f = fs / static_cast<float> (std::max (periodCount[c], 1));
                        // At 48000 Hz this accepts periods of 219 to 1920 samples.
                        if (f >= 25.0f && f <= 220.0f)
                        {
                            rawPitch[c] = f;
                            hit = true;
                        }
                        // A rejected period also restarts the count, so the next one is measured
                        // from this crossing.
                        periodCount[c] = 0;
                    }
                    previousLow[c] = low[c];
                    confidence[c] = hit ? 1.0f : confidence[c] * decay;
                    // Without a new hit, confidence falls from 1 to 0.03 in about 1.58 s; the
                    // target then returns to 55 Hz.
                    const float target = settings.follow && confidence[c] >= 0.03f ? rawPitch[c] : 55.0f;
                    glidedPitch[c] += (target - glidedPitch[c]) * glide;
                }
            }

            for (int c = 0; c < 2; ++c)
            {
                const float p = precise ? tracked.pitchHz.lane (c) : glidedPitch[c];

                // Sub oscillator and movement
                float f = settings.follow ? p / 2.0f : p;
                // Halves until the sub fits: a followed 180 Hz gives 90, then 45. The 0.01 margin
                // leaves a value a hair above 55 to the clamp instead of dropping it an octave.
                if (f >= 55.01f)
                    f /= 2.0f;
                if (f >= 55.01f)
                    f /= 2.0f;
                f = clampTo (f, 28.0f, 55.0f);

                // With full movement the rate runs from 1.6 Hz at no envelope to 4.85 Hz at full;
                // without movement it is 0.35 Hz.
                lfoPhase[c] += ((3.25f * envAmount[c] + 1.25f) * movement + 0.35f) * twoPiOverFs;
                if (lfoPhase[c] >= 6.2831855f)
                    lfoPhase[c] -= 6.2831855f;
                const float lfo = parabolicSine (lfoPhase[c]);

                subPhase[c] += f * twoPiOverFs * (1.0f + vibratoDepth * lfo);
                if (subPhase[c] >= 6.2831855f)
                    subPhase[c] -= 6.2831855f;
                // Holding the phase at zero makes the next note's sub start from a zero crossing.
                if (precise && tracked.voicing.lane (c) < PreciseTracker::silentVoicing)
                    subPhase[c] = 0.0f;
                s[c] = parabolicSine (subPhase[c]) * envAmount[c] * subLevel;
                if (precise)
                    s[c] = s[c] * tracked.voicing.lane (c);
                m[c] = 1.0f + movement * ((envAmount[c] - 0.45f) * 0.2f + 0.24f * lfo);

                // Harmonics
                const float b = bodyBand[c];
                // Subtracting b leaves just what the saturation adds, and with body at 0 both
                // gains are 0.
                const float bodyH =
                    (rationalTanh (clampTo (b * bodyDrive, -5.0f, 5.0f)) - b) * (bodyEnvGain * envAmount[c] + bodyGain);
                const float u = 0.22f * b + (b - low[c]);
                const float biteH = (rationalTanh (clampTo (u * biteDrive, -5.0f, 5.0f)) - u) * biteGain;
                h[c] = bodyH + biteH * (1.0f + envAmount[c]);
            }

            // Taken before the channel loop, with the flag updated after it, so both channels
            // clear their filters on the same sample.
            const bool trenchWasOnBefore = trenchWasOn;
            for (int c = 0; c < 2; ++c)
            {
                const float dry = settings.monoLows ? x[c] - low[c] + (low[0] + low[1]) * 0.5f : x[c];
                float wet = dry + s[c] + m[c] * h[c];
                if (settings.drive)
                    wet = rationalTanh (clampTo (wet * driveGain, -5.0f, 5.0f));

                float y = (x[c] + mix * (wet - x[c])) * g;

                if (settings.killTrench)
                {
                    // The states stand still while the filter is off; old values would sound as a
                    // click.
                    if (!trenchWasOnBefore)
                        for (int section = 0; section < 2; ++section)
                            trenchS1[section][c] = trenchS2[section][c] = 0.0f;

                    for (int section = 0; section < 2; ++section)
                    {
                        const float v = y;
                        const float out = b0 * v + trenchS1[section][c];
                        // Reads trenchS2 from the previous sample, so it must come before the line
                        // that updates it.
                        trenchS1[section][c] = b1 * v - a1 * out + trenchS2[section][c];
                        trenchS2[section][c] = b2 * v - a2 * out;
                        y = out;
                    }
                }

                y = std::isfinite (y) ? clampTo (y, -16.0f, 16.0f) : 0.0f;

                // For a one-channel block the second channel is computed from a copy of left and
                // dropped.
                if (c == 0)
                    left[i] = y;
                else if (right != nullptr)
                    right[i] = y;
            }
            trenchWasOn = settings.killTrench;
        }
    }
};
} // namespace scalar_reference
