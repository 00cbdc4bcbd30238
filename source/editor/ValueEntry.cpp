/*
 * Converts a knob's value to display text and typed text back to a value, keeping percentages in
 * the text only.
 */
#include "ValueEntry.h"

#include <cmath>

namespace ValueEntry
{
namespace
{
constexpr double percentPerUnit = 100.0;
constexpr double unitsPerPercent = 0.01;
constexpr int decibelDecimals = 1;
} // namespace

juce::String formatValue (double value, Unit unit)
{
    if (unit == Unit::decibels)
        return juce::String (value, decibelDecimals) + " dB";

    return juce::String (static_cast<long long> (std::round (value * percentPerUnit))) + "%";
}

std::optional<double> parseTypedValue (const juce::String& text, Unit unit, juce::Range<double> range)
{
    const auto trimmed = text.trim();

    // getDoubleValue gives 0 for text without a number, which would pass for a typed 0.
    if (!trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    auto value = trimmed.getDoubleValue();

    // A bare "1" stays 1.0, shown as 100%, while "1%" becomes 0.01.
    if (unit == Unit::fraction && (trimmed.containsChar ('%') || std::abs (value) > 1.0))
        value *= unitsPerPercent;

    return range.clipValue (value);
}
} // namespace ValueEntry
