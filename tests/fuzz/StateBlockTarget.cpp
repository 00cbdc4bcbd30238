// Host state blocks: any bytes given to setStateInformation. A block that the plug-in's rules for
// stored documents refuse changes nothing; a readable one installs its tree without the
// "currentPreset" property.
#include "FuzzEnvironment.h"
#include "FuzzTargets.h"

#include "processor/LowkraftAudioProcessor.h"

namespace
{
juce::MemoryBlock stateOf (LowkraftAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

int fuzzStateBlock (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;

    auto& processor = FuzzEnvironment::getProcessor();
    static const juce::MemoryBlock initialState = stateOf (processor);

    const auto before = stateOf (processor);
    const auto sizeInBytes = static_cast<int> (size);
    const auto verdict = FuzzEnvironment::judgeStateBlock (data, size);

    processor.setStateInformation (data, sizeInBytes);

    const bool installed = verdict == FuzzEnvironment::Verdict::undecided
                               ? stateOf (processor) != before
                               : verdict == FuzzEnvironment::Verdict::readable;
    if (!installed)
    {
        FuzzTargets::check (stateOf (processor) == before, "an unreadable state block changed the state");
        return 0;
    }

    FuzzTargets::check (! processor.apvts.state.hasProperty ("currentPreset"),
                        "the live parameter tree carries the preset name");
    FuzzTargets::check (processor.presetManager.getCurrentPresetName().isNotEmpty(), "the preset name is empty");
    FuzzTargets::check (! processor.presetManager.isModified(), "a restored state is marked as modified");

    // Saving again gives a block that restores to the same parameter values and name (foreign
    // children may be mended or reordered, which no parameter sees).
    const auto saved = stateOf (processor);
    const auto valuesOf = [&processor]
    {
        juce::Array<float> values;
        for (auto* parameter : processor.getParameters())
            values.add (parameter->getValue());
        return values;
    };
    const auto savedValues = valuesOf();
    const auto savedName = processor.presetManager.getCurrentPresetName();
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    FuzzTargets::check (valuesOf() == savedValues && processor.presetManager.getCurrentPresetName() == savedName,
                        "a saved state does not restore to itself");

    processor.setStateInformation (initialState.getData(), static_cast<int> (initialState.getSize()));
    return 0;
}

const FuzzTargets::Registration registration { "stateBlock", fuzzStateBlock };
} // namespace
