// Preset names: whatever text reaches getPresetFile, SAVE, loadPreset and the preset
// commands (typed, restored from a project, or given to the render tool). Nothing is ever read,
// written or removed outside the user preset folder, and a preset that was saved is listed and
// loads back under its name.
#include "FuzzEnvironment.h"
#include "FuzzTargets.h"

#include "presets/PresetManager.h"
#include "processor/LowkraftAudioProcessor.h"

namespace
{
int fuzzPresetName (const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;

    auto& processor = FuzzEnvironment::getProcessor();
    auto& presets = processor.presetManager;
    const auto folder = FuzzEnvironment::getUserPresetFolder();
    // Text reaches these only as valid UTF-8 (typed, parsed from a checked document, or checked
    // on the command line).
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), static_cast<int> (size)))
        return 0;
    const auto name = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    const auto file = PresetManager::getPresetFile (name);
    if (file != juce::File())
        FuzzTargets::check (file.isAChildOf (folder), "a preset file lies outside the user folder");

    // SAVE of the text as a name restored from a project.
    presets.setCurrentPresetName (name);
    const auto saved = presets.saveCurrentPreset();
    FuzzTargets::check (saved.wasDone() == PresetNames::check (name, PresetNames::FactoryNames::overrideAllowed).isUsable(),
                        "SAVE went against the name rule");
    FuzzTargets::check (FuzzEnvironment::findFilesOutsidePresetFolder().isEmpty(),
                        "a file appeared outside the folder");

    // A preset that was written is listed under the name that saving made current, and that name
    // loads it back.
    const auto savedName = presets.getCurrentPresetName();
    const auto savedFile = PresetManager::getPresetFile (savedName);
    if (savedFile != juce::File() && savedFile.existsAsFile())
    {
        FuzzTargets::check (presets.getPresetNames().contains (savedName),
                            "a saved preset is listed under another name");
        presets.setCurrentPresetName ("Fuzz/Elsewhere");
        presets.loadPreset (savedName);
        FuzzTargets::check (presets.getCurrentPresetName() == savedName && !presets.isModified(),
                            "a saved preset does not load back under its name");
    }

    presets.loadPreset (name);
    FuzzTargets::check (FuzzEnvironment::findFilesOutsidePresetFolder().isEmpty(), "a file appeared outside the folder");

    // The editor's preset commands, with the text as a new name and as an old one.
    const auto check = PresetNames::check (name);
    if (check.isUsable())
        FuzzTargets::check (check.file.isAChildOf (folder) && check.name == name.trim().replaceCharacter ('\\', '/'),
                            "an accepted name has no file of its own in the user folder");
    const auto tidied = PresetNames::tidy (name);
    FuzzTargets::check (tidied.isEmpty() || PresetNames::check (tidied).isUsable(), "a tidied name breaks the rule");
    presets.savePresetAs (name, true);
    presets.renamePreset (name, "Moved/" + name);
    presets.deletePreset ("Moved/" + name);
    presets.restoreFactoryPreset (name);
    FuzzTargets::check (FuzzEnvironment::findFilesOutsidePresetFolder().isEmpty(), "a file appeared outside the folder");
    FuzzTargets::check (folder.isDirectory(), "a preset command removed the user folder");

    // The next run starts from an empty folder and the default preset.
    folder.deleteRecursively();
    folder.createDirectory();
    presets.loadDefaultPreset();
    return 0;
}

const FuzzTargets::Registration registration { "presetName", fuzzPresetName };
} // namespace
