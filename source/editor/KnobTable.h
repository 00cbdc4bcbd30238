#pragma once

#include "ValueEntry.h"
#include "processor/ParameterIds.h"

#include <array>
#include <cstddef>

/** What sets the editor's six knobs apart, in the order they are laid out: the four large knobs,
    then the two small ones. */
struct KnobSpec
{
    const char* caption;
    /** What a screen reader calls it. */
    const char* title;
    const char* parameterId;
    ValueEntry::Unit unit;
    bool large;
    const char* tooltip;
};

namespace KnobTable
{
inline constexpr std::array<KnobSpec, 6> knobs{ {
    { "DEPTH", "Depth", ParameterIds::sub, ValueEntry::Unit::fraction, true,
      "Octave-down, level-following sub foundation." },
    { "WEIGHT", "Weight", ParameterIds::body, ValueEntry::Unit::fraction, true,
      "Low-mid weight and stereo harmonics." },
    { "BITE", "Bite", ParameterIds::bite, ValueEntry::Unit::fraction, true, "Upper-bass harmonics and edge." },
    { "MOVEMENT", "Movement", ParameterIds::movement, ValueEntry::Unit::fraction, true,
      "Envelope-reactive pitch and harmonic motion." },
    { "MIX", "Mix", ParameterIds::mix, ValueEntry::Unit::fraction, false, "Blend original and processed signal." },
    { "OUTPUT", "Output", ParameterIds::output, ValueEntry::Unit::decibels, false, "Final output trim." },
} };

inline constexpr std::size_t numKnobs = knobs.size();
} // namespace KnobTable

/** The four switches, left to right. */
struct SwitchSpec
{
    const char* caption;
    const char* title;
    const char* parameterId;
    const char* tooltip;
};

namespace SwitchTable
{
inline constexpr std::array<SwitchSpec, 4> switches{ {
    { "MONO LOWS", "Mono lows", ParameterIds::monoLows, "Mono-sums the source low band." },
    { "FOLLOW", "Follow", ParameterIds::follow, "Track one octave below source. Off: fixed 55 Hz." },
    { "DRIVE", "Drive", ParameterIds::drive, "Wet-only final saturation." },
    { "KILL TRENCH", "Kill trench", ParameterIds::killTrench,
      "24 dB/oct high-pass at 20 Hz to remove infrasonic rumble." },
} };

inline constexpr std::size_t numSwitches = switches.size();
} // namespace SwitchTable
