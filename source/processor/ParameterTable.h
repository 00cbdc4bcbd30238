#pragma once

#include "ParameterIds.h"

#include <array>
#include <cmath>

/** The ten host parameters as plain data, in the host's order: what the processor builds its
    parameter layout from and what the LV2 bundle's description is written from, so that names,
    ranges, steps and defaults are the same in every format. Free of the framework on purpose. */
namespace ParameterTable
{
enum class Kind
{
    amount,  // 0 to 1, shown as a percentage
    toggle,  // a switch: 0 or 1
    decibels // a level in dB
};

struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    float start;
    float end;
    float interval; // the step a value snaps to; a switch has none
    float defaultValue;
};

inline constexpr std::array<Parameter, ParameterIds::all.size()> parameters{ {
    { ParameterIds::sub, "Depth", Kind::amount, 0.0f, 1.0f, 0.001f, 0.45f },
    { ParameterIds::body, "Weight", Kind::amount, 0.0f, 1.0f, 0.001f, 0.35f },
    { ParameterIds::bite, "Bite", Kind::amount, 0.0f, 1.0f, 0.001f, 0.2f },
    { ParameterIds::movement, "Movement", Kind::amount, 0.0f, 1.0f, 0.001f, 0.15f },
    { ParameterIds::monoLows, "Mono lows", Kind::toggle, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParameterIds::follow, "Follow", Kind::toggle, 0.0f, 1.0f, 0.0f, 1.0f },
    { ParameterIds::drive, "Drive", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f },
    { ParameterIds::killTrench, "Kill trench", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f },
    { ParameterIds::mix, "Mix", Kind::amount, 0.0f, 1.0f, 0.001f, 1.0f },
    { ParameterIds::output, "Output", Kind::decibels, -18.0f, 12.0f, 0.1f, 0.0f },
} };

/** The unit label of a level parameter. */
inline constexpr const char* decibelLabel = "dB";

/** The value snapped to the parameter's step and limited to its range: the arithmetic of the
    framework's linear ranges, step for step, so that a value set through another format lands on
    the very float the processor's parameter holds. */
inline float snapToStep (const Parameter& parameter, float value) noexcept
{
    if (parameter.interval > 0.0f)
        value = parameter.start + parameter.interval * std::floor ((value - parameter.start) / parameter.interval + 0.5f);
    return value <= parameter.start ? parameter.start : (value >= parameter.end ? parameter.end : value);
}

/** The value a float parameter holds after a host sets it to `value`: snapped, taken to the
    normalised 0 to 1 range and back, snapped again, as the processor's parameters do it. Values
    outside the range are limited to it. Not for switches. */
inline float valueAfterHostSets (const Parameter& parameter, float value) noexcept
{
    const float span = parameter.end - parameter.start;
    float proportion = (snapToStep (parameter, value) - parameter.start) / span;
    proportion = proportion < 0.0f ? 0.0f : (proportion > 1.0f ? 1.0f : proportion);
    return snapToStep (parameter, parameter.start + span * proportion);
}
} // namespace ParameterTable
