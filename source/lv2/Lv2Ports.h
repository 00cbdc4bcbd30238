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
    meter levels and the audio ports (inputs, then outputs), then the two message ports of the
    plug-in's own UI. Both plug-ins share every index below firstAudio. */
inline constexpr std::uint32_t numParameters = static_cast<std::uint32_t> (ParameterTable::parameters.size());
inline constexpr std::uint32_t tracking = numParameters;
inline constexpr std::uint32_t inputLevel = numParameters + 1;
inline constexpr std::uint32_t outputLevel = numParameters + 2;
inline constexpr std::uint32_t firstAudio = numParameters + 3;

/** The message port from the UI (its state, LISTEN) and the one to it (levels, display samples),
    after the audio ports so that no older index moves. */
inline constexpr std::uint32_t fromUi (int numChannels) noexcept
{
    return firstAudio + 2u * static_cast<std::uint32_t> (numChannels);
}
inline constexpr std::uint32_t toUi (int numChannels) noexcept
{
    return fromUi (numChannels) + 1;
}

inline constexpr std::uint32_t numPorts (int numChannels) noexcept
{
    return toUi (numChannels) + 1;
}

/** The plug-ins' UI, and what it and the plug-ins say to each other over the message ports:
    objects of these types, with these properties. */
inline constexpr const char* uiUri = "urn:quillfen:lowkraft:ui";
namespace Messages
{
/** From the UI, several times a second while it is open: `listening` (a Bool). */
inline constexpr const char* uiState = "urn:quillfen:lowkraft:uiState";
/** From the UI when it closes. */
inline constexpr const char* uiClosed = "urn:quillfen:lowkraft:uiClosed";
inline constexpr const char* listening = "urn:quillfen:lowkraft:listening";

/** To the UI once a run: `levels` (a Vector of levelCount Floats in dB: the input's RMS left and
    right, the output's, then the same for the peaks), `sampleRate` (a Float) and `subNote` (a
    Vector of two Floats: the pitch the sub follows and the sub's frequency, both 0 while no pitch
    is held; a frequency alone is the fixed sub of Follow off). */
inline constexpr const char* levels = "urn:quillfen:lowkraft:levels";
inline constexpr const char* levelValues = "urn:quillfen:lowkraft:levelValues";
inline constexpr const char* sampleRate = "urn:quillfen:lowkraft:sampleRate";
inline constexpr const char* subNote = "urn:quillfen:lowkraft:subNote";
inline constexpr std::uint32_t levelCount = 8;

/** To the UI for every piece of a run: `input` and `output`, two Vectors of Floats of one length,
    the mono sums of the plug-in's input and output for the mass display. */
inline constexpr const char* samples = "urn:quillfen:lowkraft:samples";
inline constexpr const char* inputSamples = "urn:quillfen:lowkraft:inputSamples";
inline constexpr const char* outputSamples = "urn:quillfen:lowkraft:outputSamples";
inline constexpr std::uint32_t maxSamplesPerMessage = 512;

/** The plug-in sends nothing once the UI has been silent this long: it has gone, whether or not
    its last message arrived. */
inline constexpr double uiSilenceSeconds = 2.0;
/** How often the UI says it is there. */
inline constexpr int uiStateIntervalMs = 250;
} // namespace Messages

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
