// The LV2 wrapper's cost against the engine's: the built stereo plug-in, loaded from the bundle as
// a host loads it, run on the same blocks as the engine's process right beside it. The wrapper
// should add nothing measurable; compare the two ns_per_frame figures of one run.
#include "ChainBenchSupport.h"

#include "engine/ImpactEngine.h"
#include "engine/NoDenormals.h"
#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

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

void lv2Run (benchmark::State& state)
{
    void* module = dlopen (LOWKRAFT_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        state.SkipWithError ("cannot load the LV2 module");
        return;
    }
    const auto descriptorFunction = reinterpret_cast<LV2_Descriptor_Function> (dlsym (module, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = descriptorFunction (0);
    const auto sampleRate = static_cast<double> (state.range (0));
    const LV2_Feature* const noFeatures[]{ nullptr };
    LV2_Handle plugin = descriptor->instantiate (descriptor, sampleRate, "", noFeatures);

    std::array<float, Lv2Ports::firstAudio> controls{};
    for (std::uint32_t port = 0; port < Lv2Ports::numParameters; ++port)
    {
        const auto& parameter = ParameterTable::parameters[port];
        controls[port] = Lv2Ports::portValue (parameter, parameter.defaultValue);
    }
    for (std::uint32_t port = 0; port < Lv2Ports::firstAudio; ++port)
        descriptor->connect_port (plugin, port, &controls[port]);
    descriptor->activate (plugin);

    // In place, as the engine runs: the host's input buffers are its output buffers.
    chain_bench::runBlocks (state, sampleRate,
                            [&] (float* const* channels, int numSamples)
                            {
                                for (std::uint32_t channel = 0; channel < 2; ++channel)
                                {
                                    descriptor->connect_port (plugin, Lv2Ports::firstAudio + channel, channels[channel]);
                                    descriptor->connect_port (plugin, Lv2Ports::firstAudio + 2 + channel, channels[channel]);
                                }
                                descriptor->run (plugin, static_cast<std::uint32_t> (numSamples));
                            });
    descriptor->cleanup (plugin);
    dlclose (module);
}
} // namespace

BENCHMARK (engineProcess)->Apply (chain_bench::sampleRatesAndBlockSizes);
BENCHMARK (lv2Run)->Apply (chain_bench::sampleRatesAndBlockSizes);
