#pragma once

#include "support/ChannelBuffer.h"
#include "support/FactoryPresetTable.h"

#include "engine/ImpactEngine.h"

#include <array>

/** Settings and a block helper that several engine tests share. */
namespace engine_tests
{
/** Processes samples [start, start + length) of every channel of the buffer in place. */
inline void processPart (ImpactEngine& engine, ChannelBuffer& buffer, int start, int length,
                         const EngineSettings& settings)
{
    const auto channels = buffer.getWritePointers (start);
    engine.process (channels.data(), buffer.getNumChannels(), length, settings);
}

/** Processes the whole buffer in place as one block. */
inline void processAll (ImpactEngine& engine, ChannelBuffer& buffer, const EngineSettings& settings)
{
    processPart (engine, buffer, 0, buffer.getNumSamples(), settings);
}

/** The four factory settings (Deep Foundation, Bass Glue, Small Speaker, Wreck the Trawl), from
    the tests' one copy of the published factory table. */
inline std::array<EngineSettings, 4> factorySettings()
{
    std::array<EngineSettings, 4> settings;
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const auto& v = FactoryPresetTable::presets[i].values;
        settings[i] = EngineSettings{ v[0], v[1], v[2], v[3], v[4] > 0.5f, v[5] > 0.5f, v[6] > 0.5f, v[7] > 0.5f,
                                      v[8], v[9] };
    }
    return settings;
}

/** Settings that leave only the sanitised input: no sub, no harmonics, no mono sum, no drive,
    no trench, full mix, unity gain. Tests switch on the one stage they look at. */
inline EngineSettings neutralSettings()
{
    EngineSettings settings;
    settings.sub = 0.0f;
    settings.body = 0.0f;
    settings.bite = 0.0f;
    settings.movement = 0.0f;
    settings.monoLows = false;
    settings.follow = true;
    settings.drive = false;
    settings.killTrench = false;
    settings.mix = 1.0f;
    settings.outputDb = 0.0f;
    return settings;
}
} // namespace engine_tests
