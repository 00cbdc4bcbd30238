#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The text side of a knob's typed value entry: what the box shows when it opens, and what a typed
    text means. The five fraction knobs show and accept percentages; OUTPUT works in decibels. */
namespace ValueEntry
{
enum class Unit
{
    fraction, // 0..1 shown as a whole percentage
    decibels
};

/** "45%" for a fraction of 0.45, "-2.5 dB" for -2.5 dB. */
juce::String formatValue (double value, Unit unit);

/** The value that typed text asks for, clamped to the knob's range; nothing when the text holds no
    digit at all, which the editor treats like Escape.
    For fractions a number counts as a percentage when it carries "%" or lies outside -1..1, so "45",
    "45%" and "0.45" all mean 0.45. Decibels are taken as they are. */
std::optional<double> parseTypedValue (const juce::String& text, Unit unit, juce::Range<double> range);
} // namespace ValueEntry
