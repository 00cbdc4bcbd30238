#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The plug-in's notion of the current preset: lists the factory presets and the user preset files,
    applies a preset by name, saves the parameters under a name and tells whether they changed since
    the last load, save or restore.

    Names: a factory preset by its full name ("Factory/02 Bass Glue"); a user preset by its file's
    path relative to the user preset folder without ".xml", folders joined by '/' ("Live/Club"). A
    backslash in a name separates folders as well, on every platform, and empty or "." components
    name no folder: a load or save makes the name current as the list shows it ("AC\DC" and
    "AC//./DC" are "AC/DC"). A user file with a factory name overrides that factory preset when
    the name is loaded.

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

    /** The factory names in table order, then every "*.xml" under the user folder at any depth in
        the directory search's order; no name twice. The list is kept between calls and built again
        after every write through this manager, and when a folder it searched may have changed
        (looked at no more than a few times a second), so another program's changes show within a
        second. */
    juce::StringArray getPresetNames() const;

    /** The place of a name in getPresetNames(), or -1. A factory name needs no listing: the user
        files never move the factory names from the head of the list. */
    int indexOfPreset (const juce::String& name) const;

    juce::String getCurrentPresetName() const;

    /** Makes the name current (the empty name stands for the default preset), then marks clean.
        Used by the host's state restore. */
    void setCurrentPresetName (const juce::String& name);

    /** Installs the readable user file of that name, else applies the factory preset of that name;
        with neither, nothing changes. */
    void loadPreset (const juce::String& name);

    /** Applies the built-in values of exactly that factory name (user files play no part); false
        and no change if there is no such preset. */
    bool loadFactoryPreset (const juce::String& name);

    /** The INIT button: the built-in values of the default preset. */
    void loadDefaultPreset();

    /** Writes the parameters to the user file of the trimmed name and makes that name current. An
        empty name, or one that leads outside the user folder, does nothing. If the write fails the
        name still becomes current but the preset stays marked as modified, so that nobody takes
        an unwritten preset for a stored one. */
    void savePreset (const juce::String& name);

    /** The SAVE button: savePreset of the current name, read and saved as one step, so that a state
        restored at the same moment by the host cannot put its values under the old name. */
    void saveCurrentPreset();

    /** True if the parameters differ from the clean snapshot, or a save has failed since the last
        load, save or restore. */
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
    // Managing user presets by name: each operation runs whole under the manager's lock. A refusal
    // or a failed file operation changes nothing (files, current name, modified mark) and gives a
    // one-line reason that the editor shows as it is.

    /** What an operation on the user preset files came to. */
    struct FileResult
    {
        enum class Status
        {
            done,
            refused,   // the request itself is not possible (a bad name, a missing file, ...)
            nameTaken, // a preset of the new name exists already; nothing was overwritten
            failed     // the file system would not do it
        };

        Status status = Status::done;
        juce::String reason; // empty when done

        bool wasDone() const { return status == Status::done; }
    };

    /** A name that a new user preset can take, or why it cannot. */
    struct NameCheck
    {
        juce::String name;    // the name trimmed of white space at both ends
        juce::File file;      // its user file; the empty file when refused
        juce::String refusal; // empty when the name is usable
    };

    /** The one place that decides whether a name can be given to a new user preset file: not blank
        after trimming, not under "Factory/" (in any letter case, since Windows folders ignore it),
        inside the user folder by the rules of getPresetFile, and a path that every platform's file
        system keeps as typed (no empty folder names, none of : * ? " < > | or control characters,
        no name ending in a dot or a space, no Windows device name). A backslash separates folders
        as '/' does; the checked name has '/' in its place. */
    static NameCheck checkNewPresetName (const juce::String& name);

    /** Writes the parameters as a user preset of the trimmed name, which becomes current and clean.
        A file of that name is replaced only when `overwrite` is true; otherwise the result is
        nameTaken. */
    FileResult savePresetAs (const juce::String& name, bool overwrite);

    /** Moves a user preset's file to a new name (creating folders, removing those the move left
        empty); if the old name was current the new one becomes current, with the modified mark
        as it was. Refuses factory names, a missing file and a new name that exists. */
    FileResult renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Removes a user preset's file and the folders that this leaves empty. The current name stays
        as it is, as when a file disappears on disk. Refuses factory names (see
        restoreFactoryPreset) and a missing file. */
    FileResult deletePreset (const juce::String& name);

    /** Removes the user file that shadows a factory preset, then loads the built-in values, which
        become current and clean. Refuses a name that is no factory preset or has no such file. */
    FileResult restoreFactoryPreset (const juce::String& name);

    /** A user preset (not a factory name) whose file exists: one that can be renamed or deleted. */
    static bool isUserPresetOnDisk (const juce::String& name);

    /** A factory name with a user file of the same name that takes its place when loaded. */
    static bool isShadowedFactoryPreset (const juce::String& name);

    /** Settings that are not host parameters live in one element beside the PARAM children,
        `<Options name="value" .../>`, so that the state block and user preset files carry them and
        readers that know only parameters keep them as foreign data. A factory preset has none:
        every option then reads as empty. */
    static inline const juce::Identifier optionsType{ "Options" };

    /** The option's stored text, empty when the tree has none. */
    juce::String getOption (const juce::Identifier& name) const;

    /** Stores the option's text; the empty text removes it, and the element goes with its last
        option, so that a tree without options is written exactly as before. */
    void setOption (const juce::Identifier& name, const juce::String& value);

    /** The option's text in a tree (a state or preset document made into a tree). */
    static juce::String getOption (const juce::ValueTree& tree, const juce::Identifier& name);

    /** The editor's text for a name: without "Factory/" and without a leading "NN " number. */
    static juce::String getDisplayName (const juce::String& name);

    /** The user's application-data folder + "Lowkraft/Presets". */
    static juce::File getUserPresetDirectory();

    /** The user file of a name, or the empty file for a name that would lie outside the user
        folder (an absolute path, a drive, a ".." component). */
    static juce::File getPresetFile (const juce::String& name);

private:
    void makeCurrent (const juce::String& name, const juce::ValueTree& snapshot, bool saveFailed);

    /** Every write or removal of a user file goes through here, so the next listing reads the folder
        again. */
    void forgetPresetList();

    /** The user names as last listed, and the folder times that tell when to list again. */
    struct KeptPresetList
    {
        struct VisitedFolder
        {
            juce::File folder;
            juce::int64 modifiedMs; // 0 when the folder or its time is missing
        };

        juce::StringArray userNames;
        std::vector<VisitedFolder> visitedFolders;
        bool known = false;
        /** Every folder time was older than the listing by more than a folder time's resolution, so
            a later change must move one of them. */
        bool settled = false;
        juce::uint32 checkedAtMs = 0;
    };

    /** Lists the user folder again when the kept list may be out of date. Call under listLock. */
    void refreshPresetList() const;
    bool presetFoldersMayHaveChanged() const;

    mutable KeptPresetList keptList;
    mutable juce::CriticalSection listLock;

    juce::AudioProcessorValueTreeState& parameters;
    const juce::ValueTree defaultState;

    // Guarded by stateLock.
    juce::ValueTree cleanState;
    juce::String currentPresetName{ defaultPresetName };
    bool lastSaveFailed = false;
    mutable juce::CriticalSection stateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
