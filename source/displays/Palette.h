#pragma once

#include <juce_graphics/juce_graphics.h>

/** The named colours of the design (ARGB): the four of the design's vocabulary, then the panel's and
    the text fields' colours, which the editor and its dialog share. Every other colour is a literal
    where it is used. */
namespace Palette
{
inline const juce::Colour accentCyan{ 0xff39d6ef };
inline const juce::Colour accentAmber{ 0xffffb147 };
inline const juce::Colour labelTan{ 0xffd9c9a3 };
inline const juce::Colour textPale{ 0xffdce5e0 };

// The panel: a vertical gradient from top to bottom, a light rim and a dark inner edge.
inline const juce::Colour panelTop{ 0xff193839 };
inline const juce::Colour panelBottom{ 0xff081c1e };
inline const juce::Colour panelRim{ 0xff5d7e78 };
inline const juce::Colour panelInnerEdge = juce::Colours::black.withAlpha (0.65f);

// Text fields (the knobs' value entry, the dialog's name field) and the active readouts.
/** textPale brightened by 0.16 (0xffe0e8e4). */
inline const juce::Colour activeText = textPale.brighter (0.16f);
inline const juce::Colour fieldBackground{ 0xff050f10 };
inline const juce::Colour fieldOutline = labelTan.withAlpha ((juce::uint8) 199);
inline const juce::Colour fieldFocusedOutline = accentAmber.withAlpha ((juce::uint8) 230);
} // namespace Palette
