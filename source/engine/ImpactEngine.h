#pragma once

#include "EngineTypes.h"
#include "HarmonicShapers.h"
#include "PitchFollower.h"
#include "PreciseTracker.h"
#include "SettingRamp.h"
#include "SubOscillator.h"
#include "TrenchFilter.h"

/** The bass impact signal chain, run in place on a mono or stereo block.

    Per sample and channel: sanitise the input, split off the 90 Hz low band and the 260 Hz body
    band, follow the envelope, track the pitch, make the sub tone and the motion factor, shape the
    harmonics, optionally mono-sum the low band, add everything to the dry signal, optionally
    drive it, blend with the input, trim, optionally high-pass at 20 Hz and sanitise the output.
    Left and right run side by side in the lanes of one four-wide register; the steps that carry
    no state from sample to sample take two frames at a time in all four lanes (see the .cpp).
    Every output sample is the one the chain's scalar equations give, bit for bit.

    Settings that change from one block to the next glide there sample by sample: Depth, Weight,
    Bite, Movement, Mix and the output gain in a straight line over 20 ms, and the Mono lows, Drive
    and Kill trench switches as a 10 ms crossfade of the two paths. Only the frames of a glide take
    the slower gliding loop; once everything has arrived, the chain is the exact one again. The
    first block after prepare, reset or skipGlides takes its settings at once. */
class ImpactEngine
{
public:
    ImpactEngine() = default;

    /** Sets the coefficients for a sample rate and clears all state. */
    void prepare (double newSampleRate) noexcept;

    /** Clears all state; keeps the coefficients and the sample rate. */
    void reset() noexcept;

    /** Makes the next block take its settings at once, as after a reset, without clearing any state
        (for a restored state, which should not be heard gliding in). */
    void skipGlides() noexcept { glidesStarted = false; }

    /** True while a setting is still on its way to the last block's value. */
    bool isGliding() const noexcept;

    /** The linear output gain as the next process with these settings will apply it: stepping the
        returned glide once per frame gives each frame's gain. */
    SettingRamp outputGainGlideFor (const EngineSettings& settings) const noexcept;

    /** Processes the first numSamples samples of channels 0 and 1 in place (one channel feeds both
        halves of the chain and gets the left result) and replaces `stats`. Channels from 2 on are
        untouched; no channels or no samples leave everything as it was. */
    void process (float* const* channels, int numChannels, int numSamples, const EngineSettings& settings) noexcept;

    EngineStats stats;

    double getSampleRate() const noexcept { return sampleRate; }
    const PitchFollower& getPitchFollower() const noexcept { return pitchFollower; }
    const PreciseTracker& getPreciseTracker() const noexcept { return preciseTracker; }
    /** The tracker that the last processed block used. */
    PitchTracking getLastPitchTracking() const noexcept
    {
        return preciseWasOn ? PitchTracking::precise : PitchTracking::classic;
    }
    const SubOscillator& getSubOscillator() const noexcept { return subOscillator; }
    /** The sub at the last processed frame; nothing held before the first block. */
    SubReading getSubReading() const noexcept { return subReading; }
    const TrenchFilter& getTrenchFilter() const noexcept { return trench; }
    float getEnvelope (int channel) const noexcept { return envelope.lane (channel); }

    /** The chain is compiled twice, for the baseline x86-64 instruction set and for AVX, whose
        three-operand instructions save most register copies. Both give the same samples (no
        fused multiply-add either way). AVX is used where the processor has it; tests switch. */
    static bool processorHasAvx() noexcept;
    void useAvx (bool shouldUseAvx) noexcept { avxLoops = shouldUseAvx && processorHasAvx(); }
    bool isUsingAvx() const noexcept { return avxLoops; }

    /** The glide lengths in frames at the prepared sample rate. */
    int getRampFrames() const noexcept { return rampFrames; }
    int getCrossfadeFrames() const noexcept { return crossfadeFrames; }

private:
    // The gliding loop (gliding = true) computes every switch's path and blends by its crossfade.
    template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn, bool gliding>
    void processSamples (const float* left, const float* right, float* leftOut, float* rightOut, int numSamples,
                         const EngineSettings& settings) noexcept;
    template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn, bool gliding>
    void processSamplesAvx (const float* left, const float* right, float* leftOut, float* rightOut, int numSamples,
                            const EngineSettings& settings) noexcept;
    template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn, bool gliding>
    void processSamplesBody (const float* left, const float* right, float* leftOut, float* rightOut, int numSamples,
                             const EngineSettings& settings) noexcept;

    /** Sets the glides' targets from a block's settings (or jumps to them). */
    void setGlideTargets (const EngineSettings& settings) noexcept;
    int framesUntilArrived() const noexcept;

    struct Glides
    {
        SettingRamp sub, body, bite, movement, mix, gain; // clamped amounts and the linear output gain
        SettingRamp monoLows, drive, trench;              // crossfades: 0 off, 1 on
    };
    Glides glides;
    bool glidesStarted = false;
    int rampFrames = 882;      // 20 ms
    int crossfadeFrames = 441; // 10 ms

    // Sums and peaks of the block so far: a block may run through both loops.
    struct BlockSums
    {
        lowkraft::Float4 inputSquares, outputSquares, inputPeaks, outputPeaks;
    };
    BlockSums blockSums{ lowkraft::Float4::zero(), lowkraft::Float4::zero(), lowkraft::Float4::zero(),
                         lowkraft::Float4::zero() };

    bool avxLoops = processorHasAvx();

    double sampleRate = 44100.0;

    // One-pole low-passes (coefficient 0 passes the input through until prepare).
    float lowCoef = 0.0f;  // 90 Hz: the low band
    float bodyCoef = 0.0f; // 260 Hz: the body band
    lowkraft::Float4 lowState = lowkraft::Float4::zero();
    lowkraft::Float4 bodyState = lowkraft::Float4::zero();
    lowkraft::Float4 envelope = lowkraft::Float4::zero();

    PitchFollower pitchFollower;
    PreciseTracker preciseTracker;
    PreciseTracker::Analysis trackerAnalysis;
    bool preciseWasOn = false;
    SubOscillator subOscillator;
    SubReading subReading;
    TrenchFilter trench;
};
