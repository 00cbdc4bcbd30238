// The engine's cost at 48 kHz in 512-sample stereo blocks: the whole chain at each factory setting
// (the fourth switches every stage on) and each stage alone, fed with prepared per-sample inputs.
// Reported as time per stereo frame (per_frame) and as a real-time factor (realtime_x).

#include "engine/ImpactEngine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 94 blocks of 512 make 48128 frames, 1.003 s at 48 kHz.
constexpr int blocksInSignal = 94; // about one second, so that notes and silences come and go

using lowkraft::Float4;

/** A stereo bass line of plucked notes at 41 to 130 Hz with harmonics. */
juce::AudioBuffer<float> bassLine()
{
    constexpr std::array<double, 6> notesHz { 41.0, 55.0, 82.0, 110.0, 65.0, 130.0 };
    const int numSamples = blockSize * blocksInSignal;
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            // The right channel runs 4 ms (192 frames) ahead of the left, so the two channels
            // carry different samples.
            const double t = i / sampleRate + 0.004 * channel;
            const auto note = static_cast<size_t> (t / 0.25) % notesHz.size();
            // Time, phase and decay restart with each note. At t = 0.3 s the note index is 1 (55
            // Hz) and sinceNote is 0.05 s, so the level is 0.8 * exp(-0.05 / 0.12), about 0.53.
            const double sinceNote = std::fmod (t, 0.25);
            const double phase = 6.283185307179586 * notesHz[note] * sinceNote;
            const double tone = std::sin (phase) + 0.3 * std::sin (2.0 * phase);
            buffer.setSample (channel, i, static_cast<float> (0.8 * std::exp (-sinceNote / 0.12) * tone));
        }
    return buffer;
}

/** Seconds per stereo frame (shown with an SI prefix, e.g. 20n) and the real-time factor. */
void reportPerFrame (benchmark::State& state, int framesPerIteration)
{
    // Call this after the timing loop, when iterations() holds the final count. 1000 iterations of
    // 512 frames in 0.01 s are 51.2 million frames a second, which kInvert turns into 19.5 ns per
    // frame; realtime_x is 10.67 s of audio over 0.01 s, about 1067.
    const auto frames = static_cast<double> (state.iterations()) * framesPerIteration;
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

// The index is not checked and must be 0 to 3, as the registration of wholeChain supplies it.
EngineSettings factorySettings (int index)
{
    // The values are passed by position, so their order must match EngineSettings; the fifth is
    // fixed to true for all four rows.
    auto make = [] (float sub, float body, float bite, float movement, bool follow, bool drive, bool killTrench,
                    float mix, float outputDb)
    { return EngineSettings { sub, body, bite, movement, true, follow, drive, killTrench, mix, outputDb }; };
    const EngineSettings table[] { make (0.45f, 0.35f, 0.20f, 0.15f, true, false, false, 1.00f, 0.0f),
                                   make (0.28f, 0.48f, 0.08f, 0.35f, true, false, false, 1.00f, -1.0f),
                                   make (0.08f, 0.62f, 0.64f, 0.18f, false, true, true, 0.90f, -2.5f),
                                   make (0.58f, 0.72f, 0.72f, 0.60f, true, true, true, 0.82f, -4.0f) };
    return table[index];
}

// Arguments: the row of factorySettings, then 1 to ask for the AVX loops or 0 for the baseline
// ones.
void wholeChain (benchmark::State& state)
{
    const auto settings = factorySettings (static_cast<int> (state.range (0)));
    const auto source = bassLine();
    auto buffer = source;
    ImpactEngine engine;
    engine.useAvx (state.range (1) != 0);
    engine.prepare (sampleRate);
    // Without this check, a run labelled avx:1 could time the baseline loops. After SkipWithError
    // the timing loop does not run its body.
    if (engine.isUsingAvx() != (state.range (1) != 0))
        state.SkipWithError ("this processor has no AVX");

    int block = 0;
    for (auto _ : state)
    {
        // The view refers to buffer's own samples without copying them, so whatever the engine
        // writes lands in buffer.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, block * blockSize, blockSize);
        engine.process (view, settings);
        benchmark::DoNotOptimize (engine.stats);
        if (++block == blocksInSignal)
        {
            // The pass is over and buffer may hold output, so it is restored from source, untimed,
            // before the next pass. The engine's state carries on across the wrap.
            block = 0;
            state.PauseTiming();
            buffer.makeCopyOf (source, true);
            state.ResumeTiming();
        }
    }
    reportPerFrame (state, blockSize);
}

/** Per-sample inputs of the stages, as the frame would hand them over, taken from the bass line. */
struct StageInputs
{
    std::vector<Float4> low, body, envAmount, pitch, wet;

    StageInputs()
    {
        const auto source = bassLine();
        // One-pole smoothing: lowCoef is about 0.988, so each frame keeps 98.8% of the state and
        // adds 1.2% of the input. bodyCoef is about 0.967 and follows faster.
        const float lowCoef = std::exp (-565.4867f / 48000.0f), bodyCoef = std::exp (-1633.6282f / 48000.0f);
        Float4 lowState = Float4::zero(), bodyState = Float4::zero();
        for (int i = 0; i < blockSize; ++i)
        {
            // Frames 10000 to 10511 lie 0.21 to 0.22 s into the signal, inside the first note on
            // both channels.
            const auto x = Float4::leftRight (source.getSample (0, i + 10000), source.getSample (1, i + 10000));
            lowState = Float4::broadcast (lowCoef) * lowState + Float4::broadcast (1.0f - lowCoef) * x;
            bodyState = Float4::broadcast (bodyCoef) * bodyState + Float4::broadcast (1.0f - bodyCoef) * x;
            low.push_back (lowState);
            body.push_back (bodyState);
            // Stays within 0 to 1: a low value of 0.1 gives 0.4, and 0.25 or more gives 1.
            envAmount.push_back (min (Float4::broadcast (4.0f) * abs (lowState), Float4::broadcast (1.0f)));
            // Climbs from 82 to 145 in steps of 1, then starts over every 64 frames.
            pitch.push_back (Float4::broadcast (82.0f + static_cast<float> (i % 64)));
            wet.push_back (x * Float4::broadcast (3.0f));
        }
    }
};

// Calls step once per frame and sums the results, so that the compiler cannot drop the work. The
// inputs are built before timing starts and repeat in each iteration, while state held by the
// caller's step runs on. The additions are part of the measured time.
template <typename StepFunction>
void runStage (benchmark::State& state, StepFunction&& step)
{
    const StageInputs inputs;
    for (auto _ : state)
    {
        auto sum = Float4::zero();
        for (int i = 0; i < blockSize; ++i)
            sum += step (inputs, i);
        benchmark::DoNotOptimize (sum);
    }
    reportPerFrame (state, blockSize);
}

void pitchFollowerAlone (benchmark::State& state)
{
    PitchFollower follower;
    const auto constants = PitchFollower::makeBlockConstants (48000.0f, true);
    runStage (state, [&] (const StageInputs& in, int i) { return follower.process (in.low[(size_t) i], constants); });
}

void subOscillatorAlone (benchmark::State& state)
{
    SubOscillator oscillator;
    const auto constants = SubOscillator::makeBlockConstants (0.58f, 0.6f, true, 48000.0f);
    runStage (state,
              [&] (const StageInputs& in, int i)
              {
                  // Both outputs go into the sum, so that neither one's computation can be left
                  // out.
                  const auto out = oscillator.process (in.pitch[(size_t) i], in.envAmount[(size_t) i], constants);
                  return out.sub + out.motion;
              });
}

void harmonicsAlone (benchmark::State& state)
{
    const auto constants = HarmonicShapers::makeBlockConstants (0.72f, 0.72f);
    runStage (state,
              [&] (const StageInputs& in, int i)
              { return HarmonicShapers::harmonics (in.body[(size_t) i], in.low[(size_t) i], in.envAmount[(size_t) i], constants); });
}

void driveAlone (benchmark::State& state)
{
    const auto constants = HarmonicShapers::makeBlockConstants (0.72f, 0.72f);
    runStage (state, [&] (const StageInputs& in, int i) { return HarmonicShapers::drive (in.wet[(size_t) i], constants); });
}

void trenchAlone (benchmark::State& state)
{
    TrenchFilter trench;
    trench.setSampleRate (48000.0f);
    const auto coefficients = trench.coefficients();
    const StageInputs inputs;
    std::vector<float> frames (2 * blockSize);
    for (auto _ : state)
    {
        // Refills the interleaved frames each time, or the filter would be fed its own earlier
        // output. This copy is timed along with the filter.
        for (int i = 0; i < blockSize; ++i)
            lowkraft::storeFrame (frames.data() + 2 * i, inputs.wet[(size_t) i]);
        trench.processFrames (frames.data(), blockSize, coefficients);
        benchmark::DoNotOptimize (frames.data());
    }
    reportPerFrame (state, blockSize);
}
} // namespace

// avx:1 runs the loops compiled for AVX, avx:0 those for the baseline instruction set.
BENCHMARK (wholeChain)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 0 } })->ArgNames ({ "factory", "avx" });
// The stage benchmarks take no arguments; each iteration covers one 512-frame block, as in
// wholeChain, so per_frame has the same meaning in both.
BENCHMARK (pitchFollowerAlone);
BENCHMARK (subOscillatorAlone);
BENCHMARK (harmonicsAlone);
BENCHMARK (driveAlone);
BENCHMARK (trenchAlone);
