#include "PresetManager.h"

#include "StoredTree.h"

#include <optional>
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

/** Creates the folders that a file needs. `topCreated` becomes the highest folder that did not
    exist before (the empty file when none was missing), so that a failed operation can take
    exactly those away again. */
juce::Result createFoldersFor (const juce::File& file, juce::File& topCreated)
{
    topCreated = juce::File();
    const auto folder = file.getParentDirectory();
    for (auto missing = folder; !missing.exists() && missing != missing.getParentDirectory();
         missing = missing.getParentDirectory())
        topCreated = missing;
    return folder.createDirectory();
}

/** Removes the folder and then each parent that is left empty, up to but not including
    `keptFolder`; folders that do not exist are passed over. A folder that holds anything (even a
    hidden file) stays, since removing a directory only succeeds when it is empty, and so does
    everything above it. Links are never followed or removed. */
void removeEmptyFolders (juce::File folder, const juce::File& keptFolder)
{
    for (; folder.isAChildOf (keptFolder); folder = folder.getParentDirectory())
    {
        if (folder.isSymbolicLink())
            return;
        if (!folder.exists())
            continue;
        if (!folder.isDirectory() || !folder.deleteFile())
            return;
    }
}

/** Takes away the folders that createFoldersFor made, as far as they are still empty. */
void removeCreatedFolders (const juce::File& file, const juce::File& topCreated)
{
    if (topCreated != juce::File())
        removeEmptyFolders (file.getParentDirectory(), topCreated.getParentDirectory());
}

/** A folder or file name that Windows cannot keep as typed: it drops a trailing dot or space, and
    reserves the device names whatever extension follows. */
juce::String whyComponentCannotBeAFileName (const juce::String& component)
{
    if (component.isEmpty())
        return "A folder or preset name between two \"/\" is empty.";
    if (component.endsWithChar ('.') || component.endsWithChar (' '))
        return "A folder or preset name cannot end in a dot or a space.";

    static const juce::StringArray deviceNames{ "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    const auto stem = component.upToFirstOccurrenceOf (".", false, false).trimEnd();
    if (deviceNames.contains (stem, true))
        return "\"" + stem + "\" is a reserved device name on Windows.";
    return {};
}

PresetManager::FileResult refusedBecause (const juce::String& reason)
{
    return { PresetManager::FileResult::Status::refused, reason };
}

PresetManager::FileResult failedBecause (const juce::String& reason)
{
    return { PresetManager::FileResult::Status::failed, reason };
}

PresetManager::FileResult missingFile (const juce::String& name)
{
    return refusedBecause ("The preset file of \"" + name + "\" no longer exists.");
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

PresetManager::NameCheck PresetManager::checkNewPresetName (const juce::String& name)
{
    NameCheck check;
    // A backslash separates folders as '/' does: Windows cannot keep one in a file name.
    check.name = name.trim().replaceCharacter ('\\', '/');
    auto refuse = [&check] (const juce::String& reason)
    {
        check.refusal = reason;
        return check;
    };

    if (check.name.isEmpty())
        return refuse ("Type a name for the preset.");
    if (check.name.startsWithIgnoreCase (factoryPrefix))
        return refuse ("Names starting with \"Factory/\" belong to the built-in presets.");

    const auto file = getPresetFile (check.name);
    if (file == juce::File())
        return refuse ("The name must stay inside the preset folder: no \"..\", no leading \"/\", no drive.");

    for (const auto character : check.name)
        if (character < ' ' || character == 0x7f)
            return refuse ("A preset name cannot contain control characters.");
    if (check.name.containsAnyOf (":*?\"<>|"))
        return refuse ("A preset name cannot contain : * ? \" < > |");

    juce::StringArray components;
    components.addTokens (check.name, "/", {});
    for (const auto& component : components)
        if (const auto reason = whyComponentCannotBeAFileName (component); reason.isNotEmpty())
            return refuse (reason);

    check.file = file;
    return check;
}

PresetManager::FileResult PresetManager::savePresetAs (const juce::String& name, bool overwrite)
{
    const auto check = checkNewPresetName (name);
    if (check.refusal.isNotEmpty())
        return refusedBecause (check.refusal);

    const juce::ScopedLock lock (stateLock);
    if (check.file.exists() && !overwrite)
        return { FileResult::Status::nameTaken, "A preset named \"" + check.name + "\" exists already." };

    juce::File topCreated;
    if (const auto folders = createFoldersFor (check.file, topCreated); folders.failed())
    {
        removeCreatedFolders (check.file, topCreated);
        return failedBecause ("Cannot make the folder of \"" + check.name + "\": " + folders.getErrorMessage());
    }

    const auto snapshot = parameters.copyState();
    const auto document = snapshot.createXml();
    if (document == nullptr || !StoredTree::writeDocumentFile (*document, check.file))
    {
        removeCreatedFolders (check.file, topCreated);
        return failedBecause ("Cannot write the preset file of \"" + check.name + "\".");
    }

    forgetPresetList();
    makeCurrent (check.name, snapshot, false);
    return {};
}

PresetManager::FileResult PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    const juce::ScopedLock lock (stateLock);
    if (findFactoryPreset (oldName) != nullptr)
        return refusedBecause ("Built-in presets cannot be renamed; Save as makes a copy under a new name.");

    const auto source = getPresetFile (oldName);
    if (source == juce::File() || !source.existsAsFile())
        return missingFile (oldName);

    const auto check = checkNewPresetName (newName);
    if (check.refusal.isNotEmpty())
        return refusedBecause (check.refusal);
    if (check.name == oldName)
        return {};
    if (check.file.exists())
        return { FileResult::Status::nameTaken, "A preset named \"" + check.name + "\" exists already." };

    juce::File topCreated;
    if (const auto folders = createFoldersFor (check.file, topCreated); folders.failed())
    {
        removeCreatedFolders (check.file, topCreated);
        return failedBecause ("Cannot make the folder of \"" + check.name + "\": " + folders.getErrorMessage());
    }

    if (!source.moveFileTo (check.file))
    {
        removeCreatedFolders (check.file, topCreated);
        return failedBecause ("Cannot move the preset file to \"" + check.name + "\".");
    }
    removeEmptyFolders (source.getParentDirectory(), getUserPresetDirectory());
    forgetPresetList();

    // The file's contents did not change, so the clean snapshot and the modified mark still hold.
    if (currentPresetName == oldName)
        currentPresetName = check.name;
    return {};
}

PresetManager::FileResult PresetManager::deletePreset (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    if (findFactoryPreset (name) != nullptr)
        return refusedBecause ("Built-in presets cannot be deleted.");

    const auto file = getPresetFile (name);
    if (file == juce::File() || !file.existsAsFile())
        return missingFile (name);

    if (!file.deleteFile())
        return failedBecause ("Cannot remove the preset file of \"" + name + "\".");
    removeEmptyFolders (file.getParentDirectory(), getUserPresetDirectory());
    forgetPresetList();
    return {};
}

PresetManager::FileResult PresetManager::restoreFactoryPreset (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    if (findFactoryPreset (name) == nullptr)
        return refusedBecause ("\"" + name + "\" is not a built-in preset.");

    const auto file = getPresetFile (name);
    if (!file.existsAsFile())
        return refusedBecause ("\"" + getDisplayName (name) + "\" has no saved version to remove.");

    if (!file.deleteFile())
        return failedBecause ("Cannot remove the preset file of \"" + name + "\".");
    removeEmptyFolders (file.getParentDirectory(), getUserPresetDirectory());
    forgetPresetList();

    loadFactoryPreset (name);
    return {};
}

bool PresetManager::isUserPresetOnDisk (const juce::String& name)
{
    return findFactoryPreset (name) == nullptr && getPresetFile (name).existsAsFile();
}

bool PresetManager::isShadowedFactoryPreset (const juce::String& name)
{
    return findFactoryPreset (name) != nullptr && getPresetFile (name).existsAsFile();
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
