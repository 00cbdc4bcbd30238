#pragma once

#include "PresetFolderSearch.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The user preset names as last listed from the user folder, kept between calls. The list is
    read again after forget() (every write through the preset manager calls it) and when a folder
    it searched may have changed, looked at no more than a few times a second, so another
    program's changes show within a second. Safe to use from any thread.

    While a Watch lives, a background thread shared by every index looks at the folders a few
    times a second, so that a reader of getChangeCount() (the editor's timer) learns of another
    program's changes without touching the disk itself; the other callers then read the disk only
    when the list is not known at all (after forget()).

    No lock is held while the disk is read: a listing is built aside and then put in place, so
    that a call on the message thread never waits for the watch thread's listing of a slow or
    large folder. */
class PresetFolderIndex : private juce::TimeSliceClient
{
public:
    using Limits = PresetFolderSearch::Limits;

    explicit PresetFolderIndex (Limits limits = {});
    ~PresetFolderIndex() override;

    /** Keeps the folders watched while it lives. */
    class Watch
    {
    public:
        explicit Watch (PresetFolderIndex& index);
        ~Watch();

    private:
        PresetFolderIndex& index;
        JUCE_DECLARE_NON_COPYABLE (Watch)
    };

    /** Every "*.xml" under the user folder (PresetFolderSearch), factory names and repeats
        dropped. */
    juce::StringArray getUserNames() const;

    /** The place of a name in getUserNames(), or -1. */
    int indexOf (const juce::String& name) const;

    /** The next call lists the folder again. */
    void forget();

    /** Counts the listings that came out different from the one before, so that a reader can tell
        a changed list without asking for it (and without touching the disk). */
    juce::uint32 getChangeCount() const noexcept { return changeCount.load (std::memory_order_acquire); }

    /** Called on the listing's thread as each listing begins to read the disk. Set it before the
        index is first used or watched. */
    void setListingObserver (std::function<void()> observer) { listingObserver = std::move (observer); }

private:
    struct WatchThread;

    int useTimeSlice() override;
    void setWatched (bool watched); // call under watchLock

    struct VisitedFolder
    {
        juce::File folder;
        juce::int64 modifiedMs; // 0 when the folder or its time is missing

        bool operator== (const VisitedFolder& other) const
        {
            return folder == other.folder && modifiedMs == other.modifiedMs;
        }
    };

    /** A listing read from the disk, ready to be put in place. */
    struct Listing
    {
        juce::StringArray names;
        std::vector<VisitedFolder> folders;
        bool allOld = true;   // every folder time older than the listing by more than its resolution
        bool allKnown = true; // no folder time missing
        juce::uint32 startedAtMs = 0;
        juce::uint64 number = 0;    // listings are numbered as they start
        juce::uint64 forgotten = 0; // forgetCount when it started
    };

    /** Lists the folder again when the kept list may be out of date: when it is not known, or,
        with `checkFolders`, when a folder time moved. Call without `lock`. */
    void refresh (bool checkFolders) const;
    static bool foldersMayHaveChanged (const std::vector<VisitedFolder>& folders);
    /** Reads the disk. Call without `lock`. */
    Listing list (juce::uint64 number, juce::uint64 forgotten) const;
    /** Puts the listing in place unless one that started later is there already. */
    void install (Listing listing) const;

    const Limits limits;
    std::function<void()> listingObserver;

    mutable juce::CriticalSection lock; // guards what follows, up to changeCount
    mutable juce::StringArray userNames;
    mutable std::vector<VisitedFolder> visitedFolders;
    mutable bool known = false;
    /** No change of the folders can leave their times as they are: every time was older than the
        listing by more than a folder time's resolution, or stayed as it was for that long. */
    mutable bool settled = false;
    mutable juce::uint32 checkedAtMs = 0;
    /** When the folder times were first seen as they are now (millisecond counter). */
    mutable juce::uint32 timesSeenSinceMs = 0;
    mutable juce::uint64 listingsStarted = 0, installedListing = 0, forgetCount = 0;
    mutable std::atomic<juce::uint32> changeCount{ 0 };

    // Apart from `lock`: taking a client off the watch thread waits for its look to end.
    juce::CriticalSection watchLock;
    int watches = 0; // guarded by watchLock
    std::atomic<bool> isWatched{ false };
    std::unique_ptr<juce::SharedResourcePointer<WatchThread>> watchThread;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderIndex)
};
