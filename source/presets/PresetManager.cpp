#include "PresetManager.h"

#include "StoredTree.h"

#include <optional>
#include <set>

namespace
{
const juce::String presetFileExtension (".xml");

/** True for a name whose file would not lie inside the user folder: an absolute or network path,
    a drive ("C:"), or a ".." component between either kind of slash. */
bool leadsOutsideFolder (const juce::String& name)
{
    if (name.startsWithChar ('/') || name.startsWithChar ('\\'))
        return true;
    if (name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':')
        return true;

    juce::StringArray components;
    components.addTokens (name, "/\\", {});
    return components.contains ("..");
}

/** Appends every "*.xml" file below the folder, depth first, in the order in which the framework's
    directory search yields the entries of each folder. Each real folder is searched once however
    many links lead to it: the framework's own recursive search follows a link loop that is entered
    through another link, endlessly when a loop has two ways round. */
void findPresetFiles (const juce::File& folder, std::set<juce::uint64>& searchedFolders, juce::Array<juce::File>& files)
{
    if (!folder.isDirectory() || !searchedFolders.insert (folder.getFileIdentifier()).second)
        return;

    const auto ignoreCase = !juce::File::areFileNamesCaseSensitive();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (entry.isDirectory())
            findPresetFiles (entry.getFile(), searchedFolders, files);
        else if (entry.getFile().getFileName().matchesWildcard ("*" + presetFileExtension, ignoreCase))
            files.add (entry.getFile());
    }
}

/** A name as the preset list shows it: its folders joined by single '/'. A backslash separates
    folders too, on every platform (on Windows it cannot be part of a file name, so a name typed
    with one lands in a subfolder there), and empty or "." components name no folder of their own.
    Nothing for a name that leads outside the folder, before or after this, or into a folder that
    the preset list cannot show. */
std::optional<juce::String> nameInsideFolder (const juce::String& name)
{
    if (leadsOutsideFolder (name))
        return std::nullopt;

    juce::StringArray components;
    components.addTokens (name, "/\\", {});
    components.removeEmptyStrings (false);
    components.removeString (".");

    // The framework's directory search never lists a folder named only with dots, so a preset
    // inside one could be saved but never found again.
    for (int i = 0; i + 1 < components.size(); ++i)
        if (components[i].containsOnly ("."))
            return std::nullopt;

    const auto joined = components.joinIntoString ("/");
    if (leadsOutsideFolder (joined))
        return std::nullopt;
    return joined;
}

bool isDigit (juce::juce_wchar character)
{
    return character >= '0' && character <= '9';
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
    , defaultState (parameterTree.copyState())
{
    markClean();
    getUserPresetDirectory().createDirectory();
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets)
        names.add (preset.name);

    const auto folder = getUserPresetDirectory();
    std::set<juce::uint64> searchedFolders;
    juce::Array<juce::File> files;
    findPresetFiles (folder, searchedFolders, files);

    for (const auto& file : files)
    {
        const auto relativePath = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        names.addIfNotAlreadyThere (relativePath.dropLastCharacters (presetFileExtension.length()));
    }
    return names;
}

juce::String PresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock (stateLock);
    return currentPresetName;
}

void PresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    makeCurrent (name.isEmpty() ? juce::String (defaultPresetName) : name, parameters.copyState(), false);
}

void PresetManager::loadPreset (const juce::String& requestedName)
{
    const auto name = nameInsideFolder (requestedName).value_or (requestedName);
    const juce::ScopedLock lock (stateLock);
    if (auto document = StoredTree::readDocumentFile (getPresetFile (name)))
    {
        StoredTree::install (parameters, juce::ValueTree::fromXml (*document));
        makeCurrent (name, parameters.copyState(), false);
        return;
    }

    loadFactoryPreset (name);
}

bool PresetManager::loadFactoryPreset (const juce::String& name)
{
    const auto* preset = findFactoryPreset (name);
    if (preset == nullptr)
        return false;

    const juce::ScopedLock lock (stateLock);

    // Starting from the default tree drops whatever a file or a restored state added to it.
    parameters.replaceState (defaultState.createCopy());
    applyFactoryPreset (parameters, *preset);
    makeCurrent (preset->name, parameters.copyState(), false);
    return true;
}

void PresetManager::loadDefaultPreset()
{
    loadFactoryPreset (defaultPresetName);
}

void PresetManager::savePreset (const juce::String& name)
{
    const auto trimmedName = nameInsideFolder (name.trim()).value_or (juce::String());
    if (trimmedName.isEmpty())
        return;

    const auto file = getPresetFile (trimmedName);
    if (file == juce::File())
        return;

    const juce::ScopedLock lock (stateLock);
    file.getParentDirectory().createDirectory();

    const auto snapshot = parameters.copyState();
    const auto document = snapshot.createXml();
    const bool written = document != nullptr && StoredTree::writeDocumentFile (*document, file);

    if (written)
        makeCurrent (trimmedName, snapshot, false);
    else
        makeCurrent (trimmedName, {}, true);
}

void PresetManager::saveCurrentPreset()
{
    const juce::ScopedLock lock (stateLock);
    savePreset (currentPresetName);
}

bool PresetManager::isModified() const
{
    const juce::ScopedLock lock (stateLock);
    if (lastSaveFailed)
        return true;
    if (!cleanState.isValid())
        return false;
    return !parameters.copyState().isEquivalentTo (cleanState);
}

void PresetManager::markClean()
{
    const juce::ScopedLock lock (stateLock);
    cleanState = parameters.copyState();
    lastSaveFailed = false;
}

PresetManager::StoredState PresetManager::captureState() const
{
    const juce::ScopedLock lock (stateLock);
    return { parameters.copyState(), currentPresetName };
}

void PresetManager::restoreState (const juce::ValueTree& tree, const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    StoredTree::install (parameters, tree);
    makeCurrent (name.isEmpty() ? juce::String (defaultPresetName) : name, parameters.copyState(), false);
}

void PresetManager::makeCurrent (const juce::String& name, const juce::ValueTree& snapshot, bool saveFailed)
{
    const juce::ScopedLock lock (stateLock);
    currentPresetName = name;
    lastSaveFailed = saveFailed;
    // A failed save keeps the old snapshot: the parameters are still not stored anywhere.
    if (!saveFailed)
        cleanState = snapshot;
}

juce::String PresetManager::getDisplayName (const juce::String& name)
{
    auto title = name.contains (factoryPrefix) ? name.fromFirstOccurrenceOf (factoryPrefix, false, false) : name;

    // "NN Title" loses its two-digit number and the space.
    constexpr int numberAndSpaceLength = 3;
    if (title.length() >= numberAndSpaceLength + 1 && isDigit (title[0]) && isDigit (title[1]) && title[2] == ' ')
        title = title.substring (numberAndSpaceLength);
    return title;
}

juce::File PresetManager::getUserPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Lowkraft")
        .getChildFile ("Presets");
}

juce::File PresetManager::getPresetFile (const juce::String& name)
{
    const auto relativePath = nameInsideFolder (name);
    if (!relativePath)
        return {};

    // Joined as text rather than through getChildFile, which would read a leading '~' as someone's
    // home folder. The last check catches anything the rules above did not foresee.
    const auto folder = getUserPresetDirectory();
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + *relativePath +
                           presetFileExtension);
    return file.isAChildOf (folder) ? file : juce::File();
}
