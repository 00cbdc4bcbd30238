#pragma once

#include "processor/ParameterIds.h"

#include <array>

/** The built-in presets as plain data, free of the framework: the preset manager applies them and
    the LV2 bundle's presets are written from them. */

/** One built-in preset: its full name and one real-world value per parameter, in the order of
    factoryPresetParameterIds (switches 0 or 1, "output" in dB). */
struct FactoryPreset
{
    const char* name;
    std::array<float, ParameterIds::all.size()> values;
};

/** The value i of every factory preset belongs to parameter ID i of this list. */
inline constexpr const auto& factoryPresetParameterIds = ParameterIds::all;

/** The first factory preset: current at start, the fallback of a restored state without a name
    and the target of INIT. Its values are the parameters' defaults. */
inline constexpr const char* defaultPresetName = "Factory/01 Deep Foundation";

/** Every factory name starts with this, then two digits, a space and the title. */
inline constexpr const char* factoryPrefix = "Factory/";

inline constexpr std::array<FactoryPreset, 4> factoryPresets{ {
    // name                          sub    body   bite   movement monoLows follow drive killTrench mix  output dB
    { "Factory/01 Deep Foundation", { 0.45f, 0.35f, 0.20f, 0.15f, 1.0f, 1.0f, 0.0f, 0.0f, 1.00f, 0.0f } },
    { "Factory/02 Bass Glue", { 0.28f, 0.48f, 0.08f, 0.35f, 1.0f, 1.0f, 0.0f, 0.0f, 1.00f, -1.0f } },
    { "Factory/03 Small Speaker", { 0.08f, 0.62f, 0.64f, 0.18f, 1.0f, 0.0f, 1.0f, 1.0f, 0.90f, -2.5f } },
    { "Factory/04 Wreck the Trawl", { 0.58f, 0.72f, 0.72f, 0.60f, 1.0f, 1.0f, 1.0f, 1.0f, 0.82f, -4.0f } },
} };
