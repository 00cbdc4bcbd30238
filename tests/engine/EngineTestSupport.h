#pragma once

#include "support/ChannelBuffer.h"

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

/** The four factory settings: Deep Foundation, Bass Glue, Small Speaker, Wreck the Trawl. */
inline std::array<EngineSettings, 4> factorySettings()
{
    auto make = [] (float sub, float body, float bite, float movement, bool monoLows, bool follow, bool drive,
                    bool killTrench, float mix, float outputDb)
    { return EngineSettings{ sub, body, bite, movement, monoLows, follow, drive, killTrench, mix, outputDb }; };

    return { make (0.45f, 0.35f, 0.20f, 0.15f, true, true, false, false, 1.00f, 0.0f),
             make (0.28f, 0.48f, 0.08f, 0.35f, true, true, false, false, 1.00f, -1.0f),
             make (0.08f, 0.62f, 0.64f, 0.18f, true, false, true, true, 0.90f, -2.5f),
             make (0.58f, 0.72f, 0.72f, 0.60f, true, true, true, true, 0.82f, -4.0f) };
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
