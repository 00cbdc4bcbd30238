#include "PresetManager.h"

#include "StoredTree.h"

#include <set>
#include <unordered_set>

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

/** How often, at most, the folder times are compared with those of the last listing. */
constexpr juce::uint32 folderCheckIntervalMs = 250;

/** The coarsest folder time a file system keeps (FAT: 2 s; the framework reports whole seconds on
    Linux). A change within this span of a listing may leave the folder's time as it was. */
constexpr juce::int64 folderTimeResolutionMs = 2000;

/** Appends every "*.xml" file below the folder, depth first, in the order in which the framework's
    directory search yields the entries of each folder, and every folder searched. Each real folder
    is searched once however many links lead to it: the framework's own recursive search follows a
    link loop that is entered through another link, endlessly when a loop has two ways round. */
void findPresetFiles (const juce::File& folder, std::set<juce::uint64>& searchedFolders, juce::Array<juce::File>& files,
                      std::vector<juce::File>& visitedFolders)
{
    if (!folder.isDirectory() || !searchedFolders.insert (folder.getFileIdentifier()).second)
        return;

    visitedFolders.push_back (folder);

    const auto ignoreCase = !juce::File::areFileNamesCaseSensitive();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (entry.isDirectory())
            findPresetFiles (entry.getFile(), searchedFolders, files, visitedFolders);
        else if (entry.getFile().getFileName().matchesWildcard ("*" + presetFileExtension, ignoreCase))
            files.add (entry.getFile());
    }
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

    const juce::ScopedLock lock (listLock);
    refreshPresetList();
    names.addArray (keptList.userNames);
    return names;
}

int PresetManager::indexOfPreset (const juce::String& name) const
{
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        if (name == factoryPresets[i].name)
            return static_cast<int> (i);

    const juce::ScopedLock lock (listLock);
    refreshPresetList();
    const auto userIndex = keptList.userNames.indexOf (name);
    return userIndex < 0 ? -1 : static_cast<int> (factoryPresets.size()) + userIndex;
}

void PresetManager::forgetPresetList()
{
    const juce::ScopedLock lock (listLock);
    keptList.known = false;
}

bool PresetManager::presetFoldersMayHaveChanged() const
{
    // The list's top folder is listed first; the user's folder itself may have moved.
    if (!keptList.settled || keptList.visitedFolders.empty() ||
        keptList.visitedFolders.front().folder != getUserPresetDirectory())
        return true;

    for (const auto& visited : keptList.visitedFolders)
        if (visited.folder.getLastModificationTime().toMilliseconds() != visited.modifiedMs)
            return true;
    return false;
}

void PresetManager::refreshPresetList() const
{
    const auto nowMs = juce::Time::getMillisecondCounter();
    if (keptList.known)
    {
        if (nowMs - keptList.checkedAtMs < folderCheckIntervalMs)
            return;
        keptList.checkedAtMs = nowMs;
        if (!presetFoldersMayHaveChanged())
            return;
    }

    const auto listedAtMs = juce::Time::currentTimeMillis();
    const auto folder = getUserPresetDirectory();
    std::set<juce::uint64> searchedFolders;
    juce::Array<juce::File> files;
    std::vector<juce::File> folders{ folder }; // the top folder even when it is missing
    findPresetFiles (folder, searchedFolders, files, folders);

    keptList.visitedFolders.clear();
    keptList.settled = true;
    for (const auto& visited : folders)
    {
        const auto modifiedMs = visited.getLastModificationTime().toMilliseconds();
        keptList.visitedFolders.push_back ({ visited, modifiedMs });
        // A missing time, or one too close to the listing to rule out a change it cannot show:
        // list again at every check until the time has moved on.
        if (modifiedMs <= 0 || modifiedMs > listedAtMs - folderTimeResolutionMs)
            keptList.settled = false;
    }

    std::unordered_set<juce::String> seen;
    for (const auto& preset : factoryPresets)
        seen.insert (preset.name);

    keptList.userNames.clearQuick();
    for (const auto& file : files)
    {
        const auto relativePath = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        auto name = relativePath.dropLastCharacters (presetFileExtension.length());
        if (seen.insert (name).second)
            keptList.userNames.add (std::move (name));
    }

    keptList.known = true;
    keptList.checkedAtMs = nowMs;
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

void PresetManager::loadPreset (const juce::String& name)
{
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
    const auto trimmedName = name.trim();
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

    forgetPresetList();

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

juce::String PresetManager::getOption (const juce::Identifier& name) const
{
    const juce::ScopedLock lock (stateLock);
    return getOption (parameters.state, name);
}

juce::String PresetManager::getOption (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return tree.getChildWithName (optionsType).getProperty (name).toString();
}

void PresetManager::setOption (const juce::Identifier& name, const juce::String& value)
{
    const juce::ScopedLock lock (stateLock);
    auto options = parameters.state.getChildWithName (optionsType);
    if (value.isEmpty())
    {
        if (!options.isValid())
            return;
        options.removeProperty (name, nullptr);
        if (options.getNumProperties() == 0 && options.getNumChildren() == 0)
            parameters.state.removeChild (options, nullptr);
        return;
    }

    if (!options.isValid())
    {
        options = juce::ValueTree (optionsType);
        parameters.state.appendChild (options, nullptr);
    }
    options.setProperty (name, value, nullptr);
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
    if (leadsOutsideFolder (name))
        return {};

    // Joined as text rather than through getChildFile, which would read a leading '~' as someone's
    // home folder. The last check catches anything the rules above did not foresee.
    const auto folder = getUserPresetDirectory();
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + name + presetFileExtension);
    return file.isAChildOf (folder) ? file : juce::File();
}
