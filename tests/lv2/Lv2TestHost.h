#pragma once

#include "support/ChannelBuffer.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

/** A small LV2 host on lilv for the tests: the built bundle loaded on its own and instances run
    block by block as a host runs them. */
namespace Lv2TestHost
{
inline constexpr const char* stereoUri = "urn:quillfen:lowkraft";
inline constexpr const char* monoUri = "urn:quillfen:lowkraft:mono";
inline constexpr double sampleRate = 48000.0;
inline constexpr int controlPorts = 13; // ten parameters, tracking, two meter levels
inline constexpr int messagePorts = 2; // from and to the UI, after the audio ports
inline constexpr int hostBlockSize = 512;

/** The world with the LV2 specifications and the built bundle only (nothing from ~/.lv2 or an
    installed Lowkraft.lv2). */
class World
{
public:
    World()
    {
        // The specifications first (for the plug-in classes and units), then our bundle.
        for (const char* standardBundle : { "core", "units", "presets", "urid", "port-props" })
            loadBundle (std::string (LOWKRAFT_LV2_SPECIFICATIONS) + "/" + standardBundle + ".lv2");
        lilv_world_load_specifications (world);
        lilv_world_load_plugin_classes (world);
        loadBundle (LOWKRAFT_LV2_BUNDLE);
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
        {
            auto& known = static_cast<World*> (handle)->uris;
            // Ids start at 1, because LV2 keeps 0 for a failed mapping. A known URI inserts
            // nothing and gets its old id back: two new URIs get 1 and 2, and the first one asked
            // again still gets 1.
            return known.emplace (uri, static_cast<LV2_URID> (known.size() + 1)).first->second;
        };
    }
    ~World()
    {
        // Nodes belong to the world they were made in, so they go before it.
        for (auto* node : nodes)
            lilv_node_free (node);
        lilv_world_free (world);
    }
    World (const World&) = delete;
    World& operator= (const World&) = delete;

    // The node stays owned by this object until it is destroyed, so callers must not free it.
    const LilvNode* uri (const std::string& text)
    {
        nodes.push_back (lilv_new_uri (world, text.c_str()));
        return nodes.back();
    }

    const LilvPlugin* plugin (const char* pluginUri)
    {
        return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (pluginUri));
    }

    /** Every factory preset of the plug-in: label and port values by symbol. With
        loadResources false, each preset is read as soon as the plug-in's data is, without loading
        the preset's own resource first, as some hosts apply a preset given by its URI. */
    std::map<std::string, std::map<std::string, float>> presets (const LilvPlugin* plugin, bool loadResources = true)
    {
        if (! loadResources)
            lilv_plugin_get_num_ports (plugin); // loads the plug-in's data
        std::map<std::string, std::map<std::string, float>> result;
        LilvNodes* related = lilv_plugin_get_related (plugin, uri (LV2_PRESETS__Preset));
        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            if (loadResources)
                lilv_world_load_resource (world, preset);
            LilvState* state = lilv_state_new_from_world (world, &map, preset);
            if (state == nullptr)
                continue;
            auto& values = result[lilv_state_get_label (state) != nullptr ? lilv_state_get_label (state) : ""];
            lilv_state_emit_port_values (
                state,
                [] (const char* symbol, void* user, const void* value, uint32_t size, uint32_t)
                {
                    if (size == sizeof (float))
                        (*static_cast<std::map<std::string, float>*> (user))[symbol] = *static_cast<const float*> (value);
                },
                &values);
            lilv_state_free (state);
        }
        lilv_nodes_free (related);
        return result;
    }

    LV2_URID_Map* uridMap() { return &map; }

    LilvWorld* const world = lilv_world_new();

private:
    void loadBundle (const std::string& folder)
    {
        // The closing slash makes the URI name a folder, so that relative URIs in the manifest
        // resolve inside the bundle.
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, (folder + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
    }

    std::vector<LilvNode*> nodes;
    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map map{};
};

inline World& world()
{
    // Built on the first call, so the bundles are loaded once and plug-in pointers stay valid
    // between tests.
    static World instance;
    return instance;
}

/** Which buffer each audio port is connected to, as numbers: ports with equal numbers share one. */
struct BufferArrangement
{
    std::array<int, 2> inputs;
    std::array<int, 2> outputs;
};

/** One running instance with its control values, fed block by block as a host does. With a
    maxBlockLength, the host says it in its options, as hosts with fixed block sizes do. */
class Hosted
{
public:
    Hosted (const LilvPlugin* pluginToUse, int channelsToUse, int32_t maxBlockLength = 0)
        : plugin (pluginToUse), channels (channelsToUse), blockLength (maxBlockLength)
    {
        auto* map = world().uridMap();
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       map->map (map->handle, LV2_ATOM__Int), &blockLength };
        const LV2_Feature* features[]{ &mapFeature, &optionsFeature, nullptr };
        instance = lilv_plugin_instantiate (plugin, sampleRate, maxBlockLength > 0 ? features : nullptr);
        for (uint32_t port = 0; port < controlPorts; ++port)
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, port), &defaultValue, nullptr, nullptr);
            controls[port] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, port, &controls[port]);
        }
        lilv_instance_activate (instance);
    }
    ~Hosted()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    Hosted (const Hosted&) = delete;
    Hosted& operator= (const Hosted&) = delete;

    void set (const std::string& symbol, float value)
    {
        LilvNode* node = lilv_new_string (world().world, symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        // On an unknown symbol this returns from set only, and the calling test goes on.
        ASSERT_NE (port, nullptr) << symbol;
        controls[lilv_port_get_index (plugin, port)] = value;
    }

    float get (uint32_t port) const { return controls[port]; }
    void setPort (uint32_t port, float value)
    {
        if (port < controlPorts)
            controls[port] = value;
    }

    /** Runs the audio through in blocks of the given sizes, taken in turn, each block given the
        plug-in with separate input and output buffers, or one buffer for both when inPlace. */
    ChannelBuffer process (const ChannelBuffer& input, std::vector<int> blockSizes, bool inPlace = false)
    {
        ChannelBuffer output (channels, input.getNumSamples());
        // Each channel has room for 65536 samples, the largest block size allowed. The list of
        // sizes must not be empty.
        std::vector<float> in (static_cast<size_t> (channels) * 65536), out (in.size());
        size_t next = 0;
        for (int start = 0; start < input.getNumSamples();)
        {
            // The last block takes what is left: 100 samples with sizes 64 and 1 run as 64, 1 and
            // 35.
            const int size = std::min (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);
            for (int channel = 0; channel < channels; ++channel)
            {
                float* inChannel = in.data() + channel * 65536;
                float* outChannel = inPlace ? inChannel : out.data() + channel * 65536;
                std::copy_n (input.getReadPointer (channel, start), size, inChannel);
                // The ports still point into these local buffers after the return, so running the
                // instance directly needs new connections first.
                lilv_instance_connect_port (instance, controlPorts + static_cast<uint32_t> (channel), inChannel);
                lilv_instance_connect_port (instance, controlPorts + static_cast<uint32_t> (channels + channel), outChannel);
            }
            lilv_instance_run (instance, static_cast<uint32_t> (size));
            for (int channel = 0; channel < channels; ++channel)
                std::copy_n ((inPlace ? in.data() : out.data()) + channel * 65536, size, output.getWritePointer (channel, start));
            start += size;
        }
        return output;
    }

    /** Runs the audio through in blocks of the given sizes with the audio ports connected to
        buffers as arranged. Inputs that share a buffer get the first one's channel. What a block
        leaves in an output port's buffer is that channel's output. */
    ChannelBuffer process (const ChannelBuffer& input, std::vector<int> blockSizes, const BufferArrangement& arrangement)
    {
        ChannelBuffer output (channels, input.getNumSamples());
        constexpr size_t bufferLength = 65536;
        std::vector<std::vector<float>> buffers (4, std::vector<float> (bufferLength));
        size_t next = 0;
        for (int start = 0; start < input.getNumSamples();)
        {
            const int size = std::min (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);
            for (int channel = channels - 1; channel >= 0; --channel)
                std::copy_n (input.getReadPointer (channel, start), size,
                             buffers[(size_t) arrangement.inputs[(size_t) channel]].data());
            for (int channel = 0; channel < channels; ++channel)
            {
                lilv_instance_connect_port (instance, controlPorts + static_cast<uint32_t> (channel),
                                            buffers[(size_t) arrangement.inputs[(size_t) channel]].data());
                lilv_instance_connect_port (instance, controlPorts + static_cast<uint32_t> (channels + channel),
                                            buffers[(size_t) arrangement.outputs[(size_t) channel]].data());
            }
            lilv_instance_run (instance, static_cast<uint32_t> (size));
            for (int channel = 0; channel < channels; ++channel)
                std::copy_n (buffers[(size_t) arrangement.outputs[(size_t) channel]].data(), size,
                             output.getWritePointer (channel, start));
            start += size;
        }
        return output;
    }

    LilvInstance* instance = nullptr;

private:
    const LilvPlugin* plugin;
    const int channels;
    std::array<float, controlPorts> controls{};
    int32_t blockLength;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{ LV2_URID__map, world().uridMap() };
    LV2_Feature optionsFeature{ LV2_OPTIONS__options, options };
};


struct Variant
{
    const char* uri;
    int channels;
};
inline constexpr Variant variants[]{ { stereoUri, 2 }, { monoUri, 1 } };
} // namespace Lv2TestHost
