// The whole chain at default settings: the engine's process and the processor's processBlock,
// stereo, at three sample rates and two block sizes. Reported per stereo frame and as a multiple
// of real time.
#include "engine/ImpactEngine.h"
#include "processor/LowkraftAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int signalSeconds = 2;

/** A plucked bass line, stereo, long enough to wrap around many blocks. */
juce::AudioBuffer<float> makeBassSignal (double sampleRate)
{
    const int numSamples = static_cast<int> (sampleRate) * signalSeconds;
    juce::AudioBuffer<float> buffer (2, numSamples);
    const double notesHz[] = { 41.2, 55.0, 73.4, 98.0 };
    const int noteLength = static_cast<int> (sampleRate / 4);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (i % noteLength) / sampleRate;
        const double note = notesHz[(i / noteLength) % 4];
        const auto sample = static_cast<float> (0.6 * std::exp (-t / 0.2) * std::sin (2.0 * M_PI * note * t));
        buffer.setSample (0, i, sample);
        buffer.setSample (1, i, 0.9f * sample);
    }
    return buffer;
}

void setCounters (benchmark::State& state, int blockSize, double sampleRate)
{
    const double framesPerIteration = blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (framesPerIteration * 1.0e-9,
                                                         benchmark::Counter::kIsIterationInvariantRate
                                                             | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (framesPerIteration / sampleRate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

template <typename ProcessFunction>
void runBlocks (benchmark::State& state, double sampleRate, ProcessFunction&& process)
{
    const int blockSize = static_cast<int> (state.range (1));
    const auto signal = makeBassSignal (sampleRate);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, signal, channel, position, blockSize);
        process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }
    setCounters (state, blockSize, sampleRate);
}

void engineProcess (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    const juce::ScopedNoDenormals noDenormals; // as the processor has it around every block
    ImpactEngine engine;
    engine.prepare (sampleRate);
    const EngineSettings settings;
    runBlocks (state, sampleRate, [&] (juce::AudioBuffer<float>& block) { engine.process (block, settings); });
}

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

    runBlocks (state, sampleRate, [&] (juce::AudioBuffer<float>& block)
    {
        processor->processBlock (block, midi);
        if (++blocksSinceDrain * blockSize >= 2048)
        {
            while (processor->analysisRing.pull (drainInput.data(), drainOutput.data(), 4096) > 0) {}
            blocksSinceDrain = 0;
        }
    });
}

void sampleRatesAndBlockSizes (benchmark::internal::Benchmark* benchmark)
{
    for (const int sampleRate : { 44100, 48000, 96000 })
        for (const int blockSize : { 64, 512 })
            benchmark->Args ({ sampleRate, blockSize });
    benchmark->ArgNames ({ "rate", "block" });
}
} // namespace

BENCHMARK (engineProcess)->Apply (sampleRatesAndBlockSizes);
BENCHMARK (processorProcessBlock)->Apply (sampleRatesAndBlockSizes);
