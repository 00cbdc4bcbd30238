#pragma once

#include "engine/EngineTypes.h"
#include "processor/ParameterTable.h"

#include <cmath>
#include <cstdint>

/** What the LV2 plug-ins and their bundle description share: the URIs, the port order and how a
    control port's value becomes an engine setting. Framework-free, like the wrapper. */
namespace Lv2Ports
{
/** URIs under the maker's name. Never change them: hosts store them in their projects. */
inline constexpr const char* stereoUri = "urn:quillfen:lowkraft";
inline constexpr const char* monoUri = "urn:quillfen:lowkraft:mono";
inline constexpr const char* presetUriPrefix = "urn:quillfen:lowkraft:preset:";

/** Ports 0 to 9 are the ten parameters in the host's order, then the tracking choice, the two
    meter levels and the audio ports (inputs, then outputs). Both plug-ins share every index
    below firstAudio. */
inline constexpr std::uint32_t numParameters = static_cast<std::uint32_t> (ParameterTable::parameters.size());
inline constexpr std::uint32_t tracking = numParameters;
inline constexpr std::uint32_t inputLevel = numParameters + 1;
inline constexpr std::uint32_t outputLevel = numParameters + 2;
inline constexpr std::uint32_t firstAudio = numParameters + 3;

inline constexpr std::uint32_t numPorts (int numChannels) noexcept
{
    return firstAudio + 2u * static_cast<std::uint32_t> (numChannels);
}

/** Tracking port values, in the order of its enumeration. */
inline constexpr float classicTracking = 0.0f;
inline constexpr float preciseTracking = 1.0f;

/** The tracking port's default and the factory presets' value: a new instance's tracking. */
inline constexpr float defaultTracking =
    defaultPitchTracking == PitchTracking::precise ? preciseTracking : classicTracking;

/** The meters' floor, the level that stands for silence, as in the processor's meters. */
inline constexpr float silenceDb = -100.0f;

/** The meter ports' declared range, the editor's meter scale with some headroom: the ports show
    the meters limited to it, since hosts scale their displays to it and some refuse values beyond. */
inline constexpr float meterMinimumDb = -60.0f;
inline constexpr float meterMaximumDb = 6.0f;

inline constexpr float meterPortValue (float levelDb) noexcept
{
    return levelDb < meterMinimumDb ? meterMinimumDb : levelDb > meterMaximumDb ? meterMaximumDb : levelDb;
}

/** A parameter's value as its port shows it: amounts in percent, as the editor's readouts do;
    switches and levels as they are. */
inline constexpr float portValue (const ParameterTable::Parameter& parameter, float value) noexcept
{
    return parameter.kind == ParameterTable::Kind::amount ? value * 100.0f : value;
}

/** The parameter's value for a port value, taken the way the processor's parameter takes a value
    from its host (limited to the range and snapped to the step; its defaults arrive the same way),
    so that equal settings give equal samples in every format. A port that is not a number counts
    as the default. Not for switches. */
inline float parameterValue (const ParameterTable::Parameter& parameter, float port) noexcept
{
    const float value = std::isnan (port) ? parameter.defaultValue
                        : parameter.kind == ParameterTable::Kind::amount ? port / 100.0f : port;
    return ParameterTable::valueAfterHostSets (parameter, value);
}

/** Switches follow LV2's rule for toggled ports: on above zero. */
inline bool isOn (float port) noexcept
{
    return port > 0.0f;
}

inline PitchTracking pitchTracking (float port) noexcept
{
    return port >= 0.5f ? PitchTracking::precise : PitchTracking::classic;
}
} // namespace Lv2Ports
