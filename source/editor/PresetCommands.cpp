/*
 * Turns menu IDs and the SAVE action into PresetManager calls, with a PresetDialog in between
 * where a name or a consent is needed. Each dialog is opened first and given its onConfirm
 * afterwards, because opening clears the previous callback. On confirmation the callback does the
 * file operation and its result either closes the dialog or is shown in it; only Save as can also
 * ask about replacing a file. Rename, delete and restore act on the name that was current when
 * their dialog opened.
 */
#include "PresetCommands.h"

#include "presets/FactoryPresets.h"

PresetCommands::PresetCommands (PresetManager& presetsToUse, juce::Component& hostComponent)
    : presets (presetsToUse)
    , host (hostComponent)
{
}

void PresetCommands::addToMenu (juce::PopupMenu& menu, const juce::String& currentName)
{
    const bool onDisk = PresetManager::isUserPresetOnDisk (currentName);

    menu.addSeparator();
    // The non-ASCII bytes must go through CharPointer_UTF8, since a juce::String made from a plain
    // char literal expects ASCII.
    menu.addItem (saveAsCommand, juce::String (juce::CharPointer_UTF8 ("Save as\xe2\x80\xa6")));
    // Rename and Delete stay in the menu when there is no file for the name, but greyed out.
    menu.addItem (renameCommand, juce::String (juce::CharPointer_UTF8 ("Rename\xe2\x80\xa6")), onDisk);
    menu.addItem (deleteCommand, "Delete", onDisk);
    menu.addItem (restoreFactoryCommand, "Restore factory preset",
                  PresetManager::isShadowedFactoryPreset (currentName));
    menu.addItem (showFolderCommand, "Show preset folder");
}

void PresetCommands::run (int command)
{
    if (!isCommand (command))
        return;
    // An empty std::function throws when called, so the hook is tested first. It runs for the
    // folder command too, whose dialog appears only if opening fails.
    if (beforeCommand)
        beforeCommand();

    switch (command)
    {
        case saveAsCommand:
            showSaveAsDialog();
            break;
        case renameCommand:
            showRenameDialog();
            break;
        case deleteCommand:
            confirmDeletePreset();
            break;
        case restoreFactoryCommand:
            confirmRestoreFactoryPreset();
            break;
        case showFolderCommand:
            showPresetFolder();
            break;
        default:
            break;
    }
}

void PresetCommands::saveCurrentPreset()
{
    const auto result = presets.saveCurrentPreset();
    if (result.status == PresetManager::FileResult::Status::refused)
    {
        // SAVE does not come through run(), so the hook is called here, and only when a dialog is
        // about to open.
        if (beforeCommand)
            beforeCommand();
        showSaveAsDialog (PresetNames::tidy (presets.getCurrentPresetName()));
        // Must follow the opening of the dialog, which resets the message and would wipe the
        // reason.
        dialog.showRefusal (result.reason);
    }
    else if (!result.wasDone())
    {
        if (beforeCommand)
            beforeCommand();
        dialog.showMessage ("Save preset", result.reason);
    }
    host.repaint();
}

void PresetCommands::showFailedLoad (const juce::String& reason)
{
    if (beforeCommand)
        beforeCommand();
    dialog.showMessage ("Load preset", reason);
    host.repaint();
}

void PresetCommands::showSaveAsDialog()
{
    const auto current = presets.getCurrentPresetName();
    const bool isFactoryName = findFactoryPreset (current) != nullptr;
    showSaveAsDialog (isFactoryName ? PresetManager::getDisplayName (current) : current);
}

void PresetCommands::showSaveAsDialog (const juce::String& initialName)
{
    dialog.askForName ("Save preset as", initialName);
    dialog.onConfirm = [this] (const juce::String& typedName, bool replaceConfirmed)
    { finishSaveAs (typedName, replaceConfirmed); };
}

// Runs once per press of the confirm button. The first press passes replaceConfirmed as false; if
// the name is taken, the dialog stays open with this same callback, and a second press comes back
// with true. Typing in between withdraws the question, so the new name starts again with false.
void PresetCommands::finishSaveAs (const juce::String& typedName, bool replaceConfirmed)
{
    const auto result = presets.savePresetAs (typedName, replaceConfirmed);
    if (result.status == PresetManager::FileResult::Status::nameTaken)
    {
        dialog.askToReplace (result.reason + " Replace it?", "REPLACE");
        return;
    }
    // The empty title makes showOutcome put a failure under the name field, which keeps the typed
    // text for another try.
    showOutcome ({}, result);
}

void PresetCommands::showRenameDialog()
{
    const auto current = presets.getCurrentPresetName();
    dialog.askForName ("Rename preset", current);
    // The old name is captured by value, so the rename applies to the preset the dialog was opened
    // for. The flag is ignored because renaming never asks to replace: a taken name is shown like
    // any other failure.
    dialog.onConfirm = [this, current] (const juce::String& typedName, bool) { finishRename (current, typedName); };
}

void PresetCommands::finishRename (const juce::String& oldName, const juce::String& typedName)
{
    showOutcome ({}, presets.renamePreset (oldName, typedName));
}

void PresetCommands::confirmDeletePreset()
{
    const auto current = presets.getCurrentPresetName();
    dialog.askToConfirm ("Delete preset", "Delete \"" + current + "\"? Its file is removed from the preset folder.",
                         "DELETE");
    // PresetDialog::confirm() calls a copy of this callback, so the captured name stays valid
    // while showOutcome closes or reopens the dialog and thereby clears onConfirm.
    dialog.onConfirm = [this, current] (const juce::String&, bool)
    { showOutcome ("Delete preset", presets.deletePreset (current)); };
}

void PresetCommands::confirmRestoreFactoryPreset()
{
    const auto current = presets.getCurrentPresetName();
    dialog.askToConfirm ("Restore factory preset",
                         "Remove your saved version of \"" + PresetManager::getDisplayName (current) +
                             "\" and load the built-in values?",
                         "RESTORE");
    dialog.onConfirm = [this, current] (const juce::String&, bool)
    { showOutcome ("Restore factory preset", presets.restoreFactoryPreset (current)); };
}

// An empty title means that a name dialog is open and can show the reason itself. With a title,
// the question is replaced by a message whose OK just closes it, as no callback is set.
void PresetCommands::showOutcome (const juce::String& title, const PresetManager::FileResult& result)
{
    if (result.wasDone())
        dialog.close();
    else if (title.isEmpty())
        dialog.showRefusal (result.reason);
    else
        dialog.showMessage (title, result.reason);
    host.repaint();
}

void PresetCommands::showPresetFolder()
{
    const auto folder = PresetManager::getUserPresetDirectory();
    // Creates the folder if it does not exist yet, so that there is something to open before the
    // first save.
    folder.createDirectory();

    // If the callback runs after this object is gone, the weak reference yields null and nothing
    // is shown.
    juce::WeakReference<PresetCommands> safeThis (this);
    folderOpener.open (folder,
                       [safeThis, folder]
                       {
                           if (auto* commands = safeThis.get())
                               commands->dialog.showMessage (
                                   "Preset folder",
                                   "No file manager opened it. The presets are in:", folder.getFullPathName());
                       });
}
