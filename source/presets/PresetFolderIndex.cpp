#include "PresetFolderIndex.h"

#include "FactoryPresets.h"
#include "PresetNames.h"

#include <unordered_set>

namespace
{
/** How often, at most, the folder times are compared with those of the last listing. */
constexpr juce::uint32 folderCheckIntervalMs = 250;

/** The coarsest folder time a file system keeps (FAT: 2 s; the framework reports whole seconds on
    Linux). A change within this span of a listing may leave the folder's time as it was. */
constexpr juce::int64 folderTimeResolutionMs = 2000;

} // namespace

/** One thread for the watched indexes of every plug-in instance in the process. */
struct PresetFolderIndex::WatchThread : juce::TimeSliceThread
{
    WatchThread() : juce::TimeSliceThread ("Lowkraft preset folders") { startThread (juce::Thread::Priority::background); }
    ~WatchThread() override { stopThread (1000); }
};

PresetFolderIndex::PresetFolderIndex (Limits limitsToKeep)
    : limits (limitsToKeep)
{
}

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
        isWatched.store (true);
        (*watchThread)->addTimeSliceClient (this);
    }
    else if (!watched && watchThread != nullptr)
    {
        (*watchThread)->removeTimeSliceClient (this);
        watchThread.reset();
        isWatched.store (false);
    }
}

int PresetFolderIndex::useTimeSlice()
{
    refresh (true);
    return (int) folderCheckIntervalMs;
}

juce::StringArray PresetFolderIndex::getUserNames() const
{
    refresh (!isWatched.load());
    const juce::ScopedLock scopedLock (lock);
    return userNames;
}

int PresetFolderIndex::indexOf (const juce::String& name) const
{
    refresh (!isWatched.load());
    const juce::ScopedLock scopedLock (lock);
    return userNames.indexOf (name);
}

void PresetFolderIndex::forget()
{
    const juce::ScopedLock scopedLock (lock);
    known = false;
    ++forgetCount;
}

bool PresetFolderIndex::foldersMayHaveChanged (const std::vector<VisitedFolder>& folders)
{
    // The list's top folder is listed first; the user's folder itself may have moved.
    if (folders.empty() || folders.front().folder != PresetNames::userPresetFolder())
        return true;

    for (const auto& visited : folders)
        if (visited.folder.getLastModificationTime().toMilliseconds() != visited.modifiedMs)
            return true;
    return false;
}

void PresetFolderIndex::refresh (bool checkFolders) const
{
    std::vector<VisitedFolder> foldersToCheck;
    juce::uint64 number = 0, forgotten = 0;
    {
        const juce::ScopedLock scopedLock (lock);
        if (known)
        {
            const auto nowMs = juce::Time::getMillisecondCounter();
            if (!checkFolders || nowMs - checkedAtMs < folderCheckIntervalMs)
                return;
            checkedAtMs = nowMs;
            if (settled)
                foldersToCheck = visitedFolders;
        }
        number = ++listingsStarted;
        forgotten = forgetCount;
    }

    // A settled list is listed again only when a folder time moved; an unsettled one at each look.
    if (!foldersToCheck.empty() && !foldersMayHaveChanged (foldersToCheck))
        return;

    install (list (number, forgotten));
}

PresetFolderIndex::Listing PresetFolderIndex::list (juce::uint64 number, juce::uint64 forgotten) const
{
    if (listingObserver)
        listingObserver();

    Listing listing;
    listing.number = number;
    listing.forgotten = forgotten;
    listing.startedAtMs = juce::Time::getMillisecondCounter();
    const auto listedAtMs = juce::Time::currentTimeMillis();
    auto found = PresetFolderSearch::search (PresetNames::userPresetFolder(), limits);

    for (const auto& searched : found.folders)
    {
        const auto modifiedMs = searched.getLastModificationTime().toMilliseconds();
        listing.folders.push_back ({ searched, modifiedMs });
        // A missing time, or one too close to the listing (or after it: a skewed clock, a network
        // share) to rule out a change that it cannot show.
        listing.allKnown = listing.allKnown && modifiedMs > 0;
        if (modifiedMs <= 0 || modifiedMs > listedAtMs - folderTimeResolutionMs)
            listing.allOld = false;
    }

    std::unordered_set<juce::String> seen;
    for (const auto& preset : factoryPresets)
        seen.insert (preset.name);
    for (auto& name : found.names)
        if (seen.insert (name).second)
            listing.names.add (std::move (name));
    return listing;
}

void PresetFolderIndex::install (Listing listing) const
{
    const juce::ScopedLock scopedLock (lock);
    if (listing.number < installedListing)
        return;
    installedListing = listing.number;

    // Times that stayed as they were for longer than their resolution move with the next change,
    // wherever their clock stands: listed once more after that, the list is settled.
    const bool sameTimes = known && listing.folders == visitedFolders;
    if (!sameTimes)
        timesSeenSinceMs = listing.startedAtMs;
    const bool timesHeld =
        listing.allKnown && listing.startedAtMs - timesSeenSinceMs > (juce::uint32) folderTimeResolutionMs;
    settled = listing.allOld || timesHeld;
    visitedFolders = std::move (listing.folders);

    if (listing.names != userNames)
    {
        userNames = std::move (listing.names);
        changeCount.fetch_add (1, std::memory_order_release);
    }

    // A write that came during the listing may be missing from it: the next call lists again.
    known = listing.forgotten == forgetCount;
    checkedAtMs = listing.startedAtMs;
}
