#pragma once

#include "FolderOpener.h"
#include "PresetDialog.h"

#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The preset commands under the "..." menu's preset list: save as, rename, delete, restore a
    factory preset and show the preset folder, with the dialog each one opens and the folder opener.
    The dialog is a child of the editor (its host), added by the editor above every other child. */
class PresetCommands
{
public:
    /** Their menu item IDs lie far above any preset's (1..N) and below the menu's other sections. */
    enum Command
    {
        saveAsCommand = 1000001,
        renameCommand,
        deleteCommand,
        restoreFactoryCommand,
        showFolderCommand,
        lastPresetCommand = showFolderCommand
    };

    PresetCommands (PresetManager&, juce::Component& host);

    static bool isCommand (int menuItemId) { return menuItemId >= saveAsCommand && menuItemId <= lastPresetCommand; }

    /** After a separator: Save as, Rename and Delete (for a user preset whose file exists),
        Restore factory preset (for a factory name that a user file shadows), Show preset folder. */
    static void addToMenu (juce::PopupMenu& menu, const juce::String& currentName);

    /** Runs one of the commands (any other ID does nothing). */
    void run (int command);

    /** Called before a command opens its dialog (the editor closes its value entry, keeping what was
        typed, rather than leaving it under the dialog). */
    std::function<void()> beforeCommand;

    /** SAVE: writes the current preset. A failed write is reported in the dialog, as Save as
        reports it; a current name that no preset file may have (an old project, a hand-made file)
        opens Save as with the name tidied and the reason under it. */
    void saveCurrentPreset();

    /** Says why a preset did not load, in the dialog, as a failed save is said. */
    void showFailedLoad (const juce::String& reason);

    /** The Save as dialog, holding the current name (a factory preset's title without its number,
        since factory names are not for user files), or the name given. */
    void showSaveAsDialog();
    void showSaveAsDialog (const juce::String& initialName);
    void showRenameDialog();
    void confirmDeletePreset();
    void confirmRestoreFactoryPreset();
    /** Opens the user preset folder in the file manager; if none opens, the dialog shows its path. */
    void showPresetFolder();

    PresetDialog& getDialog() { return dialog; }

private:
    void finishSaveAs (const juce::String& typedName, bool replaceConfirmed);
    void finishRename (const juce::String& oldName, const juce::String& typedName);
    /** Closes the dialog after a done operation, or shows why it was not done. */
    void showOutcome (const juce::String& title, const PresetManager::FileResult& result);

    PresetManager& presets;
    juce::Component& host;
    PresetDialog dialog;
    FolderOpener folderOpener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetCommands)
    JUCE_DECLARE_NON_COPYABLE (PresetCommands)
};
