#pragma once

#include "EngineTypes.h"
#include "HarmonicShapers.h"
#include "PitchFollower.h"
#include "PreciseTracker.h"
#include "SubOscillator.h"
#include "TrenchFilter.h"

/** The bass impact signal chain, run in place on a mono or stereo block.

    Per sample and channel: sanitise the input, split off the 90 Hz low band and the 260 Hz body
    band, follow the envelope, track the pitch, make the sub tone and the motion factor, shape the
    harmonics, optionally mono-sum the low band, add everything to the dry signal, optionally
    drive it, blend with the input, trim, optionally high-pass at 20 Hz and sanitise the output.
    Left and right run side by side in the lanes of one four-wide register; the steps that carry
    no state from sample to sample take two frames at a time in all four lanes (see the .cpp).
    Every output sample is the one the chain's scalar equations give, bit for bit. */
class ImpactEngine
{
public:
    ImpactEngine() = default;

    /** Sets the coefficients for a sample rate and clears all state. */
    void prepare (double newSampleRate) noexcept;

    /** Clears all state; keeps the coefficients and the sample rate. */
    void reset() noexcept;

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
    const TrenchFilter& getTrenchFilter() const noexcept { return trench; }
    float getEnvelope (int channel) const noexcept { return envelope.lane (channel); }

    /** The chain is compiled twice, for the baseline x86-64 instruction set and for AVX, whose
        three-operand instructions save most register copies. Both give the same samples (no
        fused multiply-add either way). AVX is used where the processor has it; tests switch. */
    static bool processorHasAvx() noexcept;
    void useAvx (bool shouldUseAvx) noexcept { avxLoops = shouldUseAvx && processorHasAvx(); }
    bool isUsingAvx() const noexcept { return avxLoops; }

private:
    template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn>
    void processSamples (const float* left, const float* right, float* leftOut, float* rightOut, int numSamples,
                         const EngineSettings& settings) noexcept;
    template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn>
    void processSamplesAvx (const float* left, const float* right, float* leftOut, float* rightOut, int numSamples,
                            const EngineSettings& settings) noexcept;
    template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn>
    void processSamplesBody (const float* left, const float* right, float* leftOut, float* rightOut, int numSamples,
                             const EngineSettings& settings) noexcept;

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
    TrenchFilter trench;
};
