#pragma once

#include "ValueEntry.h"
#include "processor/ParameterIds.h"

#include <array>
#include <cstddef>

/** What sets the editor's six knobs apart, in the order they are laid out and visited: the four large
    knobs, then the two small ones. */
struct KnobSpec
{
    const char* caption;
    const char* parameterId;
    ValueEntry::Unit unit;
    bool large;
    const char* tooltip;
};

namespace KnobTable
{
inline constexpr std::array<KnobSpec, 6> knobs{ {
    { "DEPTH", ParameterIds::sub, ValueEntry::Unit::fraction, true, "Octave-down, level-following sub foundation." },
    { "WEIGHT", ParameterIds::body, ValueEntry::Unit::fraction, true, "Low-mid weight and stereo harmonics." },
    { "BITE", ParameterIds::bite, ValueEntry::Unit::fraction, true, "Upper-bass harmonics and edge." },
    { "MOVEMENT", ParameterIds::movement, ValueEntry::Unit::fraction, true,
      "Envelope-reactive pitch and harmonic motion." },
    { "MIX", ParameterIds::mix, ValueEntry::Unit::fraction, false, "Blend original and processed signal." },
    { "OUTPUT", ParameterIds::output, ValueEntry::Unit::decibels, false, "Final output trim." },
} };

inline constexpr std::size_t numKnobs = knobs.size();
} // namespace KnobTable
