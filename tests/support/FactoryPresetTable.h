#pragma once

#include <array>

/** The four factory presets as they are published, written out here rather than taken from the
    program, so that a wrong number in the program's table fails the tests. The values are
    real-world values (switches 0 or 1, output in dB) in the order of `parameterIds`. */
namespace FactoryPresetTable
{
inline constexpr std::array<const char*, 10> parameterIds{ "sub",    "body",  "bite",       "movement", "monoLows",
                                                           "follow", "drive", "killTrench", "mix",      "output" };

struct Preset
{
    const char* name;
    std::array<float, 10> values;
};

inline constexpr std::array<Preset, 4> presets{ {
    // name                          sub    body   bite   movement monoLows follow drive killTrench mix  output dB
    { "Factory/01 Deep Foundation", { 0.45f, 0.35f, 0.20f, 0.15f, 1.0f, 1.0f, 0.0f, 0.0f, 1.00f, 0.0f } },
    { "Factory/02 Bass Glue", { 0.28f, 0.48f, 0.08f, 0.35f, 1.0f, 1.0f, 0.0f, 0.0f, 1.00f, -1.0f } },
    { "Factory/03 Small Speaker", { 0.08f, 0.62f, 0.64f, 0.18f, 1.0f, 0.0f, 1.0f, 1.0f, 0.90f, -2.5f } },
    { "Factory/04 Wreck the Trawl", { 0.58f, 0.72f, 0.72f, 0.60f, 1.0f, 1.0f, 1.0f, 1.0f, 0.82f, -4.0f } },
} };
} // namespace FactoryPresetTable
