/*
 * Gives the fuzz targets one shared processor that lives in a temporary home folder, keeps the
 * list of targets, and works out independently whether an input ought to load. The environment is
 * built on the first call that needs it and lasts until the process exits. A state block is judged
 * by stripping its header and passing the text on to the document check.
 */
#include "FuzzEnvironment.h"
#include "FuzzTargets.h"
#include "../support/RepeatedAttributeScan.h"

#include "presets/PresetManager.h"
#include "processor/LowkraftAudioProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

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
        // Built only after both variables are set, so code that reads them from here on sees the
        // temporary folder.
        processor = std::make_unique<LowkraftAudioProcessor>();
    }

    ~Environment()
    {
        processor.reset();
        home.deleteRecursively();
    }

    // Declared first, so JUCE is initialised before the processor exists and shut down after it is
    // gone.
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
    // A local static is built on first use, so entries can be added during static initialisation
    // in any order.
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
        // abort() runs no static destructors, so the temporary home stays on disk after a failure.
        std::abort();
    }
}

juce::File FuzzEnvironment::getHome() { return environment().home; }

juce::File FuzzEnvironment::getUserPresetFolder()
{
    // Called for its side effect: HOME must be redirected before the preset path is looked up.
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
        // Folders leading down to the preset folder are not reported either.
        if (file != presets && ! file.isAChildOf (presets) && ! presets.isAChildOf (file))
            outside.add (file);
    }
    return outside;
}

FuzzEnvironment::Verdict FuzzEnvironment::judgeDocument (const char* bytes, std::size_t size)
{
    const auto length = static_cast<int> (size);
    if (!juce::CharPointer_UTF8::isValidString (bytes, length))
        return Verdict::unreadable;
    const auto text = juce::String::fromUTF8 (bytes, length);

    // A processing instruction anywhere after the first element's start.
    for (int start = text.indexOfChar ('<'); start >= 0; start = text.indexOfChar (start + 1, '<'))
    {
        // Finds the first real element, past any declaration or comment; a "<?" after it, even
        // inside an attribute value, makes the text unreadable.
        if (text[start + 1] != '?' && text[start + 1] != '!')
        {
            if (text.indexOf (start, "<?") >= 0)
                return Verdict::unreadable;
            break;
        }
    }

    // Every element starts with '<': with few of them the nesting is shallow enough to parse.
    constexpr int maxDepth = 256;
    // Closing tags count too, so this can only overstate the depth: <a><b/></a> counts 3 for a
    // depth of 2.
    int angleBrackets = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        angleBrackets += (*p == '<') ? 1 : 0;
    if (angleBrackets > maxDepth)
        return Verdict::undecided;

    const auto document = juce::parseXML (text);
    if (document == nullptr)
        return Verdict::unreadable;

    if (RepeatedAttributeScan::repeatsAnAttribute (text))
        return Verdict::unreadable;
    return Verdict::readable;
}

FuzzEnvironment::Verdict FuzzEnvironment::judgeStateBlock (const void* data, std::size_t size)
{
    const auto sizeInBytes = static_cast<int> (size);
    const auto* bytes = static_cast<const char*> (data);
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return Verdict::unreadable;
    // Read as signed, so a stored length of 0x80000000 or more turns negative and is rejected.
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return Verdict::unreadable;
    // With 108 bytes in all, a stored length of 500 is cut to 100, while 40 leaves the last 60
    // bytes unread.
    return judgeDocument (bytes + 8, static_cast<std::size_t> (std::min (length, sizeInBytes - 8)));
}
