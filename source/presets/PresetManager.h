#pragma once

#include "FactoryPresets.h"
#include "PresetFolderIndex.h"
#include "PresetNames.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** The plug-in's notion of the current preset: lists the factory presets and the user preset files,
    applies a preset by name, saves the parameters under a name and tells whether they changed since
    the last load, save or restore. Names and their files follow PresetNames; the list of user
    files is kept by a PresetFolderIndex; the file work is PresetFiles'.

    A user file with a factory name overrides that factory preset when the name is loaded.

    The host hears of every change that a saved project holds and that is no parameter's (the
    current name, an option), through a non-parameter state change of its display update, so that
    it marks the project as modified. The host's own state restore is not announced back to it.

    The editor calls everything on the message thread; the host's state calls save and restore on
    a thread of their own. Every operation therefore runs whole under a lock of the manager's own,
    so that the parameters and the name always belong together (a restore racing a preset load
    never leaves one's values under the other's name). The audio thread never takes it: it only
    reads parameter values. The parameter tree has its own lock inside the framework. */
class PresetManager
{
public:
    /** Built after the parameter tree is complete, while every parameter holds its default. */
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterTree);

    /** The factory names in table order, then the user names of the folder index. */
    juce::StringArray getPresetNames() const;

    /** The place of a name in getPresetNames(), or -1. A factory name needs no listing: the user
        files never move the factory names from the head of the list. */
    int indexOfPreset (const juce::String& name) const;

    /** Changes whenever a listing of the user folder came out different; reading it touches no disk. */
    juce::uint32 getPresetListChangeCount() const noexcept { return folderIndex.getChangeCount(); }

    /** While one lives, the user folder is looked at in the background, so that the change count
        tells of another program's changes within a second (the editor holds one). */
    struct FolderWatch : PresetFolderIndex::Watch
    {
        explicit FolderWatch (PresetManager& manager) : PresetFolderIndex::Watch (manager.folderIndex) {}
    };

    juce::String getCurrentPresetName() const;

    /** Moves with every change of the current name, the clean snapshot, the modified mark's
        "stored nowhere" part or an option (not with plain parameter moves), on any thread, so that
        a reader can tell that the label may have changed without asking the manager. */
    juce::uint32 getChangeCount() const noexcept { return changeCount.load (std::memory_order_acquire); }

    /** Makes the name current (the empty name stands for the default preset), then marks clean.
        Used by the host's state restore. */
    void setCurrentPresetName (const juce::String& name);

    /** What a load or an operation on the user preset files came to. */
    struct FileResult
    {
        enum class Status
        {
            done,
            refused,   // the request itself is not possible (a bad name, a missing file, ...)
            nameTaken, // a preset of the new name exists already; nothing was overwritten
            failed     // the file system would not do it, or a file is no preset that can be read
        };

        Status status = Status::done;
        juce::String reason; // empty when done

        bool wasDone() const { return status == Status::done; }
    };

    /** Installs the readable user file of that name, else applies the factory preset of that name.
        With neither nothing changes, and the result says why in one line: the file cannot be read
        (damaged, or no preset), or there is no such file. */
    FileResult loadPreset (const juce::String& name);

    /** Applies the built-in values of exactly that factory name (user files play no part); false
        and no change if there is no such preset. */
    bool loadFactoryPreset (const juce::String& name);

    /** The INIT button: the built-in values of the default preset. */
    void loadDefaultPreset();

    /** True if the parameters or the options differ from the clean snapshot, or the current values
        are stored nowhere (a save failed, or the current preset's file was deleted) since the last
        load, save or restore. Compares values in place: no copy of the tree is made. */
    bool isModified() const;

    /** Takes the clean snapshot of the parameters. */
    void markClean();

    /** The parameter tree and the current name, read together (the host's state save). */
    struct StoredState
    {
        juce::ValueTree tree;
        juce::String presetName;
    };
    StoredState captureState() const;

    /** Installs a stored tree (parameters it lacks keep their values) and makes the name current,
        as one step: a preset loaded at the same moment on another thread comes wholly before or
        wholly after it (the host's state restore). */
    void restoreState (const juce::ValueTree& tree, const juce::String& name);

    //==============================================================================
    // Saving and managing user presets by name: each operation runs whole under the manager's lock.
    // A refusal or a failed file operation changes nothing (files, current name, modified mark)
    // unless said otherwise, and gives a one-line reason that the editor shows as it is.

    /** The SAVE button: writes the parameters over the user file of the current name (for a
        factory name, the file that takes its place), read and saved as one step, so that a state
        restored at the same moment by the host cannot put its values under the old name. A
        current name that PresetNames::check refuses (an old project, a hand-made file) is refused
        here too, and nothing is written: Save as with PresetNames::tidy of it is the way out. A
        failed write is reported and leaves the preset marked as modified, so that nobody takes an
        unwritten preset for a stored one. */
    FileResult saveCurrentPreset();

    /** Save as: writes the parameters as a user preset of the name that PresetNames::check gives,
        which becomes current and clean. A file of that name is replaced only when the user
        confirmed it (`replaceConfirmed`); otherwise the result is nameTaken. Factory names are
        refused. */
    FileResult savePresetAs (const juce::String& name, bool replaceConfirmed);

    /** Moves a user preset's file to a new name (creating folders, removing those the move left
        empty); if the old name was current the new one becomes current, with the modified mark
        as it was. Refuses factory names, a missing file and a new name that exists. */
    FileResult renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Removes a user preset's file and the folders that this leaves empty. The current name stays
        as it is, as when a file disappears on disk; if it is the removed preset, its values are now
        stored nowhere and show as modified. Refuses factory names (see restoreFactoryPreset) and a
        missing file. */
    FileResult deletePreset (const juce::String& name);

    /** Removes the user file that shadows a factory preset, then loads the built-in values, which
        become current and clean. Refuses a name that is no factory preset or has no such file. */
    FileResult restoreFactoryPreset (const juce::String& name);

    /** A user preset (not a factory name) whose file exists: one that can be renamed or deleted. */
    static bool isUserPresetOnDisk (const juce::String& name);

    /** A factory name with a user file of the same name that takes its place when loaded. */
    static bool isShadowedFactoryPreset (const juce::String& name);

    /** What a stored tree (a host's state, a user preset file) that holds no text for the option
        means. Such a tree gets this text as it is installed, so that the live tree always names
        the option and every later save stores it explicitly. Set once, before anything is loaded. */
    void setOptionOfTreesWithoutIt (const juce::Identifier& name, const juce::String& value);

    /** The option's stored text in the live tree (StoredTree::getOption). */
    juce::String getOption (const juce::Identifier& name) const;

    /** Stores the option's text in the live tree (StoredTree::setOption); the host hears of a
        change. */
    void setOption (const juce::Identifier& name, const juce::String& value);

    /** The editor's text for a name (PresetNames::displayName). */
    static juce::String getDisplayName (const juce::String& name) { return PresetNames::displayName (name); }

    /** The user preset folder (PresetNames::userPresetFolder). */
    static juce::File getUserPresetDirectory() { return PresetNames::userPresetFolder(); }

    /** The user file of a name (PresetNames::fileOf). */
    static juce::File getPresetFile (const juce::String& name) { return PresetNames::fileOf (name); }

private:
    /** Writes the parameters to the checked name's file, which becomes current: clean when written,
        marked as stored nowhere when not. Call under stateLock. */
    FileResult writeCurrentValues (const PresetNames::Check& name);

    /** Installs the factory preset of exactly that name and makes it current; false if there is
        none. Call under stateLock. */
    bool applyFactoryValues (const juce::String& name);

    /** Call under stateLock. */
    void makeCurrent (const juce::String& name, const juce::ValueTree& snapshot);

    /** Tells the host that the project's state changed outside the parameters. Call without
        stateLock: a host may answer at once by asking for the state. */
    void tellHostStateChanged();

    /** The tree with the texts of setOptionOfTreesWithoutIt for the options it does not name; a
        copy when it needed any, so that the caller's tree stays as it was. Call under stateLock. */
    juce::ValueTree withOptionsOfTreesWithoutThem (const juce::ValueTree& tree) const;

    bool differsFromCleanState() const;
    /** Call under stateLock. */
    void takeCleanSnapshot (const juce::ValueTree& snapshot);
    void noteChange();

    PresetFolderIndex folderIndex;

    juce::AudioProcessorValueTreeState& parameters;
    const juce::ValueTree defaultState;

    /** Every parameter's value, looked up once. */
    std::vector<std::atomic<float>*> parameterValues;

    // Guarded by stateLock.
    juce::ValueTree cleanState;
    std::vector<float> cleanValues; // the parameters' values when cleanState was taken
    juce::String currentPresetName{ defaultPresetName };
    juce::NamedValueSet optionsOfTreesWithoutThem;
    bool storedNowhere = false;
    mutable juce::CriticalSection stateLock;
    std::atomic<juce::uint32> changeCount{ 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
