// The LV2 wrapper's cost against the engine's: the built stereo plug-in, loaded from the bundle as
// a host loads it, run on the same blocks as the engine's process right beside it. The wrapper
// should add nothing measurable; compare the two ns_per_frame figures of one run. lv2RunUiClosed
// gives it a URID map and its message ports as a host that never opens the UI does (it should cost
// what lv2Run costs); lv2RunUiOpen has a UI open, which is sent the display's samples and the
// levels every run. lv2Run works in place; lv2RunSeparateBuffers gives the outputs buffers of their
// own (it should cost what lv2Run costs) and lv2RunCrossedBuffers each channel's output the other
// channel's input, which goes through the scratch buffers (it should cost only those copies more).
#include "ChainBenchSupport.h"

#include "engine/ImpactEngine.h"
#include "engine/NoDenormals.h"
#include "lv2/Lv2Ports.h"

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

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

enum class UiMode
{
    noMap,     // no features at all: the plug-in cannot serve a UI
    uiClosed,  // a map and the message ports, but no UI says a word
    uiOpen     // a UI open: its state message before every run
};

/** How the host hands the plug-in its audio buffers. */
enum class Buffers
{
    inPlace,  // each output on its own channel's input
    separate, // outputs of their own
    crossed   // each output on the other channel's input
};

/** The host's URID map: numbers handed out in order. */
struct UridMap
{
    std::map<std::string, LV2_URID> known;
    LV2_URID_Map map{ this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                      {
                          auto& table = static_cast<UridMap*> (handle)->known;
                          return table.emplace (uri, static_cast<LV2_URID> (table.size() + 1)).first->second;
                      } };
};

void lv2RunWith (benchmark::State& state, UiMode mode, Buffers buffers = Buffers::inPlace)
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
    UridMap urids;
    const LV2_Feature mapFeature{ LV2_URID__map, &urids.map };
    const LV2_Feature* const noFeatures[]{ nullptr };
    const LV2_Feature* const withMap[]{ &mapFeature, nullptr };
    LV2_Handle plugin = descriptor->instantiate (descriptor, sampleRate, "", mode == UiMode::noMap ? noFeatures : withMap);

    std::array<float, Lv2Ports::firstAudio> controls{};
    for (std::uint32_t port = 0; port < Lv2Ports::numParameters; ++port)
    {
        const auto& parameter = ParameterTable::parameters[port];
        controls[port] = Lv2Ports::portValue (parameter, parameter.defaultValue);
    }
    for (std::uint32_t port = 0; port < Lv2Ports::firstAudio; ++port)
        descriptor->connect_port (plugin, port, &controls[port]);
    // The message ports: 64-bit words, as atoms are 8-byte aligned.
    std::vector<std::uint64_t> fromUi (64), toUi (65536 / 8);
    auto* fromUiSequence = reinterpret_cast<LV2_Atom_Sequence*> (fromUi.data());
    auto* toUiSequence = reinterpret_cast<LV2_Atom_Sequence*> (toUi.data());
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.map);
    const auto emptyFromUi = [&]
    {
        fromUiSequence->atom = { static_cast<std::uint32_t> (sizeof (LV2_Atom_Sequence_Body)), forge.Sequence };
        fromUiSequence->body = { 0, 0 };
    };
    const auto sayUiState = [&]
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (fromUi.data()), fromUi.size() * 8);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map.map (urids.map.handle, "urn:quillfen:lowkraft:uiState"));
        lv2_atom_forge_key (&forge, urids.map.map (urids.map.handle, "urn:quillfen:lowkraft:listening"));
        lv2_atom_forge_bool (&forge, false);
        lv2_atom_forge_pop (&forge, &object);
        lv2_atom_forge_pop (&forge, &sequence);
    };
    emptyFromUi();
    if (mode != UiMode::noMap)
    {
        descriptor->connect_port (plugin, Lv2Ports::fromUi (2), fromUi.data());
        descriptor->connect_port (plugin, Lv2Ports::toUi (2), toUi.data());
    }
    descriptor->activate (plugin);
    const auto blockSize = static_cast<size_t> (state.range (1));
    std::array<std::vector<float>, 2> outputs{ std::vector<float> (blockSize), std::vector<float> (blockSize) };

    // In place unless told otherwise, as the engine runs: the host's input buffers are its output
    // buffers.
    chain_bench::runBlocks (state, sampleRate,
                            [&] (float* const* channels, int numSamples)
                            {
                                if (mode == UiMode::uiOpen)
                                    sayUiState();
                                toUiSequence->atom.size = static_cast<std::uint32_t> (toUi.size() * 8 - sizeof (LV2_Atom));
                                for (std::uint32_t channel = 0; channel < 2; ++channel)
                                {
                                    float* output = channels[channel];
                                    if (buffers == Buffers::separate)
                                        output = outputs[channel].data();
                                    else if (buffers == Buffers::crossed)
                                        output = channels[1 - channel];
                                    descriptor->connect_port (plugin, Lv2Ports::firstAudio + channel, channels[channel]);
                                    descriptor->connect_port (plugin, Lv2Ports::firstAudio + 2 + channel, output);
                                }
                                descriptor->run (plugin, static_cast<std::uint32_t> (numSamples));
                                if (mode == UiMode::uiOpen)
                                    emptyFromUi();
                            });
    descriptor->cleanup (plugin);
    dlclose (module);
}

void lv2Run (benchmark::State& state)
{
    lv2RunWith (state, UiMode::noMap);
}
void lv2RunSeparateBuffers (benchmark::State& state)
{
    lv2RunWith (state, UiMode::noMap, Buffers::separate);
}
void lv2RunCrossedBuffers (benchmark::State& state)
{
    lv2RunWith (state, UiMode::noMap, Buffers::crossed);
}
void lv2RunUiClosed (benchmark::State& state)
{
    lv2RunWith (state, UiMode::uiClosed);
}
void lv2RunUiOpen (benchmark::State& state)
{
    lv2RunWith (state, UiMode::uiOpen);
}
} // namespace

BENCHMARK (engineProcess)->Apply (chain_bench::sampleRatesAndBlockSizes);
BENCHMARK (lv2Run)->Apply (chain_bench::sampleRatesAndBlockSizes);
BENCHMARK (lv2RunSeparateBuffers)->Apply (chain_bench::sampleRatesAndBlockSizes);
BENCHMARK (lv2RunCrossedBuffers)->Apply (chain_bench::sampleRatesAndBlockSizes);
BENCHMARK (lv2RunUiClosed)->Apply (chain_bench::sampleRatesAndBlockSizes);
BENCHMARK (lv2RunUiOpen)->Apply (chain_bench::sampleRatesAndBlockSizes);
