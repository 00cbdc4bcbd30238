#pragma once

#include "FactoryPresetValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The factory preset of exactly this name, or nullptr. */
const FactoryPreset* findFactoryPreset (const juce::String& name);

/** Sets every parameter that the tree knows from the preset's values: each value is snapped to its
    parameter's step, normalised by the parameter's own range and set with host notification, so
    that hosts record the change and attached controls follow. */
void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset);
