/*
 * Checks how typed text becomes a knob value and how a value becomes text. One table drives the
 * parsing test, pairing each input with a clamped result or with no value; a second test pins the
 * formatted strings, and the last feeds formatted text back into the parser so that the two
 * directions stay in step.
 */
#include "editor/ValueEntry.h"

#include <gtest/gtest.h>

namespace
{
const juce::Range<double> depthRange{ 0.0, 1.0 };
const juce::Range<double> outputRangeDb{ -18.0, 12.0 };

struct ParseCase
{
    const char* typed;
    ValueEntry::Unit unit;
    std::optional<double> expected;
};

constexpr auto fraction = ValueEntry::Unit::fraction;
constexpr auto decibels = ValueEntry::Unit::decibels;

// A bare number above 1 counts as percent for a fraction, so "1" stays 1.0 while "1.5" becomes
// 0.015. Clamping comes after scaling: "250" gives 2.5, then 1.0.
const ParseCase parseCases[] = {
    // A fraction knob reads whole numbers and anything marked "%" as percent, small numbers as is.
    { "60", fraction, 0.6 },
    { "60%", fraction, 0.6 },
    { "0.6", fraction, 0.6 },
    { "  45 % ", fraction, 0.45 },
    { "1", fraction, 1.0 },
    { "1.5", fraction, 0.015 },
    { "0.5%", fraction, 0.005 },
    { "250", fraction, 1.0 },
    { "-5", fraction, 0.0 },
    // Decibels are never scaled, only clamped.
    { "-6", decibels, -6.0 },
    { "-6 dB", decibels, -6.0 },
    { "0.5", decibels, 0.5 },
    { "20", decibels, 12.0 },
    { "50%", decibels, 12.0 },
    { "-40db", decibels, -18.0 },
    // No digit at all: treated like Escape.
    { "", fraction, std::nullopt },
    { "   ", fraction, std::nullopt },
    { "%", fraction, std::nullopt },
    { ".", fraction, std::nullopt },
    { "dB", decibels, std::nullopt },
    { "- dB", decibels, std::nullopt },
};
} // namespace

TEST (ValueEntry, TypedTextMapsToClampedValues)
{
    for (const auto& c : parseCases)
    {
        const auto range = c.unit == decibels ? outputRangeDb : depthRange;
        const auto parsed = ValueEntry::parseTypedValue (c.typed, c.unit, range);

        // Has to end the test on a mismatch, because the dereference below is valid only when both
        // sides hold a value.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value()) << "\"" << c.typed << "\"";
        if (c.expected)
        {
            EXPECT_DOUBLE_EQ (*parsed, *c.expected) << "\"" << c.typed << "\"";
        }
    }
}

TEST (ValueEntry, FormatsPercentagesAndDecibels)
{
    EXPECT_EQ (ValueEntry::formatValue (0.45, fraction), "45%");
    EXPECT_EQ (ValueEntry::formatValue (1.0, fraction), "100%");
    EXPECT_EQ (ValueEntry::formatValue (0.0, fraction), "0%");
    EXPECT_EQ (ValueEntry::formatValue (0.125, fraction), "13%"); // halves round away from zero
    EXPECT_EQ (ValueEntry::formatValue (-2.5, decibels), "-2.5 dB");
    EXPECT_EQ (ValueEntry::formatValue (0.0, decibels), "0.0 dB");
    EXPECT_EQ (ValueEntry::formatValue (12.0, decibels), "12.0 dB");
}

TEST (ValueEntry, WhatIsShownReadsBackAsTheSameValue)
{
    // Whole percentages only, as the display drops the rest: 0.125 shows as "13%" and would read
    // back as 0.13.
    for (double v : { 0.0, 0.07, 0.45, 1.0 })
        EXPECT_NEAR (*ValueEntry::parseTypedValue (ValueEntry::formatValue (v, fraction), fraction, depthRange), v,
                     1.0e-9);

    // One decimal at most, which is all that the decibel display keeps.
    for (double db : { -18.0, -2.5, 0.0, 12.0 })
        EXPECT_DOUBLE_EQ (
            *ValueEntry::parseTypedValue (ValueEntry::formatValue (db, decibels), decibels, outputRangeDb), db);
}
