// The whole chain at default settings through the processor's processBlock, stereo, at three
// sample rates and two block sizes. Reported per stereo frame and as a multiple of real time; the
// engine's process alone is in engine/EngineProcessBench.cpp.
#include "ChainBenchSupport.h"

#include "processor/LowkraftAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void processorProcessBlock (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<LowkraftAudioProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    // The display would drain the rings; without it they fill up and take the overflow path.
    std::vector<float> drainInput (4096), drainOutput (4096);
    int blocksSinceDrain = 0;

    chain_bench::runBlocks (state, sampleRate, [&] (float* const* channels, int numSamples)
    {
        juce::AudioBuffer<float> block (channels, 2, numSamples);
        processor->processBlock (block, midi);
        if (++blocksSinceDrain * blockSize >= 2048)
        {
            while (processor->analysisRing.pull (drainInput.data(), drainOutput.data(), 4096) > 0) {}
            blocksSinceDrain = 0;
        }
    });
}
} // namespace

BENCHMARK (processorProcessBlock)->Apply (chain_bench::sampleRatesAndBlockSizes);
