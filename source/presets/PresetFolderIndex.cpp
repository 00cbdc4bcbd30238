#include "PresetFolderIndex.h"

#include "FactoryPresets.h"
#include "PresetFiles.h"
#include "PresetNames.h"

#include <set>
#include <unordered_set>

namespace
{
/** How often, at most, the folder times are compared with those of the last listing. */
constexpr juce::uint32 folderCheckIntervalMs = 250;

/** The coarsest folder time a file system keeps (FAT: 2 s; the framework reports whole seconds on
    Linux). A change within this span of a listing may leave the folder's time as it was. */
constexpr juce::int64 folderTimeResolutionMs = 2000;

/** Appends every "*.xml" file below the folder, depth first, in the order in which the framework's
    directory search yields the entries of each folder, and every folder searched. Hidden folders
    (".git", a sync tool's store) hold no presets of the user's and are skipped. Each real folder is
    searched once however many links lead to it: the framework's own recursive search follows a
    link loop that is entered through another link, endlessly when a loop has two ways round.
    Temporary files that a crashed save left behind are removed on the way. */
void findPresetFiles (const juce::File& folder, std::set<juce::uint64>& searchedFolders, juce::Array<juce::File>& files,
                      std::vector<juce::File>& visitedFolders)
{
    if (!folder.isDirectory() || !searchedFolders.insert (folder.getFileIdentifier()).second)
        return;

    visitedFolders.push_back (folder);

    const auto ignoreCase = !juce::File::areFileNamesCaseSensitive();
    const juce::String pattern ("*" + juce::String (PresetNames::fileExtension));
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (entry.isDirectory())
        {
            if (!entry.isHidden())
                findPresetFiles (file, searchedFolders, files, visitedFolders);
        }
        else if (file.getFileName().matchesWildcard (pattern, ignoreCase))
            files.add (file);
        else if (PresetFiles::isAbandonedTemporaryFile (file))
            file.deleteFile();
    }
}
} // namespace

/** One thread for the watched indexes of every plug-in instance in the process. */
struct PresetFolderIndex::WatchThread : juce::TimeSliceThread
{
    WatchThread() : juce::TimeSliceThread ("Lowkraft preset folders") { startThread (juce::Thread::Priority::background); }
    ~WatchThread() override { stopThread (1000); }
};

PresetFolderIndex::PresetFolderIndex() = default;

PresetFolderIndex::~PresetFolderIndex()
{
    jassert (watches == 0); // a Watch outlived its index
    const juce::ScopedLock scopedLock (watchLock);
    setWatched (false);
}

PresetFolderIndex::Watch::Watch (PresetFolderIndex& indexToWatch) : index (indexToWatch)
{
    const juce::ScopedLock scopedLock (index.watchLock);
    if (index.watches++ == 0)
        index.setWatched (true);
}

PresetFolderIndex::Watch::~Watch()
{
    const juce::ScopedLock scopedLock (index.watchLock);
    if (--index.watches == 0)
        index.setWatched (false);
}

void PresetFolderIndex::setWatched (bool watched)
{
    if (watched && watchThread == nullptr)
    {
        watchThread = std::make_unique<juce::SharedResourcePointer<WatchThread>>();
        (*watchThread)->addTimeSliceClient (this);
    }
    else if (!watched && watchThread != nullptr)
    {
        (*watchThread)->removeTimeSliceClient (this);
        watchThread.reset();
    }
}

int PresetFolderIndex::useTimeSlice()
{
    const juce::ScopedLock scopedLock (lock);
    refresh();
    return (int) folderCheckIntervalMs;
}

juce::StringArray PresetFolderIndex::getUserNames() const
{
    const juce::ScopedLock scopedLock (lock);
    refresh();
    return userNames;
}

int PresetFolderIndex::indexOf (const juce::String& name) const
{
    const juce::ScopedLock scopedLock (lock);
    refresh();
    return userNames.indexOf (name);
}

void PresetFolderIndex::forget()
{
    const juce::ScopedLock scopedLock (lock);
    known = false;
}

bool PresetFolderIndex::foldersMayHaveChanged() const
{
    // The list's top folder is listed first; the user's folder itself may have moved.
    if (!settled || visitedFolders.empty() || visitedFolders.front().folder != PresetNames::userPresetFolder())
        return true;

    for (const auto& visited : visitedFolders)
        if (visited.folder.getLastModificationTime().toMilliseconds() != visited.modifiedMs)
            return true;
    return false;
}

void PresetFolderIndex::refresh() const
{
    const auto nowMs = juce::Time::getMillisecondCounter();
    if (known)
    {
        if (nowMs - checkedAtMs < folderCheckIntervalMs)
            return;
        checkedAtMs = nowMs;
        if (!foldersMayHaveChanged())
            return;
    }

    list();
}

void PresetFolderIndex::list() const
{
    const auto nowMs = juce::Time::getMillisecondCounter();
    const auto listedAtMs = juce::Time::currentTimeMillis();
    const auto folder = PresetNames::userPresetFolder();
    std::set<juce::uint64> searchedFolders;
    juce::Array<juce::File> files;
    std::vector<juce::File> folders{ folder }; // the top folder even when it is missing
    findPresetFiles (folder, searchedFolders, files, folders);

    std::vector<VisitedFolder> visited;
    bool allOld = true, allKnown = true;
    for (const auto& searched : folders)
    {
        const auto modifiedMs = searched.getLastModificationTime().toMilliseconds();
        visited.push_back ({ searched, modifiedMs });
        // A missing time, or one too close to the listing (or after it: a skewed clock, a network
        // share) to rule out a change that it cannot show.
        allKnown = allKnown && modifiedMs > 0;
        if (modifiedMs <= 0 || modifiedMs > listedAtMs - folderTimeResolutionMs)
            allOld = false;
    }

    // Times that stayed as they were for longer than their resolution move with the next change,
    // wherever their clock stands: listed once more after that, the list is settled.
    const bool sameTimes = known && visited.size() == visitedFolders.size() &&
                           std::equal (visited.begin(), visited.end(), visitedFolders.begin(),
                                       [] (const VisitedFolder& a, const VisitedFolder& b)
                                       { return a.folder == b.folder && a.modifiedMs == b.modifiedMs; });
    if (!sameTimes)
        timesSeenSinceMs = nowMs;
    const bool timesHeld = allKnown && nowMs - timesSeenSinceMs > (juce::uint32) folderTimeResolutionMs;
    settled = allOld || timesHeld;
    visitedFolders = std::move (visited);

    std::unordered_set<juce::String> seen;
    for (const auto& preset : factoryPresets)
        seen.insert (preset.name);

    juce::StringArray names;
    const auto extensionLength = juce::String (PresetNames::fileExtension).length();
    for (const auto& file : files)
    {
        auto name = file.getRelativePathFrom (folder).replaceCharacter ('\\', '/').dropLastCharacters (extensionLength);
        if (seen.insert (name).second)
            names.add (std::move (name));
    }

    if (names != userNames)
    {
        userNames = std::move (names);
        changeCount.fetch_add (1, std::memory_order_release);
    }

    known = true;
    checkedAtMs = nowMs;
}
