#pragma once

// What the engine's and the processor's whole-chain benchmarks share: the signal, the counters and
// the sample rates and block sizes. Standard library only, so that the engine's benchmark binary
// builds without the framework.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace chain_bench
{
constexpr int signalSeconds = 2;

/** A plucked bass line, stereo (left, right), long enough to wrap around many blocks. */
inline std::array<std::vector<float>, 2> makeBassSignal (double sampleRate)
{
    const int numSamples = static_cast<int> (sampleRate) * signalSeconds;
    std::array<std::vector<float>, 2> signal;
    signal[0].resize (static_cast<size_t> (numSamples));
    signal[1].resize (static_cast<size_t> (numSamples));
    const double notesHz[] = { 41.2, 55.0, 73.4, 98.0 };
    const int noteLength = static_cast<int> (sampleRate / 4);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (i % noteLength) / sampleRate;
        const double note = notesHz[(i / noteLength) % 4];
        const auto sample = static_cast<float> (0.6 * std::exp (-t / 0.2) * std::sin (2.0 * M_PI * note * t));
        signal[0][(size_t) i] = sample;
        signal[1][(size_t) i] = 0.9f * sample;
    }
    return signal;
}

inline void setCounters (benchmark::State& state, int blockSize, double sampleRate)
{
    const double framesPerIteration = blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (
        framesPerIteration * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter (framesPerIteration / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

/** Runs process on one stereo block after another, each copied from the bass signal, and sets the
    counters. process takes the two channel pointers and the block size. */
template <typename ProcessFunction>
void runBlocks (benchmark::State& state, double sampleRate, ProcessFunction&& process)
{
    const int blockSize = static_cast<int> (state.range (1));
    const auto signal = makeBassSignal (sampleRate);
    const auto signalLength = static_cast<int> (signal[0].size());
    std::array<std::vector<float>, 2> block;
    block[0].resize (static_cast<size_t> (blockSize));
    block[1].resize (static_cast<size_t> (blockSize));
    float* const channels[]{ block[0].data(), block[1].data() };
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signalLength)
            position = 0;
        for (size_t channel = 0; channel < 2; ++channel)
            std::copy_n (signal[channel].data() + position, blockSize, block[channel].data());
        process (channels, blockSize);
        benchmark::DoNotOptimize (block[0].data());
        position += blockSize;
    }
    setCounters (state, blockSize, sampleRate);
}

inline void sampleRatesAndBlockSizes (benchmark::internal::Benchmark* benchmark)
{
    for (const int sampleRate : { 44100, 48000, 96000 })
        for (const int blockSize : { 64, 512 })
            benchmark->Args ({ sampleRate, blockSize });
    benchmark->ArgNames ({ "rate", "block" });
}
} // namespace chain_bench
