#include "FuzzEnvironment.h"
#include "FuzzTargets.h"

#include "presets/PresetManager.h"
#include "processor/LowkraftAudioProcessor.h"

#include <cstdio>
#include <cstdlib>

namespace
{
struct Environment
{
    Environment()
    {
        home = juce::File::createTempFile ("lowkraft-fuzz-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<LowkraftAudioProcessor>();
    }

    ~Environment()
    {
        processor.reset();
        home.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::File home;
    std::unique_ptr<LowkraftAudioProcessor> processor;
};

Environment& environment()
{
    static Environment instance;
    return instance;
}
} // namespace

std::vector<FuzzTargets::Entry>& FuzzTargets::all()
{
    static std::vector<Entry> entries;
    return entries;
}

FuzzTargets::Function FuzzTargets::find (const char* name)
{
    for (const auto& entry : all())
        if (juce::String (entry.name) == name)
            return entry.function;
    return nullptr;
}

void FuzzTargets::check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

juce::File FuzzEnvironment::getHome() { return environment().home; }

juce::File FuzzEnvironment::getUserPresetFolder()
{
    environment();
    return PresetManager::getUserPresetDirectory();
}

LowkraftAudioProcessor& FuzzEnvironment::getProcessor() { return *environment().processor; }

juce::Array<juce::File> FuzzEnvironment::findFilesOutsidePresetFolder()
{
    const auto presets = getUserPresetFolder();
    juce::Array<juce::File> outside;
    for (const auto& entry : juce::RangedDirectoryIterator (getHome(), true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        if (file != presets && ! file.isAChildOf (presets) && ! presets.isAChildOf (file))
            outside.add (file);
    }
    return outside;
}

bool FuzzEnvironment::isValidStateText (const void* data, std::size_t size)
{
    const auto sizeInBytes = static_cast<int> (size);
    if (sizeInBytes <= 8)
        return true;
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));
    if (length <= 0)
        return true;
    return juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, std::min (length, sizeInBytes - 8));
}
