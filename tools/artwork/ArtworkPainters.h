#pragma once

#include <juce_graphics/juce_graphics.h>

/** The procedural painters of the program's artwork. Each returns a freshly drawn image that is the
    same on every run (fixed seeds, integer hashing), ready to be written as PNG. */
namespace ArtworkPainters
{
/** Worn dark-metal plate, 1916 x 821, ARGB (written as 8-bit RGBA). */
juce::Image paintChassisTexture();

/** Machined metal knob face with a soft bevel, 1270 x 1239, ARGB, transparent outside the round
    face (the face fills the image and becomes a circle when stretched into the knob's square). */
juce::Image paintKnobFace();

/** Gritty abstract "bass" art (speaker cones, waveforms, grain), 1672 x 940, RGB without alpha. */
juce::Image paintOverlayArt();

/** The maker's mark as a square program icon of the given size in pixels, ARGB. */
juce::Image paintMakersMark (int sizePixels);
} // namespace ArtworkPainters
