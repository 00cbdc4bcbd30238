// The whole chain at default settings, as the processor runs it: the engine's process on stereo
// blocks at three sample rates and two block sizes, with denormals off. Reported per stereo frame
// and as a multiple of real time; the processor's processBlock around it is in ProcessorBench.cpp.
#include "ChainBenchSupport.h"

#include "engine/ImpactEngine.h"
#include "engine/NoDenormals.h"

#include <benchmark/benchmark.h>


namespace
{
void engineProcess (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const NoDenormals noDenormals;
    ImpactEngine engine;
    engine.prepare (sampleRate);
    const EngineSettings settings;
    chain_bench::runBlocks (state, sampleRate,
                            [&] (float* const* channels, int numSamples)
                            { engine.process (channels, 2, numSamples, settings); });
}
} // namespace

BENCHMARK (engineProcess)->Apply (chain_bench::sampleRatesAndBlockSizes);
