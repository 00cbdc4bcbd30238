/*
 * Exercises the preset commands from menu result to files on disk, without opening a real popup. A
 * command ID goes into PresetBar::handleMenuResult, which opens the dialog; the tests then type,
 * press keys or click, and compare the dialog, the preset files, the current name and the bar's
 * label. Text changes, Return, Escape and triggered clicks reach their listeners as posted
 * messages, so dispatchPendingMessages() has to run before the result can be checked. The fixture
 * supplies the editor, the processor and the preset folder that the steps of a test share, so
 * later steps build on the files and current name left by earlier ones.
 */
#include "EditorFixture.h"
#include "processor/ParameterIds.h"

#include <cstdlib>
#include <map>
#include <thread>

namespace
{
using Editor = LowkraftAudioProcessorEditor;

/** The preset commands of the "..." menu and the dialog they open, driven as a user drives them:
    menu results, typing, Return, Escape and the dialog's buttons. */
class PresetCommandTest : public EditorFixture
{
protected:
    // Looked up through the editor at each call, so it follows a replaced editor. It must not be
    // called while editor is null, as it is between the reset and the re-creation in the
    // last-but-one test.
    PresetDialog& dialog() { return editor->getPresetCommands().getDialog(); }

    // Skips the menu itself, so a command that the menu would show disabled can still be run. The
    // names are listed afresh here, because preset IDs are positions in that list.
    void choose (int commandId)
    {
        PresetBar::handleMenuResult (&editor->getPresetBar(), presets().getPresetNames(), commandId);
    }

    /** Replaces the field's text as typing does, and lets the field report the change. */
    void typeName (const juce::String& text)
    {
        // With everything selected the insertion replaces the offered name; otherwise the text
        // would be added to it at the caret.
        dialog().getField().selectAll();
        dialog().getField().insertTextAtCaret (text);
        dispatchPendingMessages();
    }

    // The field only posts a message for Return, so the dialog reacts during the dispatch and not
    // within keyPressed.
    void pressReturnInField()
    {
        dialog().getField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        dispatchPendingMessages();
    }

    // For keys that go to the dialog itself, as when it only asks a question and its field is
    // hidden.
    void pressKeyOnDialog (int keyCode)
    {
        dialog().keyPressed (juce::KeyPress (keyCode));
        dispatchPendingMessages();
    }

    juce::File presetFile (const juce::String& name) const { return PresetManager::getPresetFile (name); }
    juce::File presetFolder() const { return PresetManager::getUserPresetDirectory(); }

    // Writes the file directly instead of through the preset manager, so the current preset stays
    // as it is. A factory name gets a user file standing over the built-in preset. A failed ASSERT
    // in here ends this helper only, not the calling test.
    void writePresetFileFor (const juce::String& name) const
    {
        // Names such as "Live/Club" lie in a subfolder, and writing the text does not create
        // missing folders.
        presetFile (name).getParentDirectory().createDirectory();
        ASSERT_TRUE (presetFile (name).replaceWithText ("<Lowkraft/>"));
    }

    // Holds copies of the values, so a list of these outlives the menu it was read from; menuFor
    // depends on that, since its menu is local.
    struct MenuItem
    {
        int id;
        juce::String text;
        bool enabled, separator;
    };

    // Walks the top level in display order. Separators count as entries too, which the index
    // arithmetic in the tests relies on.
    static std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isEnabled, item.isSeparator });
        }
        return items;
    }

    // Builds the preset list and the commands only. The tracking items that PresetBar::createMenu
    // also has are not in it, so its count differs from that of the whole menu.
    std::vector<MenuItem> menuFor (const juce::String& currentName)
    {
        auto menu = PresetBar::createPresetMenu (presets().getPresetNames(), currentName);
        PresetCommands::addToMenu (menu, currentName);
        return itemsOf (menu);
    }
};

/** Sets an environment variable while it lives. */
class ScopedEnvironment
{
public:
    // Keeps the pointer to the variable's name, not a copy, so the name must outlive the object;
    // the string literals used here do. Two objects for the same variable must end in reverse
    // order of creation to bring back the first value.
    ScopedEnvironment (const char* variableName, const juce::String& value)
        : name (variableName)
    {
        // The old value is copied before setenv runs, because the text getenv points to may change
        // or vanish with that call.
        if (const char* old = std::getenv (name))
            previous = old;
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        // A variable that was not set before is removed again, which is not the same as setting it
        // to an empty text.
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    // Empty if the variable did not exist; a variable that existed with an empty value holds an
    // empty string.
    std::optional<std::string> previous;
};
} // namespace

// Covers the four kinds of current name: a plain factory preset, a user preset, a factory preset
// with a user file over it, and a name with no file. Only the user preset can be renamed or
// deleted, and only the overridden factory preset can be restored.
TEST_F (PresetCommandTest, CommandsFollowTheListAfterASeparatorEnabledWhereTheyApply)
{
    presets().savePresetAs ("Live/Club", false);
    writePresetFileFor ("Factory/02 Bass Glue");
    // Counted after both files are in place, so that it agrees with the list menuFor reads for
    // each case.
    const int numNames = presets().getPresetNames().size();

    const struct
    {
        const char* current;
        bool renameAndDelete, restore;
    } cases[] = {
        { "Factory/01 Deep Foundation", false, false },
        { "Live/Club", true, false },
        { "Factory/02 Bass Glue", false, true },
        { "Live/Gone", false, false },
    };
    for (const auto& [current, renameAndDelete, restore] : cases)
    {
        const auto items = menuFor (current);
        // Six more than the names: one separator and five commands. A wrong count ends the test
        // here, before the fixed indexes below could run past the end.
        ASSERT_EQ ((int) items.size(), numNames + 6) << current;

        // The list exactly as before: IDs 1..N.
        for (int i = 0; i < numNames; ++i)
            EXPECT_EQ (items[(size_t) i].id, i + 1);
        EXPECT_TRUE (items[(size_t) numNames].separator);

        const struct
        {
            int id;
            const char* text;
            bool enabled;
        } expected[] = {
            { PresetCommands::saveAsCommand, "Save as\xe2\x80\xa6", true },
            { PresetCommands::renameCommand, "Rename\xe2\x80\xa6", renameAndDelete },
            { PresetCommands::deleteCommand, "Delete", renameAndDelete },
            { PresetCommands::restoreFactoryCommand, "Restore factory preset", restore },
            { PresetCommands::showFolderCommand, "Show preset folder", true },
        };
        for (size_t i = 0; i < std::size (expected); ++i)
        {
            // With N names the presets take indexes 0 to N-1 and the separator N, so the first
            // command is at N + 1.
            const auto& item = items[(size_t) numNames + 1 + i];
            EXPECT_EQ (item.id, expected[i].id);
            // The ellipsis is written as UTF-8 bytes, so the text must be read explicitly as
            // UTF-8; the plain const char* constructor of juce::String is meant for ASCII.
            EXPECT_EQ (item.text, juce::String (juce::CharPointer_UTF8 (expected[i].text)));
            EXPECT_EQ (item.enabled, expected[i].enabled) << current << ": " << item.text;
        }
    }

    // Far from any preset number, and clear of the menu's later sections.
    EXPECT_GT ((int) PresetCommands::saveAsCommand, 1000000);
    EXPECT_LT ((int) PresetCommands::lastPresetCommand, 1000100);
}

TEST_F (PresetCommandTest, SaveAsTypesANewNameAndMakesItCurrent)
{
    setParameter (ParameterIds::sub, 0.8f);
    choose (PresetCommands::saveAsCommand);

    ASSERT_TRUE (dialog().isVisible());
    EXPECT_EQ (dialog().getBounds(), editor->getLocalBounds());
    EXPECT_EQ (dialog().getTitle(), "Save preset as");
    // A factory name is offered as its title: "Factory/..." names are not for user files.
    EXPECT_EQ (dialog().getField().getText(), "Deep Foundation");
    // "Deep Foundation" has 15 characters, so the whole name is selected and a user's first
    // keystroke replaces it. It is checked before typeName, which makes its own selection.
    EXPECT_EQ (dialog().getField().getHighlightedRegion(), juce::Range<int> (0, 15));

    typeName ("Live/Club");
    pressReturnInField();

    EXPECT_FALSE (dialog().isVisible());
    EXPECT_TRUE (presetFile ("Live/Club").existsAsFile());
    EXPECT_EQ (presets().getCurrentPresetName(), "Live/Club");
    // Four factory presets come first in the list, so the first user preset is number 05. The
    // label keeps a user preset's folder, while a factory preset shows its title alone.
    EXPECT_EQ (editor->getPresetBar().getLabelText(), "05  LIVE/CLUB");

    // From a user preset the field holds its full name.
    choose (PresetCommands::saveAsCommand);
    EXPECT_EQ (dialog().getField().getText(), "Live/Club");
    dialog().cancel();
}

TEST_F (PresetCommandTest, SaveAsShowsWhyANameIsRefusedAndTypingClearsIt)
{
    choose (PresetCommands::saveAsCommand);
    // One name for each kind of refusal: only spaces, the reserved factory folder, a path leading
    // out of the preset folder, and 240 characters, which is too long.
    for (const juce::String& name : { juce::String ("   "), juce::String ("Factory/02 Mine"),
                                      juce::String ("../Escape"), juce::String::repeatedString ("x", 240) })
    {
        typeName (name);
        // triggerClick posts the click, so nothing has happened until the messages are dispatched.
        dialog().getConfirmButton().triggerClick();
        dispatchPendingMessages();

        EXPECT_TRUE (dialog().isVisible()) << name;
        // The expected text comes from the same check for the same name, so the wording can change
        // without touching this test.
        EXPECT_EQ (dialog().getMessage(), PresetNames::check (name).refusal) << name;
    }
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/01 Deep Foundation");
    // Searches for folders as well as files at any depth, so even an empty folder left behind by a
    // refused name would be noticed.
    EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

    // The refusal of the 240-character name is still showing at this point, and an acceptable name
    // must remove it without a confirmation.
    typeName ("Fine");
    EXPECT_TRUE (dialog().getMessage().isEmpty());

    // Escape leaves without saving.
    dialog().getField().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    dispatchPendingMessages();
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_FALSE (presetFile ("Fine").exists());
}

TEST_F (PresetCommandTest, SaveAsAsksBeforeReplacingAndTypingTakesTheQuestionBack)
{
    presets().savePresetAs ("Live/Club", false);
    const auto oldText = presetFile ("Live/Club").loadFileAsString();
    presets().loadDefaultPreset();
    // Makes the current values differ from those in the file. Otherwise replacing it could write
    // the same text, and the comparison with oldText at the end would prove nothing.
    setParameter (ParameterIds::bite, 0.95f);

    choose (PresetCommands::saveAsCommand);
    typeName ("Live/Club");
    pressReturnInField();
    ASSERT_TRUE (dialog().isAskingToReplace());
    EXPECT_EQ (dialog().getConfirmButton().getButtonText(), "REPLACE");
    EXPECT_TRUE (dialog().getMessage().contains ("Live/Club"));
    // The first Return only asks; the file must be untouched until the second.
    EXPECT_EQ (presetFile ("Live/Club").loadFileAsString(), oldText);

    // Another name withdraws the question.
    typeName ("Live/Club2");
    // The consent belongs to the name it was asked for. If the question stayed open, the next
    // Return could replace a file the user was never asked about.
    EXPECT_FALSE (dialog().isAskingToReplace());
    EXPECT_EQ (dialog().getConfirmButton().getButtonText(), "OK");

    typeName ("Live/Club");
    pressReturnInField();
    // Going back to the taken name has to ask again; only the Return after this one replaces the
    // file.
    ASSERT_TRUE (dialog().isAskingToReplace());
    pressReturnInField();

    EXPECT_FALSE (dialog().isVisible());
    EXPECT_NE (presetFile ("Live/Club").loadFileAsString(), oldText);
    EXPECT_FALSE (presetFile ("Live/Club2").exists());
    EXPECT_EQ (presets().getCurrentPresetName(), "Live/Club");
    EXPECT_FALSE (presets().isModified());
}

TEST_F (PresetCommandTest, RenameMovesTheCurrentPresetAndRefusesATakenName)
{
    presets().savePresetAs ("Live/Disco", false);
    // Saving makes a preset current, so the order matters: "Live/Club" is saved last and is
    // therefore the one being renamed.
    presets().savePresetAs ("Live/Club", false);

    choose (PresetCommands::renameCommand);
    EXPECT_EQ (dialog().getTitle(), "Rename preset");
    EXPECT_EQ (dialog().getField().getText(), "Live/Club");

    typeName ("Live/Disco");
    pressReturnInField();
    EXPECT_TRUE (dialog().isVisible());
    // Unlike Save as, renaming to a taken name is refused outright and never offers to replace the
    // other preset.
    EXPECT_FALSE (dialog().isAskingToReplace());
    EXPECT_TRUE (dialog().getMessage().contains ("exists")) << dialog().getMessage();
    EXPECT_TRUE (presetFile ("Live/Club").existsAsFile());

    // The folder "Archive" does not exist yet, so this rename has to create it as well as move the
    // file.
    typeName ("Archive/Club");
    pressReturnInField();
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_FALSE (presetFile ("Live/Club").exists());
    EXPECT_TRUE (presetFile ("Archive/Club").existsAsFile());
    EXPECT_EQ (presets().getCurrentPresetName(), "Archive/Club");
}

TEST_F (PresetCommandTest, DeleteAsksFirstAndKeepsTheName)
{
    presets().savePresetAs ("Live/Club", false);

    choose (PresetCommands::deleteCommand);
    ASSERT_TRUE (dialog().isVisible());
    EXPECT_TRUE (dialog().getMessage().contains ("Live/Club"));
    EXPECT_EQ (dialog().getConfirmButton().getButtonText(), "DELETE");
    EXPECT_FALSE (dialog().getField().isVisible());

    pressKeyOnDialog (juce::KeyPress::escapeKey);
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_TRUE (presetFile ("Live/Club").existsAsFile());

    // The number and the missing star show that after Escape the preset is still listed and
    // unmodified.
    EXPECT_EQ (editor->getPresetBar().getLabelText(), "05  LIVE/CLUB");
    choose (PresetCommands::deleteCommand);
    pressKeyOnDialog (juce::KeyPress::returnKey);
    EXPECT_FALSE (dialog().isVisible());
    EXPECT_FALSE (presetFile ("Live/Club").exists());
    EXPECT_EQ (presets().getCurrentPresetName(), "Live/Club");
    // Its values are stored nowhere now, and no other preset's number stands before the name.
    EXPECT_EQ (editor->getPresetBar().getLabelText(), "LIVE/CLUB *");

    // The file is gone by the time the command runs: the reason is shown, nothing else happens.
    choose (PresetCommands::deleteCommand);
    // The menu would show Delete disabled for a name without a file, but choose() runs it anyway.
    // This click attempts the deletion; the dialog then stays as a notice whose one button,
    // clicked next, closes it.
    dialog().getConfirmButton().triggerClick();
    dispatchPendingMessages();
    ASSERT_TRUE (dialog().isVisible());
    EXPECT_TRUE (dialog().getMessage().contains ("no longer exists")) << dialog().getMessage();
    EXPECT_FALSE (dialog().getCancelButton().isVisible());
    dialog().getConfirmButton().triggerClick();
    dispatchPendingMessages();
    EXPECT_FALSE (dialog().isVisible());
}

TEST_F (PresetCommandTest, RestoreFactoryPresetAsksThenLoadsTheBuiltInValues)
{
    presets().loadFactoryPreset ("Factory/03 Small Speaker");
    setParameter (ParameterIds::output, 6.0f);
    // Saving while a factory preset is current writes a user file under its name. That file is
    // what makes the preset restorable, and restoring removes it again.
    presets().saveCurrentPreset();

    choose (PresetCommands::restoreFactoryCommand);
    EXPECT_TRUE (dialog().getMessage().contains ("Small Speaker"));
    EXPECT_EQ (dialog().getConfirmButton().getButtonText(), "RESTORE");
    dialog().getConfirmButton().triggerClick();
    dispatchPendingMessages();

    EXPECT_FALSE (dialog().isVisible());
    EXPECT_FALSE (presetFile ("Factory/03 Small Speaker").exists());
    // The saved file held 6.0, so reading -2.5 shows that the built-in value was loaded and not
    // merely the file deleted.
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::output), -2.5f);
    EXPECT_EQ (editor->getPresetBar().getLabelText(), "03  SMALL SPEAKER");
}

TEST_F (PresetCommandTest, ShowPresetFolderRunsTheDesktopHandlerOrShowsThePath)
{
    const auto tools = userFolder->home.getChildFile ("tools");
    tools.createDirectory();
    const auto folderPath = PresetManager::getUserPresetDirectory().getFullPathName();

    // Polls for up to 500 rounds of 10 ms, about five seconds, and returns as soon as the
    // condition holds. Messages are dispatched in each round because the opener's outcome reaches
    // the dialog through them.
    auto waitFor = [] (auto condition)
    {
        for (int i = 0; i < 500 && !condition(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            dispatchPendingMessages();
        }
        return condition();
    };

    // A handler that works: it is given the folder, and no dialog appears.
    {
        const auto opened = userFolder->home.getChildFile ("opened");
        const auto handler = tools.getChildFile ("xdg-open");
        // The script writes its first argument without a line end, so the file can be compared
        // with the path exactly. It needs no program from PATH, which holds only this folder. The
        // explicit "\n" matters: JUCE writes "\r\n" by default, and the carriage return would
        // become part of the interpreter's name.
        handler.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.getFullPathName() + "'\n", false, false,
                                 "\n");
        handler.setExecutePermission (true);
        // PATH is replaced, not extended, so the desktop's own handler cannot be found. The
        // enclosing block puts the old value back before the second half begins.
        ScopedEnvironment path ("PATH", tools.getFullPathName());

        choose (PresetCommands::showFolderCommand);
        ASSERT_TRUE (waitFor ([&] { return opened.existsAsFile(); }));
        EXPECT_EQ (opened.loadFileAsString(), folderPath);
        // The absence of a dialog cannot be polled for, so a fixed pause gives a wrongly reported
        // failure time to arrive.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        dispatchPendingMessages();
        EXPECT_FALSE (dialog().isVisible());
    }

    // No handler at all: the dialog shows the path, ready to be copied.
    {
        tools.getChildFile ("xdg-open").deleteFile();
        ScopedEnvironment path ("PATH", tools.getFullPathName());

        choose (PresetCommands::showFolderCommand);
        ASSERT_TRUE (waitFor ([&] { return dialog().isVisible(); }));
        EXPECT_EQ (dialog().getField().getText(), folderPath);
        EXPECT_TRUE (dialog().getField().isReadOnly());
        EXPECT_FALSE (dialog().getCancelButton().isVisible());
    }
}

TEST_F (PresetCommandTest, SaveReportsAFailedWriteInTheDialog)
{
    // The folder "Blocked" is a regular file, so nothing can be made inside it, not even by root.
    ASSERT_TRUE (presetFolder().getChildFile ("Blocked").replaceWithText ("in the way"));
    presets().setCurrentPresetName ("Blocked/Name");
    setParameter (ParameterIds::bite, 0.9f);

    // Calling onClick directly runs the handler at once, so no dispatch is needed before looking
    // at the dialog.
    button ("SAVE").onClick();
    ASSERT_TRUE (dialog().isVisible());
    EXPECT_EQ (dialog().getTitle(), "Save preset");
    // Saving again fails for the same reason and changes nothing, which makes its result usable as
    // the expected text.
    EXPECT_EQ (dialog().getMessage(), presets().savePresetAs ("Blocked/Name", true).reason);
    EXPECT_TRUE (dialog().getMessage().contains ("Blocked/Name")) << dialog().getMessage();
    EXPECT_EQ (editor->getPresetBar().getLabelText(), "BLOCKED/NAME *");
}

TEST_F (PresetCommandTest, SaveOfANameNoFileMayHaveOffersSaveAsWithTheNameTidied)
{
    // Names from an old project or a hand-made file: they load, but SAVE writes nothing under them.
    const std::pair<juce::String, juce::String> cases[] = {
        { "Club.", "Club" }, { "con", "_con" }, { "a:b", "a-b" }, { "Live//Club", "Live/Club" },
    };
    for (const auto& [restored, tidied] : cases)
    {
        // Sets the name as it stands, without tidying it, which is how a name that no file may
        // have becomes current.
        presets().setCurrentPresetName (restored);
        button ("SAVE").onClick();
        ASSERT_TRUE (dialog().isVisible()) << restored;
        EXPECT_EQ (dialog().getTitle(), "Save preset as");
        EXPECT_EQ (dialog().getField().getText(), tidied);
        EXPECT_EQ (dialog().getMessage(), PresetNames::check (restored).refusal);
        // Checked before confirming: SAVE itself must not have written anything, not even a folder
        // such as "Live" for "Live//Club".
        EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << restored;

        pressReturnInField();
        EXPECT_FALSE (dialog().isVisible()) << restored;
        EXPECT_TRUE (presetFile (tidied).existsAsFile()) << tidied;
        EXPECT_EQ (presets().getCurrentPresetName(), tidied);
        // The next case again expects an empty folder, so the file just saved and any subfolder
        // made for it have to go.
        presetFolder().deleteRecursively();
        presetFolder().createDirectory();
    }
}

TEST_F (PresetCommandTest, EveryItemOfTheWholeMenuHasItsOwnIdAndDoes)
{
    presets().savePresetAs ("Live/Club", false);
    // One list serves both the menu and the dispatching below, so an ID keeps meaning the same
    // name throughout.
    const auto names = presets().getPresetNames();
    const auto menu = editor->getPresetBar().createMenu (names);

    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (const auto& item = it.getItem(); !item.isSeparator && !item.isSectionHeader)
            ids.push_back (item.itemID);
    // Besides the names there are the five preset commands and the two tracking choices.
    ASSERT_EQ (ids.size(), (size_t) names.size() + 5 + 2);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_GT (ids[i], 0);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (ids[i], ids[j]) << "two items share an ID";
    }

    // Each dispatches to what it says: a preset loads, a command opens its dialog, a tracker is set.
    const std::map<int, juce::String> dialogTitles = {
        { PresetCommands::saveAsCommand, "Save preset as" },
        { PresetCommands::renameCommand, "Rename preset" },
        { PresetCommands::deleteCommand, "Delete preset" },
        { PresetCommands::restoreFactoryCommand, "Restore factory preset" },
        { PresetCommands::showFolderCommand, "Preset folder" }, // no handler on this PATH
    };
    const ScopedEnvironment path ("PATH", userFolder->home.getFullPathName());
    for (const auto id : ids)
    {
        presets().loadPreset ("Live/Club");
        // Starts from the opposite of what a tracking item chooses, so an item that did nothing
        // would be caught.
        processor->setPitchTracking (id == PresetBar::classicTrackingItemId ? PitchTracking::precise : PitchTracking::classic);
        // A dialog left open by the previous command would otherwise make the visibility check
        // pass for the next one.
        dialog().close();
        PresetBar::handleMenuResult (&editor->getPresetBar(), names, id);
        // The folder opener reports a missing handler once the handler's process has ended.
        for (int k = 0; id == PresetCommands::showFolderCommand && k < 300 && !dialog().isVisible(); ++k)
        {
            // Waits at most 300 times 10 ms, about three seconds, and only for the folder command;
            // the other items skip the loop.
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            dispatchPendingMessages();
        }

        // IDs start at 1 and the list at 0, so item 1 stands for names[0].
        if (id <= names.size())
            EXPECT_EQ (presets().getCurrentPresetName(), names[id - 1]) << id;
        else if (const auto title = dialogTitles.find (id); title != dialogTitles.end())
        {
            EXPECT_TRUE (dialog().isVisible()) << id;
            EXPECT_EQ (dialog().getTitle(), title->second) << id;
        }
        else if (id == PresetBar::classicTrackingItemId)
            EXPECT_EQ (processor->getPitchTracking(), PitchTracking::classic);
        else if (id == PresetBar::preciseTrackingItemId)
            EXPECT_EQ (processor->getPitchTracking(), PitchTracking::precise);
        else
            ADD_FAILURE() << "item " << id << " does nothing known";
    }
}

TEST_F (PresetCommandTest, ResultsArrivingAfterTheEditorClosedDoNothing)
{
    // A menu result for a command.
    {
        // Destroying the editor destroys the bar, which turns this reference null; the handler
        // then has to ignore the result.
        juce::WeakReference<PresetBar> closed (&editor->getPresetBar());
        editor.reset();
        for (int command = PresetCommands::saveAsCommand; command <= PresetCommands::lastPresetCommand; ++command)
            PresetBar::handleMenuResult (closed, presets().getPresetNames(), command);
    }

    // Return pressed in the Save as dialog, delivered only after the window has closed.
    editor = std::make_unique<Editor> (*processor);
    choose (PresetCommands::saveAsCommand);
    typeName ("Late");
    // The key is sent directly instead of through pressReturnInField, whose dispatch would deliver
    // the message while the editor still exists.
    dialog().getField().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor.reset();
    dispatchPendingMessages();

    EXPECT_FALSE (presetFile ("Late").exists());
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/01 Deep Foundation");
    EXPECT_TRUE (presetFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

TEST_F (PresetCommandTest, TheDialogCoversTheEditorAndScalesWithIt)
{
    choose (PresetCommands::saveAsCommand);
    for (const auto& [width, height] : { std::pair{ 1280, 720 }, std::pair{ 1920, 1080 }, std::pair{ 960, 540 } })
    {
        editor->setSize (width, height);
        // The layout is measured against a width of 1280: at 960 the scale is 0.75 and the panel
        // 375 pixels wide, at 1920 it is 1.5 and 750.
        const float s = (float) width / 1280.0f;
        // Since the dialog starts at the editor's origin and has its size, the panel's coordinates
        // can be compared with the editor's directly below.
        EXPECT_EQ (dialog().getBounds(), editor->getLocalBounds());
        EXPECT_EQ (dialog().getPanelBounds().getWidth(), juce::roundToInt (500.0f * s));
        const auto offCentre = dialog().getPanelBounds().getCentre() - editor->getLocalBounds().getCentre();
        // Rounding to whole pixels may move the centre slightly, so up to two pixels are allowed
        // over both axes together.
        EXPECT_LE (std::abs (offCentre.x) + std::abs (offCentre.y), 2) << width;
        EXPECT_TRUE (dialog().getPanelBounds().contains (dialog().getField().getBounds()));
        EXPECT_TRUE (dialog().getPanelBounds().contains (dialog().getConfirmButton().getBounds()));
        EXPECT_TRUE (dialog().getPanelBounds().contains (dialog().getCancelButton().getBounds()));
    }

    // Painted on top of everything: the veil darkens the knobs below it.
    editor->setSize (1280, 720);
    // Both pictures are taken at the same size, so the one pixel at the knob's centre can be
    // compared with and without the dialog.
    const auto covered = paintEditor();
    dialog().cancel();
    const auto uncovered = paintEditor();
    const auto knobCentre = knob ("DEPTH").getBounds().getCentre();
    EXPECT_LT (covered.getPixelAt (knobCentre.x, knobCentre.y).getBrightness(),
               uncovered.getPixelAt (knobCentre.x, knobCentre.y).getBrightness());
}
