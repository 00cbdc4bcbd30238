#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where every child of the editor sits for a given window size. Kept apart from the editor so the
    rounding rules can be checked without building any component. All lengths scale with
    s = width / 1280 (single precision); see EditorLayout.cpp for the rounding of each one. */
struct EditorLayout
{
    static constexpr int numLargeKnobs = 4;
    static constexpr int numToggles = 4;

    float scale = 1.0f;

    juce::Rectangle<int> inputMeter, outputMeter, massDisplay;
    std::array<juce::Rectangle<int>, numLargeKnobs> largeKnobs; // depth, weight, bite, movement
    std::array<juce::Rectangle<int>, numToggles> toggles;       // mono lows, follow, drive, kill trench
    juce::Rectangle<int> mixKnob, outputKnob;
    /** The listening toggle, on the mass display just left of its legend, level with "ADDED". */
    juce::Rectangle<int> listenToAdded;
    /** The tracking selector, left of the listening toggle and as tall. */
    juce::Rectangle<int> trackingSelector;
    /** The sub's note, on the mass display right of its title. */
    juce::Rectangle<int> subNoteReadout;
    juce::Rectangle<int> prevPresetButton, nextPresetButton, saveButton, initButton, presetMenuButton;
    /** The box that the preset label's text is centred in, on the amber display. */
    juce::Rectangle<int> presetLabel;

    /** The top band that holds the title and the preset bar; repainted alone when the label changes. */
    juce::Rectangle<int> headerStrip;

    static EditorLayout compute (int width, int height);

    /** The one-line readout band just under a large knob or just above a small one. */
    static juce::Rectangle<int> largeKnobReadoutBounds (juce::Rectangle<int> knob, float scale);
    static juce::Rectangle<int> smallKnobReadoutBounds (juce::Rectangle<int> knob, float scale);
};
