/*
 * Looks up a built-in preset by its exact name and copies its values into the processor's
 * parameter tree, matched by ID.
 */
#include "FactoryPresets.h"

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets)
        if (name == preset.name)
            return &preset;
    return nullptr;
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset)
{
    for (size_t i = 0; i < factoryPresetParameterIds.size(); ++i)
    {
        auto* parameter = parameters.getParameter (factoryPresetParameterIds[i]);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        // Snapping works in real units, so it comes before the conversion to 0 to 1.
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (preset.values[i])));
    }
}
