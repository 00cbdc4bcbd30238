#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/** The user preset names as last listed from the user folder, kept between calls. The list is
    read again after forget() (every write through the preset manager calls it) and when a folder
    it searched may have changed, looked at no more than a few times a second, so another
    program's changes show within a second. Safe to use from any thread.

    While a Watch lives, a background thread shared by every index looks at the folders a few
    times a second, so that a reader of getChangeCount() (the editor's timer) learns of another
    program's changes without touching the disk itself. */
class PresetFolderIndex : private juce::TimeSliceClient
{
public:
    PresetFolderIndex();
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

    /** Every "*.xml" under the user folder at any depth, in the directory search's order, hidden
        folders left out, factory names and repeats dropped. */
    juce::StringArray getUserNames() const;

    /** The place of a name in getUserNames(), or -1. */
    int indexOf (const juce::String& name) const;

    /** The next call lists the folder again. */
    void forget();

    /** Counts the listings that came out different from the one before, so that a reader can tell
        a changed list without asking for it (and without touching the disk). */
    juce::uint32 getChangeCount() const noexcept { return changeCount.load (std::memory_order_acquire); }

private:
    struct WatchThread;

    int useTimeSlice() override;
    void setWatched (bool watched); // call under watchLock

    struct VisitedFolder
    {
        juce::File folder;
        juce::int64 modifiedMs; // 0 when the folder or its time is missing
    };

    /** Lists the folder again when the kept list may be out of date. Call under lock. */
    void refresh() const;
    bool foldersMayHaveChanged() const;
    void list() const;

    mutable juce::CriticalSection lock;
    mutable juce::StringArray userNames;
    mutable std::vector<VisitedFolder> visitedFolders;
    mutable bool known = false;
    /** No change of the folders can leave their times as they are: every time was older than the
        listing by more than a folder time's resolution, or stayed as it was for that long. */
    mutable bool settled = false;
    mutable juce::uint32 checkedAtMs = 0;
    /** When the folder times were first seen as they are now (millisecond counter). */
    mutable juce::uint32 timesSeenSinceMs = 0;
    mutable std::atomic<juce::uint32> changeCount{ 0 };

    // Apart from `lock`, which the watch thread holds while it looks: taking a client off the
    // thread waits for that look to end.
    juce::CriticalSection watchLock;
    int watches = 0; // guarded by watchLock
    std::unique_ptr<juce::SharedResourcePointer<WatchThread>> watchThread;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderIndex)
};
