#include "ImpactEngine.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

using namespace lowkraft;

// GCC and Clang compile a function for a chosen instruction set on request; elsewhere only the
// baseline loops exist.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define LOWKRAFT_AVX_LOOPS 1
#else
#define LOWKRAFT_AVX_LOOPS 0
#endif

void ImpactEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0);
    const auto fs = static_cast<float> (sampleRate);

    lowCoef = std::exp (-565.4867f / fs);   // exp (-2pi 90 / fs)
    bodyCoef = std::exp (-1633.6282f / fs); // exp (-2pi 260 / fs)
    trench.setSampleRate (fs);
    rampFrames = std::max (1, static_cast<int> (std::lround (0.02 * sampleRate)));
    crossfadeFrames = std::max (1, static_cast<int> (std::lround (0.01 * sampleRate)));

    reset();
}

void ImpactEngine::reset() noexcept
{
    lowState = Float4::zero();
    bodyState = Float4::zero();
    envelope = Float4::zero();
    pitchFollower.reset();
    preciseTracker = PreciseTracker();
    trackerAnalysis = PreciseTracker::Analysis();
    preciseWasOn = false;
    subOscillator.reset();
    subReading = {};
    trench.reset();
    stats = {};
    glidesStarted = false;
}

namespace
{
/** An amount limited to [0, 1]. A NaN amount (a host may send one) counts as 0: passed on, it would
    poison the phases and filters and silence the chain for good. */
float clampAmount (float amount) noexcept
{
    return amount > 0.0f ? std::min (amount, 1.0f) : 0.0f;
}

float outputGainOf (const EngineSettings& settings) noexcept
{
    return settings.outputDb > -100.0f ? std::pow (10.0f, settings.outputDb * 0.05f) : 0.0f;
}
} // namespace

void ImpactEngine::setGlideTargets (const EngineSettings& settings) noexcept
{
    auto& g = glides;
    const std::pair<SettingRamp*, float> ramped[]{
        { &g.sub, clampAmount (settings.sub) },   { &g.body, clampAmount (settings.body) },
        { &g.bite, clampAmount (settings.bite) }, { &g.movement, clampAmount (settings.movement) },
        { &g.mix, clampAmount (settings.mix) },   { &g.gain, outputGainOf (settings) }
    };
    const std::pair<SettingRamp*, float> crossfaded[]{ { &g.monoLows, settings.monoLows ? 1.0f : 0.0f },
                                                       { &g.drive, settings.drive ? 1.0f : 0.0f },
                                                       { &g.trench, settings.killTrench ? 1.0f : 0.0f } };
    for (const auto& [ramp, value] : ramped)
        glidesStarted ? ramp->glideTo (value, rampFrames) : ramp->jumpTo (value);
    for (const auto& [ramp, value] : crossfaded)
        glidesStarted ? ramp->glideTo (value, crossfadeFrames) : ramp->jumpTo (value);
    glidesStarted = true;
}

SettingRamp ImpactEngine::outputGainGlideFor (const EngineSettings& settings) const noexcept
{
    auto glide = glides.gain;
    glidesStarted ? glide.glideTo (outputGainOf (settings), rampFrames) : glide.jumpTo (outputGainOf (settings));
    return glide;
}

int ImpactEngine::framesUntilArrived() const noexcept
{
    const auto& g = glides;
    int frames = 0;
    for (const auto* ramp :
         { &g.sub, &g.body, &g.bite, &g.movement, &g.mix, &g.gain, &g.monoLows, &g.drive, &g.trench })
        frames = std::max (frames, ramp->remaining);
    return frames;
}

bool ImpactEngine::isGliding() const noexcept
{
    return framesUntilArrived() > 0;
}

void ImpactEngine::process (float* const* channels, int numChannels, int numSamples,
                            const EngineSettings& settings) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    float* leftOut = channels[0];
    // One channel feeds the same samples to both lanes, which then compute the same results, so
    // the right lane may write its (equal) value back to channel 0 as well.
    float* rightOut = numChannels > 1 ? channels[1] : leftOut;
    const float* left = leftOut;
    const float* right = rightOut;

    setGlideTargets (settings);

    if (settings.killTrench && !trench.wasOn)
        trench.clearState(); // the filter starts from rest whenever it is switched on

    // Switching trackers hands over the glided pitch and its confidence, so the sub does not jump;
    // the precise tracker's analysis starts from rest, the classic follower afresh.
    const bool precise = settings.pitchTracking == PitchTracking::precise;
    if (precise && !preciseWasOn)
    {
        preciseTracker.restartFrom (pitchFollower.glidedPitch, pitchFollower.confidence, trackerAnalysis);
    }
    else if (!precise && preciseWasOn)
    {
        pitchFollower.restartFrom (preciseTracker.glidedPitch, preciseTracker.confidence, lowState);
    }

    blockSums = { Float4::zero(), Float4::zero(), Float4::zero(), Float4::zero() };

    // While something glides, the gliding loop runs until everything has arrived (or the block ends).
    const int glidingFrames = std::min (numSamples, framesUntilArrived());
    if (glidingFrames > 0)
    {
        if (precise)
            processSamples<true, true, true, true, true> (left, right, leftOut, rightOut, glidingFrames, settings);
        else
            processSamples<true, true, true, false, true> (left, right, leftOut, rightOut, glidingFrames, settings);
    }

    // The four choices are fixed for the block: each combination gets its own loop.
    using Loop = void (ImpactEngine::*) (const float*, const float*, float*, float*, int, const EngineSettings&);
    static constexpr Loop loops[2][2][2][2]{ { { { &ImpactEngine::processSamples<false, false, false, false, false>,
                                                   &ImpactEngine::processSamples<false, false, false, true, false> },
                                                 { &ImpactEngine::processSamples<false, false, true, false, false>,
                                                   &ImpactEngine::processSamples<false, false, true, true, false> } },
                                               { { &ImpactEngine::processSamples<false, true, false, false, false>,
                                                   &ImpactEngine::processSamples<false, true, false, true, false> },
                                                 { &ImpactEngine::processSamples<false, true, true, false, false>,
                                                   &ImpactEngine::processSamples<false, true, true, true, false> } } },
                                             { { { &ImpactEngine::processSamples<true, false, false, false, false>,
                                                   &ImpactEngine::processSamples<true, false, false, true, false> },
                                                 { &ImpactEngine::processSamples<true, false, true, false, false>,
                                                   &ImpactEngine::processSamples<true, false, true, true, false> } },
                                               { { &ImpactEngine::processSamples<true, true, false, false, false>,
                                                   &ImpactEngine::processSamples<true, true, false, true, false> },
                                                 { &ImpactEngine::processSamples<true, true, true, false, false>,
                                                   &ImpactEngine::processSamples<true, true, true, true, false> } } } };
    if (glidingFrames < numSamples)
        (this->*loops[settings.monoLows][settings.drive][settings.killTrench][precise]) (
            left + glidingFrames, right + glidingFrames, leftOut + glidingFrames, rightOut + glidingFrames,
            numSamples - glidingFrames, settings);

    // A trench fading out still runs, so it does not start from rest if switched on again.
    trench.wasOn = settings.killTrench || glides.trench.isGliding();
    preciseWasOn = precise;

    // Peaks: the two frames of each pair were kept apart in lanes 0-1 and 2-3.
    const auto inputPeaks = max (blockSums.inputPeaks, highHalfDown (blockSums.inputPeaks));
    const auto outputPeaks = max (blockSums.outputPeaks, highHalfDown (blockSums.outputPeaks));

    const float perSample = 1.0f / static_cast<float> (numSamples);
    for (int c = 0; c < 2; ++c)
    {
        stats.inputRms[c] = std::sqrt (blockSums.inputSquares.lane (c) * perSample);
        stats.outputRms[c] = std::sqrt (blockSums.outputSquares.lane (c) * perSample);
        stats.inputPeak[c] = inputPeaks.lane (c);
        stats.outputPeak[c] = outputPeaks.lane (c);
    }
}

// The frame-by-frame loops are short; unrolling them halves their counting and branching.
#if defined(__GNUC__) && !defined(__clang__)
#define LOWKRAFT_UNROLL_TWICE _Pragma ("GCC unroll 2")
#else
#define LOWKRAFT_UNROLL_TWICE
#endif

namespace
{
// The block is worked through in chunks of this many frames. Within a chunk, every step that
// carries state from sample to sample (the band filters, envelope, pitch follower, the two phases
// and the trench filter) runs frame by frame with left and right in lanes 0 and 1, and every step
// without state runs two frames at a time, [left, right, next left, next right], filling all four
// lanes. The intermediate values wait in small interleaved arrays that stay in the first-level cache.
constexpr int chunkFrames = 64;
constexpr int chunkFloats = 2 * chunkFrames;

/** Non-finite input counts as silence, anything else is limited to +-16 (the same for output). */
inline Float4 sanitise (Float4 x) noexcept
{
    const auto limit = Float4::broadcast (16.0f);
    return keepWhere (isFinite (x), clamp (x, -limit, limit));
}

/** Lanes 0 and 1 kept, lanes 2 and 3 cleared: a lone last frame without a partner. */
inline Float4 firstFrameOnly (Float4 a) noexcept
{
    return { _mm_movelh_ps (a.v, _mm_setzero_ps()) };
}

/** Interleaves two frames from the channel pointers: [left i, right i, left i+1, right i+1]. */
inline Float4 loadTwoFrames (const float* left, const float* right) noexcept
{
    const auto lefts = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (left));
    const auto rights = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (right));
    return { _mm_unpacklo_ps (lefts, rights) };
}

/** One interleaved frame in lanes 0 and 1 and again in lanes 2 and 3, for a mask whose lanes 2
    and 3 do not matter. Unlike loadFrame it needs no clearing of lanes 2 and 3, which the compiler
    may do with a register-to-register vmovq that valgrind cannot run. */
inline Float4 loadFrameTwice (const float* frame) noexcept
{
    return { _mm_castpd_ps (_mm_load1_pd (reinterpret_cast<const double*> (frame))) };
}

inline Float4 loadOneFrame (const float* left, const float* right) noexcept
{
    return { _mm_unpacklo_ps (_mm_load_ss (left), _mm_load_ss (right)) };
}

/** The reverse of loadTwoFrames. A one-channel buffer passes the same pointer twice; its two
    lanes hold equal values, so the second store writes what the first did. */
inline void storeTwoFrames (float* left, float* right, Float4 frames) noexcept
{
    const auto byChannel = _mm_shuffle_ps (frames.v, frames.v, _MM_SHUFFLE (3, 1, 2, 0));
    _mm_storel_pi (reinterpret_cast<__m64*> (left), byChannel);
    _mm_storeh_pi (reinterpret_cast<__m64*> (right), byChannel);
}

inline void storeOneFrame (float* left, float* right, Float4 frame) noexcept
{
    _mm_store_ss (left, frame.v);
    _mm_store_ss (right, _mm_shuffle_ps (frame.v, frame.v, _MM_SHUFFLE (1, 1, 1, 1)));
}

/** Squares summed frame by frame in order, as a running sum per channel in lanes 0 and 1. */
inline Float4 addSquares (Float4 sum, Float4 frames, bool twoFrames) noexcept
{
    const auto squares = frames * frames;
    sum = sum + squares;
    return twoFrames ? sum + highHalfDown (squares) : sum;
}
} // namespace

template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn, bool gliding>
#if LOWKRAFT_AVX_LOOPS
__attribute__ ((always_inline))
#endif
inline void
ImpactEngine::processSamplesBody (const float* left, const float* right, float* leftOut, float* rightOut,
                                  int numSamples, const EngineSettings& settings) noexcept
{
    const auto fs = static_cast<float> (sampleRate);
    const float gain = outputGainOf (settings);

    const float sub = clampAmount (settings.sub);
    const float body = clampAmount (settings.body);
    const float bite = clampAmount (settings.bite);
    const float movement = clampAmount (settings.movement);
    const float mix = clampAmount (settings.mix);

    const auto attack = Float4::broadcast (std::exp (-1.0f / (fs * 0.008f))); // 8 ms
    const auto release = Float4::broadcast (std::exp (-1.0f / (fs * 0.18f))); // 180 ms

    const auto pitchConstants = PitchFollower::makeBlockConstants (fs, settings.follow);
    [[maybe_unused]] const auto trackerConstants =
        preciseOn ? PreciseTracker::makeBlockConstants (fs, settings.follow) : PreciseTracker::BlockConstants();
    const auto subConstants = SubOscillator::makeBlockConstants (sub, movement, settings.follow, fs);
    const auto shaperConstants = HarmonicShapers::makeBlockConstants (body, bite);
    const auto trenchConstants = trench.coefficients();

    const auto lowCoefs = Float4::broadcast (lowCoef);
    const auto lowInputCoefs = Float4::broadcast (1.0f - lowCoef);
    const auto bodyCoefs = Float4::broadcast (bodyCoef);
    const auto bodyInputCoefs = Float4::broadcast (1.0f - bodyCoef);
    const auto mixAmount = Float4::broadcast (mix);
    const auto outputGain = Float4::broadcast (gain);
    const auto half = Float4::broadcast (0.5f);
    const auto four = Float4::broadcast (4.0f);
    const auto one = Float4::broadcast (1.0f);
    const auto zero = Float4::zero();

    auto inputSquares = blockSums.inputSquares;
    auto outputSquares = blockSums.outputSquares;
    auto inputPeaks = blockSums.inputPeaks;
    auto outputPeaks = blockSums.outputPeaks;

    // The states live in locals for the loops: the output stores could alias the members, which
    // would send every state out to memory and back on each sample.
    auto lowBand = lowState;
    auto bodyBand = bodyState;
    auto lowEnvelope = envelope;
    auto follower = pitchFollower;
    [[maybe_unused]] auto tracker = preciseTracker;
    auto lfoPhase = subOscillator.lfoPhase;
    auto subPhase = subOscillator.subPhase;
    auto trenchFilter = trench;

    alignas (16) float inputs[chunkFloats], lowInputs[chunkFloats], bodyInputs[chunkFloats];
    alignas (16) float lows[chunkFloats], bodies[chunkFloats], envAmounts[chunkFloats], pitches[chunkFloats];
    alignas (16) float lfoPhases[chunkFloats], subSteps[chunkFloats], motions[chunkFloats];
    alignas (16) float subPhases[chunkFloats];
    [[maybe_unused]] alignas (16) float voicings[chunkFloats]; // the precise tracker's sub gate
    [[maybe_unused]] const auto silentVoicing = Float4::broadcast (PreciseTracker::silentVoicing);
    alignas (16) float outputs[2][chunkFloats]; // this chunk's, and the one before while the trench is on

    // While gliding: each frame's settings and crossfades, laid out like the audio ([value, value]
    // per frame), and whether the trench runs (switched on, or fading in or out).
    struct GlidingFrames
    {
        alignas (16) float sub[chunkFloats], body[chunkFloats], bite[chunkFloats], movement[chunkFloats];
        alignas (16) float mix[chunkFloats], gain[chunkFloats];
        alignas (16) float monoLows[chunkFloats], drive[chunkFloats], trench[chunkFloats];
    };
    [[maybe_unused]] GlidingFrames glidingFrames;
    [[maybe_unused]] auto glide = glides;
    [[maybe_unused]] const bool trenchRuns = settings.killTrench || glides.trench.isGliding();

    // Output: sanitise, statistics, back into the buffer.
    auto writeOutput = [&] (const float* chunkOutputs, int chunkStart, int frames)
    {
        const int fullPairs = frames / 2;
        for (int frame = 0; frame < 2 * fullPairs; frame += 2)
        {
            const auto y = sanitise (loadFrames (chunkOutputs + 2 * frame));
            outputSquares = addSquares (outputSquares, y, true);
            outputPeaks = max (outputPeaks, abs (y));
            storeTwoFrames (leftOut + chunkStart + frame, rightOut + chunkStart + frame, y);
        }
        if ((frames & 1) != 0)
        {
            const int frame = frames - 1;
            const auto y = firstFrameOnly (sanitise (loadFrames (chunkOutputs + 2 * frame)));
            outputSquares = addSquares (outputSquares, y, false);
            outputPeaks = max (outputPeaks, abs (y));
            storeOneFrame (leftOut + chunkStart + frame, rightOut + chunkStart + frame, y);
        }
    };

    int chunkIndex = 0;
    int pendingStart = 0, pendingFrames = 0;
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkFrames, ++chunkIndex)
    {
        const int frames = std::min (chunkFrames, numSamples - chunkStart);
        const int fullPairs = frames / 2;
        const bool loneLastFrame = (frames & 1) != 0;
        const int pairFloats = 4 * (fullPairs + (loneLastFrame ? 1 : 0));
        const float* leftIn = left + chunkStart;
        const float* rightIn = right + chunkStart;

        if constexpr (gliding)
        {
            // A lone last frame's zero partner gets the last value again.
            auto& g = glidingFrames;
            for (int frame = 0; frame < pairFloats / 2; ++frame)
            {
                const bool advance = frame < frames;
                const std::pair<SettingRamp*, float*> targets[]{
                    { &glide.sub, g.sub },           { &glide.body, g.body },   { &glide.bite, g.bite },
                    { &glide.movement, g.movement }, { &glide.mix, g.mix },     { &glide.gain, g.gain },
                    { &glide.monoLows, g.monoLows }, { &glide.drive, g.drive }, { &glide.trench, g.trench }
                };
                for (const auto& [ramp, values] : targets)
                    storeFrame (values + 2 * frame, Float4::broadcast (advance ? ramp->next() : ramp->current));
            }
        }

        // Input: sanitise, statistics, and the inputs of the two one-pole low-passes,
        // low = lowCoef low + (1 - lowCoef) x (likewise body).
        for (int pair = 0; pair <= fullPairs; ++pair)
        {
            const bool twoFrames = pair < fullPairs;
            if (!twoFrames && !loneLastFrame)
                break;
            const int frame = 2 * pair;
            auto x = twoFrames ? loadTwoFrames (leftIn + frame, rightIn + frame)
                               : firstFrameOnly (loadOneFrame (leftIn + frame, rightIn + frame));
            x = sanitise (x);
            inputSquares = addSquares (inputSquares, x, twoFrames);
            inputPeaks = max (inputPeaks, abs (x));
            storeFrames (inputs + 2 * frame, x);
            storeFrames (lowInputs + 2 * frame, lowInputCoefs * x);
            storeFrames (bodyInputs + 2 * frame, bodyInputCoefs * x);
        }

        // A lone last frame is padded with a zero frame, which the stateless steps work on
        // harmlessly and nothing reads back.
        auto padRecursiveOutputs = [&] (std::initializer_list<float*> arrays)
        {
            if (loneLastFrame)
                for (auto* array : arrays)
                    storeFrame (array + 2 * frames, zero);
        };

        // Frame by frame: the band filters, the envelope (8 ms attack, 180 ms release on the low
        // band's magnitude), the pitch follower and the LFO's phase. Their chains of dependent
        // operations are independent of each other, so they overlap in one loop.
        LOWKRAFT_UNROLL_TWICE
        for (int frame = 0; frame < frames; ++frame)
        {
            lowBand = lowCoefs * lowBand + loadFrame (lowInputs + 2 * frame);
            bodyBand = bodyCoefs * bodyBand + loadFrame (bodyInputs + 2 * frame);
            const auto level = abs (lowBand);
            const auto envelopeCoef = select (lessEqual (lowEnvelope, level), attack, release);
            lowEnvelope = level + envelopeCoef * (lowEnvelope - level);
            const auto envAmount = clamp (four * lowEnvelope, zero, one);
            if constexpr (gliding)
            {
                auto k = subConstants;
                k.movement = loadFrame (glidingFrames.movement + 2 * frame);
                lfoPhase = SubOscillator::advance (lfoPhase, SubOscillator::lfoStep (envAmount, k));
            }
            else
            {
                lfoPhase = SubOscillator::advance (lfoPhase, SubOscillator::lfoStep (envAmount, subConstants));
            }

            storeFrame (lows + 2 * frame, lowBand);
            storeFrame (bodies + 2 * frame, bodyBand);
            storeFrame (envAmounts + 2 * frame, envAmount);
            storeFrame (lfoPhases + 2 * frame, lfoPhase);
            if constexpr (!preciseOn)
                storeFrame (pitches + 2 * frame, follower.process (lowBand, pitchConstants));
        }
        // The precise tracker in a loop of its own: its analysis, called every few frames, would
        // make the loop above keep its states in memory across the call. It takes the input itself:
        // its own low-pass keeps the harmonics that the low band weakens.
        if constexpr (preciseOn)
            tracker.processFrames (inputs, pitches, voicings, frames, trackerConstants, trackerAnalysis);
        padRecursiveOutputs ({ lows, bodies, envAmounts, lfoPhases, pitches });
        if constexpr (preciseOn)
            padRecursiveOutputs ({ voicings });

        // The sub's constants for frames i and i + 1: the block's, or while gliding those frames' own.
        auto subConstantsAt = [&] ([[maybe_unused]] int i)
        {
            auto k = subConstants;
            if constexpr (gliding)
                SubOscillator::setAmounts (k, loadFrames (glidingFrames.sub + i),
                                           loadFrames (glidingFrames.movement + i));
            return k;
        };

        for (int i = 0; i < pairFloats; i += 4)
        {
            const auto k = subConstantsAt (i);
            const auto lfo = psin (loadFrames (lfoPhases + i));
            const auto subFrequency = SubOscillator::subFrequency (loadFrames (pitches + i), k.followScale);
            storeFrames (subSteps + i, SubOscillator::subStep (subFrequency, lfo, k));
            storeFrames (motions + i, SubOscillator::motion (loadFrames (envAmounts + i), lfo, k));
        }

        auto advanceSubPhase = [&] (int frame)
        {
            subPhase = SubOscillator::advance (subPhase, loadFrame (subSteps + 2 * frame));
            // While the precise tracker holds the sub silent, its phase waits at 0: it comes back
            // at a new note's pitch from the start of a cycle, not from within one at the old pitch.
            if constexpr (preciseOn)
                subPhase = keepWhere (greaterEqual (loadFrameTwice (voicings + 2 * frame), silentVoicing), subPhase);
            storeFrame (subPhases + 2 * frame, subPhase);
        };

        if (trenchOn && !gliding && pendingFrames > 0)
        {
            // The sub's phase and the trench filter of the chunk before run side by side: both
            // are short chains of dependent operations that would otherwise wait on themselves.
            float* pending = outputs[(chunkIndex - 1) & 1];
            auto carried = trenchFilter.beginFrames (pending, trenchConstants);
            advanceSubPhase (0);
            const int together = std::min (frames, pendingFrames);
            LOWKRAFT_UNROLL_TWICE
            for (int frame = 1; frame < together; ++frame)
            {
                advanceSubPhase (frame);
                carried = trenchFilter.stepFrame (pending, frame, carried, trenchConstants);
            }
            for (int frame = std::max (together, 1); frame < frames; ++frame)
                advanceSubPhase (frame);
            for (int frame = std::max (together, 1); frame < pendingFrames; ++frame)
                carried = trenchFilter.stepFrame (pending, frame, carried, trenchConstants);
            trenchFilter.endFrames (pending, pendingFrames, carried, trenchConstants);
            writeOutput (pending, pendingStart, pendingFrames);
        }
        else
        {
            LOWKRAFT_UNROLL_TWICE
            for (int frame = 0; frame < frames; ++frame)
                advanceSubPhase (frame);
        }
        padRecursiveOutputs ({ subPhases });

        // The sub, the harmonics, mono lows, the wet sum, drive, mix and trim.
        // While gliding, a switch's crossfade w blends its two paths as off (1 - w) + on w, which
        // gives either path exactly at w = 0 and w = 1.
        [[maybe_unused]] auto crossfade = [&] (Float4 off, Float4 on, const float* fades, int i)
        {
            const auto w = loadFrames (fades + i);
            return off * (one - w) + on * w;
        };

        float* chunkOutputs = outputs[gliding ? 0 : chunkIndex & 1];
        for (int i = 0; i < pairFloats; i += 4)
        {
            auto shapers = shaperConstants;
            auto subK = subConstants;
            auto mixAt = mixAmount;
            auto gainAt = outputGain;
            if constexpr (gliding)
            {
                shapers = HarmonicShapers::makeConstants (loadFrames (glidingFrames.body + i),
                                                          loadFrames (glidingFrames.bite + i));
                subK = subConstantsAt (i);
                mixAt = loadFrames (glidingFrames.mix + i);
                gainAt = loadFrames (glidingFrames.gain + i);
            }

            const auto x = loadFrames (inputs + i);
            const auto low = loadFrames (lows + i);
            const auto envAmount = loadFrames (envAmounts + i);
            auto subTone = SubOscillator::subTone (psin (loadFrames (subPhases + i)), envAmount, subK);
            if constexpr (preciseOn)
                subTone = subTone * loadFrames (voicings + i);
            const auto harmonics = HarmonicShapers::harmonics (loadFrames (bodies + i), low, envAmount, shapers);

            // Mono lows: each channel's low band is replaced by the average of both.
            auto wet = x;
            if constexpr (monoLowsOn)
            {
                const auto mono = x - low + (low + swapChannels (low)) * half;
                if constexpr (gliding)
                    wet = crossfade (x, mono, glidingFrames.monoLows, i);
                else
                    wet = mono;
            }

            wet = wet + subTone + loadFrames (motions + i) * harmonics;
            if constexpr (driveOn)
            {
                const auto driven = HarmonicShapers::drive (wet, shapers);
                if constexpr (gliding)
                    wet = crossfade (wet, driven, glidingFrames.drive, i);
                else
                    wet = driven;
            }

            storeFrames (chunkOutputs + i, (x + mixAt * (wet - x)) * gainAt);
        }

        if constexpr (gliding)
        {
            // The trench filters a copy, which is then crossfaded with the unfiltered output.
            if (trenchRuns)
            {
                float* filtered = outputs[1];
                std::copy (chunkOutputs, chunkOutputs + pairFloats, filtered);
                trenchFilter.processFrames (filtered, frames, trenchConstants);
                for (int i = 0; i < pairFloats; i += 4)
                    storeFrames (chunkOutputs + i, crossfade (loadFrames (chunkOutputs + i), loadFrames (filtered + i),
                                                              glidingFrames.trench, i));
            }
            writeOutput (chunkOutputs, chunkStart, frames);
        }
        // With the trench on, this chunk is filtered alongside the next one's sub phase.
        else if constexpr (trenchOn)
        {
            pendingStart = chunkStart;
            pendingFrames = frames;
        }
        else
        {
            writeOutput (chunkOutputs, chunkStart, frames);
        }
    }

    if (trenchOn && !gliding && pendingFrames > 0)
    {
        float* pending = outputs[(chunkIndex - 1) & 1];
        trenchFilter.processFrames (pending, pendingFrames, trenchConstants);
        writeOutput (pending, pendingStart, pendingFrames);
    }

    lowState = lowBand;
    bodyState = bodyBand;
    envelope = lowEnvelope;
    pitchFollower = follower;
    preciseTracker = tracker;
    subOscillator.lfoPhase = lfoPhase;
    subOscillator.subPhase = subPhase;
    trench = trenchFilter;

    // The last frame's pitch (and gate) are still in the last chunk's arrays.
    if (numSamples > 0)
    {
        const int lastFrame = (numSamples - 1) % chunkFrames;
        const float pitchHz = pitches[2 * lastFrame];
        subReading.following = settings.follow;
        subReading.followedPitchHz = pitchHz;
        subReading.subFrequencyHz =
            SubOscillator::subFrequency (Float4::broadcast (pitchHz), subConstants.followScale).lane (0);
        if constexpr (preciseOn)
            subReading.pitchHeld = settings.follow && voicings[2 * lastFrame] >= PreciseTracker::silentVoicing;
        else
            subReading.pitchHeld =
                settings.follow && follower.confidence.lane (0) >= PitchFollower::confidenceThreshold;
    }
    if constexpr (gliding)
        glides = glide;

    blockSums = { inputSquares, outputSquares, inputPeaks, outputPeaks };
}

bool ImpactEngine::processorHasAvx() noexcept
{
#if LOWKRAFT_AVX_LOOPS
    __builtin_cpu_init(); // in case an engine is built before the run-time's own start-up did this
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}

template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn, bool gliding>
void ImpactEngine::processSamples (const float* left, const float* right, float* leftOut, float* rightOut,
                                   int numSamples, const EngineSettings& settings) noexcept
{
    if (avxLoops)
        processSamplesAvx<monoLowsOn, driveOn, trenchOn, preciseOn, gliding> (left, right, leftOut, rightOut,
                                                                              numSamples, settings);
    else
        processSamplesBody<monoLowsOn, driveOn, trenchOn, preciseOn, gliding> (left, right, leftOut, rightOut,
                                                                               numSamples, settings);
}

/** The same loops, compiled for AVX: the body is inlined here and takes this function's target. */
template <bool monoLowsOn, bool driveOn, bool trenchOn, bool preciseOn, bool gliding>
#if LOWKRAFT_AVX_LOOPS
__attribute__ ((target ("avx")))
#endif
void ImpactEngine::processSamplesAvx (const float* left, const float* right, float* leftOut, float* rightOut,
                                      int numSamples, const EngineSettings& settings) noexcept
{
    processSamplesBody<monoLowsOn, driveOn, trenchOn, preciseOn, gliding> (left, right, leftOut, rightOut, numSamples,
                                                                           settings);
}
