#pragma once

#include <juce_graphics/juce_graphics.h>

/** The four named colours of the design (ARGB). Every other colour is a literal where it is used. */
namespace Palette
{
inline const juce::Colour accentCyan{ 0xff39d6ef };
inline const juce::Colour accentAmber{ 0xffffb147 };
inline const juce::Colour labelTan{ 0xffd9c9a3 };
inline const juce::Colour textPale{ 0xffdce5e0 };
} // namespace Palette
