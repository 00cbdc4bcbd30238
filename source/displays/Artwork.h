#pragma once

#include <juce_graphics/juce_graphics.h>

/* The three embedded images. Each is decoded from the compiled-in PNG the first time it is asked
   for (thread-safe one-time initialisation) and shared by every instance until the module unloads.
   An image that cannot be decoded comes back invalid, and its painter skips it. */

/** The worn metal plate behind the mass display's plot, 1916 x 821 with alpha. */
const juce::Image& chassisTextureImage();

/** The machined knob face drawn under each knob's pointer, 1270 x 1239 with alpha. */
const juce::Image& knobFaceImage();

/** The overlay art tiled over the editor's panel, 1672 x 940 without alpha. */
const juce::Image& overlayArtImage();
