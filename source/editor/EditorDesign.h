#pragma once

/** Fixed sizes and timings of the editor. Everything on screen is laid out on a 1280 x 720 design
    and scaled by (window width / designWidth). */
namespace EditorDesign
{
constexpr int designWidth = 1280;
constexpr int designHeight = 720;

constexpr int minimumWidth = 960;
constexpr int minimumHeight = 540;
constexpr int maximumWidth = 1920;
constexpr int maximumHeight = 1080;
constexpr double aspectRatio = 16.0 / 9.0;

constexpr int tooltipDelayMs = 650;

/** How long a knob keeps showing its value after the mouse is released. */
constexpr unsigned int readoutHoldMs = 1000;

/** The typed value entry accepts at most this many characters, and only these. */
constexpr int valueEntryMaxLength = 18;
constexpr const char* valueEntryAllowedCharacters = "0123456789.+-% dBDb";
} // namespace EditorDesign
