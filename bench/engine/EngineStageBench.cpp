// The engine's cost at 48 kHz in 512-sample stereo blocks: the whole chain at each factory setting
// (the fourth switches every stage on) with the classic follower and with the precise tracker,
// that one without drive or without the trench filter, and each stage alone, arranged as the
// engine runs it, fed with one prepared block of its inputs.
// Reported as time per stereo frame (per_frame) and as a real-time factor (realtime_x).

#include "engine/ImpactEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksInSignal = 94; // about one second, so that notes and silences come and go

using lowkraft::Float4;
using StereoSignal = std::array<std::vector<float>, 2>;

/** A stereo bass line of plucked notes at 41 to 130 Hz with harmonics. */
StereoSignal bassLine()
{
    constexpr std::array<double, 6> notesHz{ 41.0, 55.0, 82.0, 110.0, 65.0, 130.0 };
    const int numSamples = blockSize * blocksInSignal;
    StereoSignal buffer;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate + 0.004 * channel;
            const auto note = static_cast<size_t> (t / 0.25) % notesHz.size();
            const double sinceNote = std::fmod (t, 0.25);
            const double phase = 6.283185307179586 * notesHz[note] * sinceNote;
            const double tone = std::sin (phase) + 0.3 * std::sin (2.0 * phase);
            buffer[(size_t) channel].push_back (static_cast<float> (0.8 * std::exp (-sinceNote / 0.12) * tone));
        }
    return buffer;
}

/** Seconds per stereo frame (shown with an SI prefix, e.g. 20n) and the real-time factor. */
void reportPerFrame (benchmark::State& state, int framesPerIteration)
{
    const auto frames = static_cast<double> (state.iterations()) * framesPerIteration;
    state.counters["per_frame"] =
        benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

EngineSettings factorySettings (int index)
{
    auto make = [] (float sub, float body, float bite, float movement, bool follow, bool drive, bool killTrench,
                    float mix, float outputDb)
    { return EngineSettings{ sub, body, bite, movement, true, follow, drive, killTrench, mix, outputDb }; };
    const EngineSettings table[]{ make (0.45f, 0.35f, 0.20f, 0.15f, true, false, false, 1.00f, 0.0f),
                                  make (0.28f, 0.48f, 0.08f, 0.35f, true, false, false, 1.00f, -1.0f),
                                  make (0.08f, 0.62f, 0.64f, 0.18f, false, true, true, 0.90f, -2.5f),
                                  make (0.58f, 0.72f, 0.72f, 0.60f, true, true, true, 0.82f, -4.0f) };
    return table[index];
}

/** The whole chain at these settings through the bass line, block after block, on the AVX loops
    or not as asked. Settings that alternate from block to block keep the chain gliding. */
void runChain (benchmark::State& state, const EngineSettings& settings, bool avx,
               const EngineSettings* alternateSettings = nullptr)
{
    const auto source = bassLine();
    auto buffer = source;
    ImpactEngine engine;
    engine.useAvx (avx);
    engine.prepare (sampleRate);
    if (engine.isUsingAvx() != avx)
        state.SkipWithError ("this processor has no AVX");

    int block = 0;
    for (auto _ : state)
    {
        float* const channels[]{ buffer[0].data() + block * blockSize, buffer[1].data() + block * blockSize };
        engine.process (channels, 2, blockSize,
                        alternateSettings != nullptr && (block & 1) != 0 ? *alternateSettings : settings);
        benchmark::DoNotOptimize (engine.stats);
        if (++block == blocksInSignal)
        {
            block = 0;
            state.PauseTiming();
            buffer = source;
            state.ResumeTiming();
        }
    }
    reportPerFrame (state, blockSize);
}

void wholeChain (benchmark::State& state)
{
    runChain (state, factorySettings (static_cast<int> (state.range (0))), state.range (1) != 0);
}

/** The same with the precise pitch tracker instead of the classic follower. */
void wholeChainPrecise (benchmark::State& state)
{
    auto settings = factorySettings (static_cast<int> (state.range (0)));
    settings.pitchTracking = PitchTracking::precise;
    runChain (state, settings, state.range (1) != 0);
}

/** Wreck the Trawl while something glides all the time: the Output turned by 1 dB every block,
    or Drive and Kill trench switched every block (their crossfades never end). */
void wholeChainGliding (benchmark::State& state)
{
    const auto settings = factorySettings (3);
    auto alternate = settings;
    if (state.range (0) == 0)
        alternate.outputDb += 1.0f;
    else
        alternate.drive = alternate.killTrench = false;
    runChain (state, settings, ImpactEngine::processorHasAvx(), &alternate);
}

/** Wreck the Trawl with one switch turned off: what the chain costs without drive or trench. */
void wreckTheTrawlWithout (benchmark::State& state)
{
    auto settings = factorySettings (3);
    (state.range (0) == 0 ? settings.drive : settings.killTrench) = false;
    runChain (state, settings, ImpactEngine::processorHasAvx());
}

/** One block of the stages' inputs as the engine hands them over: interleaved [left, right]
    frames taken from the bass line, at Wreck the Trawl's settings. */
struct StageInputs
{
    alignas (16) float low[2 * blockSize], body[2 * blockSize], envAmount[2 * blockSize];
    alignas (16) float pitch[2 * blockSize], wet[2 * blockSize], lfoStep[2 * blockSize];

    StageInputs()
    {
        const auto source = bassLine();
        const float lowCoef = std::exp (-565.4867f / 48000.0f), bodyCoef = std::exp (-1633.6282f / 48000.0f);
        const auto subConstants = SubOscillator::makeBlockConstants (0.58f, 0.6f, true, 48000.0f);
        Float4 lowState = Float4::zero(), bodyState = Float4::zero();
        for (int i = 0; i < blockSize; ++i)
        {
            const Float4 x{ _mm_setr_ps (source[0][(size_t) i + 10000], source[1][(size_t) i + 10000], 0.0f, 0.0f) };
            lowState = Float4::broadcast (lowCoef) * lowState + Float4::broadcast (1.0f - lowCoef) * x;
            bodyState = Float4::broadcast (bodyCoef) * bodyState + Float4::broadcast (1.0f - bodyCoef) * x;
            const auto envelope = min (Float4::broadcast (4.0f) * abs (lowState), Float4::broadcast (1.0f));
            lowkraft::storeFrame (low + 2 * i, lowState);
            lowkraft::storeFrame (body + 2 * i, bodyState);
            lowkraft::storeFrame (envAmount + 2 * i, envelope);
            lowkraft::storeFrame (pitch + 2 * i, Float4::broadcast (82.0f + static_cast<float> (i % 64)));
            lowkraft::storeFrame (wet + 2 * i, x * Float4::broadcast (3.0f));
            lowkraft::storeFrame (lfoStep + 2 * i, SubOscillator::lfoStep (envelope, subConstants));
        }
    }
};

// Each stage's block is a function of its own, never inlined, so that an instruction counter
// (valgrind --tool=callgrind --toggle-collect=...Block*) can count it call by call.
[[gnu::noinline]] void pitchFollowerBlock (PitchFollower& follower, const StageInputs& in,
                                           const PitchFollower::BlockConstants& constants, float* pitches)
{
    for (int i = 0; i < blockSize; ++i)
        lowkraft::storeFrame (pitches + 2 * i, follower.process (lowkraft::loadFrame (in.low + 2 * i), constants));
}

void pitchFollowerAlone (benchmark::State& state)
{
    const StageInputs in;
    PitchFollower follower;
    const auto constants = PitchFollower::makeBlockConstants (48000.0f, true);
    alignas (16) float pitches[2 * blockSize];
    for (auto _ : state)
    {
        pitchFollowerBlock (follower, in, constants, pitches);
        benchmark::DoNotOptimize (pitches);
    }
    reportPerFrame (state, blockSize);
}

/** The LFO and the sub as the engine runs them: phases frame by frame, the rest two frames at a time. */
[[gnu::noinline]] void subOscillatorBlock (SubOscillator& oscillator, const StageInputs& in,
                                           const SubOscillator::BlockConstants& k, float* lfoPhases, float* subSteps,
                                           float* motions, float* subs)
{
    for (int i = 0; i < blockSize; ++i)
    {
        oscillator.lfoPhase = SubOscillator::advance (oscillator.lfoPhase, lowkraft::loadFrame (in.lfoStep + 2 * i));
        lowkraft::storeFrame (lfoPhases + 2 * i, oscillator.lfoPhase);
    }
    for (int i = 0; i < 2 * blockSize; i += 4)
    {
        const auto lfo = psin (lowkraft::loadFrames (lfoPhases + i));
        const auto frequency = SubOscillator::subFrequency (lowkraft::loadFrames (in.pitch + i), k.followScale);
        lowkraft::storeFrames (subSteps + i, SubOscillator::subStep (frequency, lfo, k));
        lowkraft::storeFrames (motions + i, SubOscillator::motion (lowkraft::loadFrames (in.envAmount + i), lfo, k));
    }
    for (int i = 0; i < blockSize; ++i)
    {
        oscillator.subPhase = SubOscillator::advance (oscillator.subPhase, lowkraft::loadFrame (subSteps + 2 * i));
        lowkraft::storeFrame (subs + 2 * i, oscillator.subPhase);
    }
    for (int i = 0; i < 2 * blockSize; i += 4)
        lowkraft::storeFrames (subs + i, SubOscillator::subTone (psin (lowkraft::loadFrames (subs + i)),
                                                                 lowkraft::loadFrames (in.envAmount + i), k));
}

void subOscillatorAlone (benchmark::State& state)
{
    const StageInputs in;
    SubOscillator oscillator;
    const auto k = SubOscillator::makeBlockConstants (0.58f, 0.6f, true, 48000.0f);
    alignas (16) float lfoPhases[2 * blockSize], subSteps[2 * blockSize], motions[2 * blockSize], subs[2 * blockSize];
    for (auto _ : state)
    {
        subOscillatorBlock (oscillator, in, k, lfoPhases, subSteps, motions, subs);
        benchmark::DoNotOptimize (subs);
        benchmark::DoNotOptimize (motions);
    }
    reportPerFrame (state, blockSize);
}

[[gnu::noinline]] void harmonicsBlock (const StageInputs& in, const HarmonicShapers::BlockConstants& constants,
                                       float* harmonics)
{
    for (int i = 0; i < 2 * blockSize; i += 4)
        lowkraft::storeFrames (harmonics + i, HarmonicShapers::harmonics (
                                                  lowkraft::loadFrames (in.body + i), lowkraft::loadFrames (in.low + i),
                                                  lowkraft::loadFrames (in.envAmount + i), constants));
}

void harmonicsAlone (benchmark::State& state)
{
    const StageInputs in;
    const auto constants = HarmonicShapers::makeBlockConstants (0.72f, 0.72f);
    alignas (16) float harmonics[2 * blockSize];
    for (auto _ : state)
    {
        harmonicsBlock (in, constants, harmonics);
        benchmark::DoNotOptimize (harmonics);
    }
    reportPerFrame (state, blockSize);
}

[[gnu::noinline]] void driveBlock (const StageInputs& in, const HarmonicShapers::BlockConstants& constants,
                                   float* driven)
{
    for (int i = 0; i < 2 * blockSize; i += 4)
        lowkraft::storeFrames (driven + i, HarmonicShapers::drive (lowkraft::loadFrames (in.wet + i), constants));
}

void driveAlone (benchmark::State& state)
{
    const StageInputs in;
    const auto constants = HarmonicShapers::makeBlockConstants (0.72f, 0.72f);
    alignas (16) float driven[2 * blockSize];
    for (auto _ : state)
    {
        driveBlock (in, constants, driven);
        benchmark::DoNotOptimize (driven);
    }
    reportPerFrame (state, blockSize);
}

[[gnu::noinline]] void trenchBlock (TrenchFilter& trench, const TrenchFilter::Coefficients& coefficients, float* frames)
{
    trench.processFrames (frames, blockSize, coefficients);
}

void trenchAlone (benchmark::State& state)
{
    const StageInputs in;
    TrenchFilter trench;
    trench.setSampleRate (48000.0f);
    const auto coefficients = trench.coefficients();
    alignas (16) float frames[2 * blockSize];
    for (auto _ : state)
    {
        std::copy (std::begin (in.wet), std::end (in.wet), frames);
        trenchBlock (trench, coefficients, frames);
        benchmark::DoNotOptimize (frames);
    }
    reportPerFrame (state, blockSize);
}
} // namespace

// avx:1 runs the loops compiled for AVX, avx:0 those for the baseline instruction set.
BENCHMARK (wholeChain)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 0 } })->ArgNames ({ "factory", "avx" });
BENCHMARK (wholeChainPrecise)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 0 } })->ArgNames ({ "factory", "avx" });
BENCHMARK (wholeChainGliding)->DenseRange (0, 1)->ArgName ("output0_switches1");
BENCHMARK (wreckTheTrawlWithout)->DenseRange (0, 1)->ArgName ("drive0_trench1");
BENCHMARK (pitchFollowerAlone);
BENCHMARK (subOscillatorAlone);
BENCHMARK (harmonicsAlone);
BENCHMARK (driveAlone);
BENCHMARK (trenchAlone);
