// User preset files: any file contents under a user preset name. A file that the plug-in's rules
// for stored documents refuse changes nothing (the name is no factory name); a readable one becomes
// the clean current preset.
#include "FuzzEnvironment.h"
#include "FuzzTargets.h"

#include "processor/LowkraftAudioProcessor.h"

namespace
{
// Writes the input to disk, gets an independent verdict on the same bytes, then loads the preset
// by name and compares the plug-in's reaction with that verdict.
int fuzzPresetFile (const std::uint8_t* data, std::size_t size)
{
    // The shift binds before the comparison, so 1048576 bytes still run and 1048577 are skipped.
    if (size > 1 << 20)
        return 0;

    auto& processor = FuzzEnvironment::getProcessor();
    auto& presets = processor.presetManager;
    const juce::String name ("Fuzz/Input");

    auto file = FuzzEnvironment::getUserPresetFolder().getChildFile ("Fuzz/Input.xml");
    file.getParentDirectory().createDirectory();
    // With zero bytes replaceWithData deletes the file instead of writing one, so empty input
    // exercises a missing preset.
    FuzzTargets::check (file.replaceWithData (data, size), "cannot write the preset file");

    // The snapshot must come before loadPreset. copyState returns a deep copy, so the load cannot
    // alter it.
    const auto stateBefore = processor.apvts.copyState();
    const auto nameBefore = presets.getCurrentPresetName();
    const bool modifiedBefore = presets.isModified();
    const auto verdict = FuzzEnvironment::judgeDocument (reinterpret_cast<const char*> (data), size);

    presets.loadPreset (name);

    // When undecided, the name alone shows which outcome happened, and the matching set of checks
    // then has to hold in full. This works because "Fuzz/Input" is not current beforehand.
    const bool installed = verdict == FuzzEnvironment::Verdict::undecided
                               ? presets.getCurrentPresetName() == name
                               : verdict == FuzzEnvironment::Verdict::readable;
    if (installed)
    {
        FuzzTargets::check (presets.getCurrentPresetName() == name, "a readable preset did not become current");
        FuzzTargets::check (! presets.isModified(), "a loaded preset is marked as modified");
        FuzzTargets::check (presets.getPresetNames().contains (name), "a readable preset is not listed");
    }
    else
    {
        FuzzTargets::check (processor.apvts.copyState().isEquivalentTo (stateBefore),
                            "an unreadable preset file changed the parameters");
        FuzzTargets::check (presets.getCurrentPresetName() == nameBefore, "an unreadable preset file changed the name");
        FuzzTargets::check (presets.isModified() == modifiedBefore, "an unreadable preset file changed the mark");
    }

    FuzzTargets::check (FuzzEnvironment::findFilesOutsidePresetFolder().isEmpty(), "a file appeared outside the folder");
    // The processor is shared between runs, so leaving "Fuzz/Input" current would make the next
    // undecided load look installed.
    presets.loadDefaultPreset();
    return 0;
}

const FuzzTargets::Registration registration { "presetFile", fuzzPresetFile };
} // namespace
