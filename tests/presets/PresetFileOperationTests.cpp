/*
 * Runs the preset manager's save, rename, delete and restore against real files and compares what
 * is on disk, in the parameters and in the manager before and after. A test usually prepares
 * files, brings the manager into a state worth losing (a current name, an unsaved change), takes a
 * picture and then runs the operation. Failures are real ones: scoped guards lock a folder or cap
 * the size of written files, and their destructors undo it, so where a guard's block ends decides
 * what runs under it. Successful operations are mostly proved by loading something else first and
 * then reading the preset back.
 */
#include "PresetTestSupport.h"

#include "presets/FactoryPresets.h"

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using Status = PresetManager::FileResult::Status;

/** Save as, rename, delete and restore on a processor in its own user folder. Every refusal and
    failure is checked against a picture of everything it could have changed. */
class PresetFileOperationTest : public PresetFixture
{
protected:
    /** Every file and folder below the user folder, with each file's text. */
    std::map<juce::String, juce::String> folderContents() const
    {
        // Keyed by relative path, so two listings compare equal whatever order the directory
        // iterator returns. Folders get an entry of their own, which makes an empty folder left
        // behind count as a change, and hidden files are listed too.
        std::map<juce::String, juce::String> contents;
        for (const auto& entry :
             juce::RangedDirectoryIterator (presetFolder, true, "*", juce::File::findFilesAndDirectories))
            contents[entry.getFile().getRelativePathFrom (presetFolder)] =
                entry.isDirectory() ? juce::String ("<folder>") : entry.getFile().loadFileAsString();
        return contents;
    }

    // What a refused or failed operation must leave alone: the disk, the live parameter values,
    // and the manager's current name and modified mark.
    struct Picture
    {
        std::map<juce::String, juce::String> files;
        std::map<juce::String, float> values;
        juce::String currentName;
        bool modified;

        // Values are compared exactly, without a tolerance, because an operation that changes
        // nothing has no reason to write a parameter at all.
        bool operator== (const Picture& other) const
        {
            return files == other.files && values == other.values && currentName == other.currentName &&
                   modified == other.modified;
        }
    };

    Picture picture() const
    {
        // Filled by position, so the order here has to follow the order in which Picture declares
        // its members.
        return { folderContents(), allValues(), presets.getCurrentPresetName(), presets.isModified() };
    }

    /** Expects a result other than done, with a reason, and no change at all. */
    void expectNothingChanged (const PresetManager::FileResult& result, Status expected, const Picture& before,
                               const juce::String& what) const
    {
        // Cast to int so that a mismatch prints as two readable numbers; the reason is added to
        // show which failure was met.
        EXPECT_EQ ((int) result.status, (int) expected) << what << ": " << result.reason;
        EXPECT_TRUE (result.reason.isNotEmpty()) << what;
        // A reason has to be a single line of text, whatever went wrong.
        EXPECT_FALSE (result.reason.containsChar ('\n')) << what;
        // The second picture is taken here, after the operation has returned. A mismatch reports
        // the description but not which member differs, so compare the members one by one when
        // looking for the cause.
        EXPECT_TRUE (picture() == before) << what;
    }

    bool listed (const juce::String& name) const { return presets.getPresetNames().contains (name); }
};

/** Makes a folder immutable while it lives: nothing inside can be added, removed or renamed, not
    even by root. Needs a file system with the attribute and the right to set it. */
class ImmutableFolder
{
public:
    explicit ImmutableFolder (const juce::File& folderToLock)
        : folder (folderToLock)
    {
        // Locking can fail without an exception, on a file system without the attribute or without
        // the privilege. Tests must ask isLocked() before they expect an operation to fail.
        locked = setFlag (true);
    }
    // The flag is stored in the file system and outlasts the process, so a folder left locked
    // could not be emptied or removed afterwards. It is cleared only if this object managed to set
    // it.
    ~ImmutableFolder()
    {
        if (locked)
            setFlag (false);
    }
    bool isLocked() const { return locked; }

private:
    bool setFlag (bool on) const
    {
        // Read access is enough for the flag calls, and O_DIRECTORY makes the open fail if the
        // path is not a folder.
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The flags are read first and written back with one bit changed, so other attributes of
        // the folder survive. If reading fails nothing is written, since flags would still be 0
        // and would wipe them.
        bool done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close (fd);
        return done;
    }

    const juce::File folder;
    bool locked = false;
};

/** Takes the write permission of a folder away while it lives: nothing inside can be added,
    removed or renamed by a user without root's privileges. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& folderToLock)
        : folder (folderToLock)
    {
        // The second argument keeps the change to the folder itself; the files in it keep their
        // own permissions.
        locked = folder.setReadOnly (true, false);
        // Root writes into read-only folders: then the lock holds nothing back.
        const auto probe = folder.getChildFile ("probe");
        // The probe is deleted at once because a picture taken before the lock would otherwise
        // differ by this file.
        if (locked && probe.create().wasOk())
        {
            probe.deleteFile();
            locked = false;
        }
    }
    // Unconditional, unlike ImmutableFolder: when the probe got through, locked is false but the
    // folder's permission has been taken away all the same.
    ~ReadOnlyFolder() { folder.setReadOnly (false, false); }
    bool isLocked() const { return locked; }

private:
    const juce::File folder;
    bool locked = false;
};

/** Writes past `limitBytes` (64 unless given) fail with EFBIG while it lives, for root too. */
class TinyFileSizeLimit
{
public:
    // The limit holds for the whole process and for every file it writes to, so keep the object in
    // a block around the one operation under test.
    explicit TinyFileSizeLimit (rlim_t limitBytes = 64)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // Crossing the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write returns an error that the code under test can handle.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tiny = previous;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the
        // destructor raise the soft one again without privileges.
        tiny.rlim_cur = limitBytes;
        setrlimit (RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileSizeLimit()
    {
        // The limit goes back before the handler, so no write can meet the small limit while the
        // signal would end the process.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

//==============================================================================
TEST_F (PresetFileOperationTest, NameRulesRefuseWhatNoUserFileCanBe)
{
    // Each row pairs a name with the rule it breaks; the second text is only printed on failure.
    // Backslashes count as folder separators, so the row with "..\\.." climbs out just as its twin
    // with slashes does.
    const std::pair<juce::String, const char*> refused[] = {
        { "", "blank" },
        { " \t ", "blank" },
        { "Factory/05 Mine", "factory" },
        { "Factory/02 Bass Glue", "factory" },
        { "factory/02 Bass Glue", "factory, other case" },
        { "../Escape", "climbs out" },
        { "Live/../../Escape", "climbs out" },
        { "/etc/x", "absolute" },
        { "C:/x", "drive" },
        { "Live//Club", "empty folder name" },
        { "Live/", "empty preset name" },
        { "Live\\..\\..\\Escape", "climbs out between backslashes" },
        { "Live\\\\Club", "empty folder name between backslashes" },
        { "Mix: loud", "colon" },
        { "What?", "question mark" },
        { "a\tb", "control character" },
        { "Club.", "trailing dot" },
        { "Live /Club", "folder ending in a space" },
        { "./Club", "dot folder" },
        { "con", "device name" },
        { "Live/NUL.take 2", "device name with an extension" },
        { ".git/Club", "hidden folder, which the list skips" },
    };
    for (const auto& [name, why] : refused)
    {
        const auto check = PresetNames::check (name);
        EXPECT_TRUE (check.refusal.isNotEmpty()) << why << ": '" << name << "'";
        // A refused name carries an empty file, so a caller that overlooks the refusal has no path
        // to write to.
        EXPECT_EQ (check.file, juce::File()) << why;
    }

    // Near misses of the refused names, each with the form it is stored under. "Factory" without a
    // slash is a plain preset name, "Console" merely begins like a device name, and " AC\DC "
    // loses its outer spaces and becomes preset "DC" in folder "AC".
    const std::pair<juce::String, juce::String> accepted[] = {
        { "  Live/Club ", "Live/Club" },      { "Factory", "Factory" }, { "My Factory/02 Glue", "My Factory/02 Glue" },
        { "Deep/er/Still", "Deep/er/Still" }, { "Console", "Console" }, { "...x", "...x" },
        { "07 Night Run", "07 Night Run" },   { " AC\\DC ", "AC/DC" },
    };
    for (const auto& [name, trimmed] : accepted)
    {
        const auto check = PresetNames::check (name);
        EXPECT_TRUE (check.refusal.isEmpty()) << "'" << name << "': " << check.refusal;
        EXPECT_EQ (check.name, trimmed);
        // The file must be the one the manager derives from the tidied name, or a preset would be
        // checked at one path and stored at another.
        EXPECT_EQ (check.file, PresetManager::getPresetFile (trimmed));
    }
}

TEST_F (PresetFileOperationTest, NamesTooLongForAFileOrItsTemporaryFileAreRefused)
{
    // A save writes a hidden temporary file whose name is the preset file's and 14 characters
    // more; Linux keeps 255 bytes of UTF-8 per name, Windows 255 units of UTF-16.
    const auto repeated = [] (const char* utf8, int times)
    { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };
    // The rows put the border for the last part of a name at 234 bytes of UTF-8, not at a number
    // of letters: 117 x 2 and 78 x 3 are both 234 and pass, 58 x 4 = 232 passes and 59 x 4 = 236
    // does not. A folder name has no temporary file and may use all 255 bytes.
    const struct
    {
        juce::String name;
        bool usable;
        const char* what;
    } cases[] = {
        { repeated ("a", 234), true, "the longest plain name" },
        { repeated ("a", 235), false, "one letter more" },
        { repeated ("a", 240), false, "fits as a file, not as the temporary file" },
        { repeated ("\xc3\xa9", 117), true, "117 two-byte letters" },
        { repeated ("\xc3\xa9", 120), false, "120 two-byte letters: 240 bytes" },
        { repeated ("\xe9\x9f\xb3", 78), true, "78 three-byte letters" },
        { repeated ("\xe9\x9f\xb3", 79), false, "79 three-byte letters" },
        { repeated ("\xf0\x9f\x8e\xb8", 58), true, "58 four-byte characters (two UTF-16 units each)" },
        { repeated ("\xf0\x9f\x8e\xb8", 59), false, "59 four-byte characters" },
        { repeated ("f", 255) + "/Club", true, "the longest folder name" },
        { repeated ("f", 256) + "/Club", false, "a folder name one byte longer" },
        { "Live/" + repeated ("a", 234), true, "the longest name in a folder" },
        { "Live/" + repeated ("a", 235), false, "one letter more in a folder" },
    };
    for (const auto& [name, usable, what] : cases)
    {
        const auto check = PresetNames::check (name);
        EXPECT_EQ (check.isUsable(), usable) << what << ": " << check.refusal;
        // The save is tried for unusable names too, so that check() and savePresetAs() cannot
        // drift apart in what they accept.
        const auto saved = presets.savePresetAs (name, false);
        if (usable)
        {
            // Accepted means stored: saved, listed and loaded again by that name.
            EXPECT_TRUE (saved.wasDone()) << what << ": " << saved.reason;
            EXPECT_TRUE (listed (check.name)) << what;
            // Saving has already made the name current. Loading the default first means the name
            // can only come back through loadPreset().
            presets.loadDefaultPreset();
            presets.loadPreset (check.name);
            EXPECT_EQ (presets.getCurrentPresetName(), check.name) << what;
        }
        else
        {
            EXPECT_EQ ((int) saved.status, (int) Status::refused) << what << ": " << saved.reason;
            EXPECT_TRUE (check.refusal.contains ("too long")) << what << ": " << check.refusal;
            EXPECT_FALSE (check.refusal.containsChar ('\n')) << what;
        }
    }
    // The search is recursive and the pattern matches names with a leading dot, which covers
    // temporary files in the folders made above as well.
    EXPECT_TRUE (presetFolder.findChildFiles (juce::File::findFiles, true, ".*").isEmpty())
        << "a temporary file was left";

    // Tidied, a name too long is cut to one that is stored.
    for (const auto& name : { repeated ("a", 300), repeated ("\xc3\xa9", 200), repeated ("f", 300) + "/Club" })
    {
        const auto tidied = PresetNames::tidy (name);
        ASSERT_TRUE (tidied.isNotEmpty()) << name;
        // Only the part before the first slash is compared. With 300 times "f" before "/Club" the
        // folder name is cut, so the whole tidied name is no longer a beginning of the original.
        EXPECT_TRUE (name.startsWith (tidied.upToFirstOccurrenceOf ("/", false, false))) << tidied;
        // Overwriting is allowed because a name cut to the limit may be one that the table above
        // has already saved.
        EXPECT_TRUE (presets.savePresetAs (tidied, true).wasDone()) << tidied;
    }
}

TEST_F (PresetFileOperationTest, SaveAsStoresTheValuesUnderTheNewNameAndMakesItCurrent)
{
    presets.loadFactoryPreset ("Factory/03 Small Speaker");
    // The edit makes the values differ from the factory preset, so the round trip at the end
    // cannot pass by loading the factory values.
    set (ParameterIds::sub, 0.77f);
    ASSERT_TRUE (presets.isModified());

    // Neither "Live" nor "Live/Sets" is there yet, so the save has to make both folders, and the
    // outer spaces have to go before the name becomes a path.
    const auto result = presets.savePresetAs ("  Live/Sets/Club ", false);
    ASSERT_TRUE (result.wasDone()) << result.reason;
    EXPECT_TRUE (result.reason.isEmpty());

    EXPECT_TRUE (presetFolder.getChildFile ("Live/Sets/Club.xml").existsAsFile());
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Sets/Club");
    EXPECT_FALSE (presets.isModified());
    EXPECT_TRUE (listed ("Live/Sets/Club"));
    // The factory preset it started from is untouched: no override was written.
    EXPECT_FALSE (PresetManager::isShadowedFactoryPreset ("Factory/03 Small Speaker"));

    // Taken before the default preset replaces the values, so the last comparison is between what
    // was saved and what the file gives back.
    const auto saved = allValues();
    presets.loadDefaultPreset();
    presets.loadPreset ("Live/Sets/Club");
    EXPECT_EQ (allValues(), saved);
}

TEST_F (PresetFileOperationTest, SaveAsRefusesBadNamesAndChangesNothing)
{
    // Gives the manager a current name, and the next line an unsaved change, so that a refusal
    // which reset either of them would show in the picture.
    presets.savePresetAs ("Kept", false);
    set (ParameterIds::bite, 0.9f);
    const auto before = picture();

    // Overwriting is allowed here, so the refusal has to come from the name itself. One picture
    // serves all the names, because each refusal must leave the state the next one starts from.
    for (const juce::String name : { "", "   ", "Factory/02 Bass Glue", "../Escape", "a//b", "Mix: loud" })
        expectNothingChanged (presets.savePresetAs (name, true), Status::refused, before, "'" + name + "'");

    // Nothing written outside the folder either.
    EXPECT_FALSE (presetFolder.getParentDirectory().getChildFile ("Escape.xml").exists());
}

TEST_F (PresetFileOperationTest, SaveAsAsksBeforeReplacingAnExistingPreset)
{
    // The stored value is 0.2 and the later one 0.9, so the value loaded at the end tells which of
    // the two saves the file holds.
    set (ParameterIds::sub, 0.2f);
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    // Moves the current name away from "Live/Club", so an unconfirmed save that switched to that
    // name would be noticed.
    presets.loadFactoryPreset ("Factory/04 Wreck the Trawl");
    set (ParameterIds::sub, 0.9f);
    const auto before = picture();

    expectNothingChanged (presets.savePresetAs ("Live/Club", false), Status::nameTaken, before, "no overwrite");
    EXPECT_TRUE (before.files.at ("Live/Club.xml").isNotEmpty());

    ASSERT_TRUE (presets.savePresetAs ("Live/Club", true).wasDone());
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Club");
    EXPECT_FALSE (presets.isModified());
    presets.loadDefaultPreset();
    presets.loadPreset ("Live/Club");
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.9f);
}

TEST_F (PresetFileOperationTest, FailedSaveAsChangesNothingAndTakesItsFoldersAway)
{
    // A plain file without the preset extension, whose name is exactly that of the folder the save
    // will need.
    writePresetFile ("Blocked", "in the way");
    set (ParameterIds::bite, 0.8f);
    const auto before = picture();

    // A folder of the name cannot be made where a file stands.
    const auto blocked = presets.savePresetAs ("Blocked/Name", false);
    expectNothingChanged (blocked, Status::failed, before, "blocked folder");
    EXPECT_TRUE (blocked.reason.contains ("Blocked/Name")) << blocked.reason;

    // The write itself fails: the folders made for it go again.
    PresetManager::FileResult cutShort;
    {
        // The limit counts bytes in files, so the folders "Fresh" and "Fresh/Deep" can still be
        // made and only the write of the preset fails. The result is declared outside the block so
        // that the checks run with the limit lifted.
        TinyFileSizeLimit limit;
        cutShort = presets.savePresetAs ("Fresh/Deep/Name", false);
    }
    expectNothingChanged (cutShort, Status::failed, before, "write cut short");
    EXPECT_FALSE (presetFolder.getChildFile ("Fresh").exists());
}

TEST_F (PresetFileOperationTest, AWriteCutShortAtAnyByteLeavesTheOlderFileAndNoTemporaryFile)
{
    set (ParameterIds::sub, 0.7f);
    ASSERT_TRUE (presets.savePresetAs ("Kept", false).wasDone());
    const auto file = presetFolder.getChildFile ("Kept.xml");
    const auto before = file.loadFileAsString();

    // The disk fills up before the first byte, after one, in the middle and one byte before the
    // end; with room for exactly the whole file the write goes through.
    set (ParameterIds::sub, 0.1f);
    // Measured after the last change of a value, since the length of the text depends on the
    // values. The size check after the loop confirms that a save writes exactly this many bytes.
    const auto wholeBytes = (rlim_t) processor->apvts.copyState().createXml()->toString().getNumBytesAsUTF8();
    // The limit that fits comes last: until then the file keeps its older text and the preset
    // stays modified, so each failing round starts from the same state.
    for (const auto limit : { (rlim_t) 0, (rlim_t) 1, wholeBytes / 2, wholeBytes - 1, wholeBytes })
    {
        PresetManager::FileResult saved;
        {
            TinyFileSizeLimit fileSizeLimit (limit);
            saved = presets.saveCurrentPreset();
        }
        const bool fits = limit >= wholeBytes;
        EXPECT_EQ (saved.wasDone(), fits) << limit << " bytes: " << saved.reason;
        // Both sides are equal exactly when the save failed: a short limit must leave the old text
        // whole, and the full one must replace it.
        EXPECT_EQ (file.loadFileAsString() == before, !fits) << limit << " bytes";
        EXPECT_EQ (presets.isModified(), !fits) << limit << " bytes";
        // "Kept.xml" is the only file there should be; hidden files are counted too.
        EXPECT_EQ (presetFolder.findChildFiles (juce::File::findFiles, false).size(), 1)
            << limit << " bytes: a temporary file was left";
    }
    EXPECT_EQ ((rlim_t) file.getSize(), wholeBytes);
    presets.loadDefaultPreset();
    presets.loadPreset ("Kept");
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.1f);
}

//==============================================================================
TEST_F (PresetFileOperationTest, RenameMovesTheFileAndTidiesTheFoldersItLeft)
{
    set (ParameterIds::sub, 0.61f);
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    writePresetFile ("Keep/Other.xml", "<Lowkraft/>");
    ASSERT_TRUE (presets.savePresetAs ("Keep/Mine", false).wasDone());
    // Saving "Keep/Mine" made that preset current, so this makes "Live/Club" current again before
    // the rename that has to carry the current name along.
    presets.loadPreset ("Live/Club");
    // Read before the next edit. A rename has to move the stored text as it is, not save the live
    // values under the new name.
    const auto fileText = presetFolder.getChildFile ("Live/Club.xml").loadFileAsString();
    set (ParameterIds::body, 0.1f); // modified: the mark must survive the rename

    const auto result = presets.renamePreset ("Live/Club", "Archive/2024/Club ");
    ASSERT_TRUE (result.wasDone()) << result.reason;
    EXPECT_EQ (presetFolder.getChildFile ("Archive/2024/Club.xml").loadFileAsString(), fileText);
    EXPECT_FALSE (presetFolder.getChildFile ("Live").exists()); // left empty by the move
    EXPECT_EQ (presets.getCurrentPresetName(), "Archive/2024/Club");
    EXPECT_TRUE (presets.isModified());
    EXPECT_TRUE (listed ("Archive/2024/Club"));
    EXPECT_FALSE (listed ("Live/Club"));

    // A preset that is not current moves without touching the current name; its folder keeps
    // the other file.
    ASSERT_TRUE (presets.renamePreset ("Keep/Mine", "Moved").wasDone());
    EXPECT_TRUE (presetFolder.getChildFile ("Keep/Other.xml").existsAsFile());
    EXPECT_TRUE (presetFolder.getChildFile ("Moved.xml").existsAsFile());
    EXPECT_EQ (presets.getCurrentPresetName(), "Archive/2024/Club");

    // The same name again is no move at all.
    EXPECT_TRUE (presets.renamePreset ("Moved", " Moved ").wasDone());
    // The target of that rename exists, but it is the source itself, so it must neither count as a
    // taken name nor lose the file.
    EXPECT_TRUE (presetFolder.getChildFile ("Moved.xml").existsAsFile());
}

TEST_F (PresetFileOperationTest, RenameRefusalsChangeNothing)
{
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    ASSERT_TRUE (presets.savePresetAs ("Live/Disco", false).wasDone());
    presets.loadPreset ("Live/Club");
    set (ParameterIds::mix, 0.4f);
    const auto before = picture();

    // Only a usable name that belongs to another preset gives nameTaken. A missing source, a
    // factory preset as the source and a path that climbs out on either side are refused before
    // anything is moved.
    const struct
    {
        const char* oldName;
        const char* newName;
        Status status;
    } cases[] = {
        { "Live/Club", "Live/Disco", Status::nameTaken },    { "Live/Club", "", Status::refused },
        { "Live/Club", "Factory/09 Mine", Status::refused }, { "Live/Club", "../Escape", Status::refused },
        { "Live/Gone", "Live/Back", Status::refused },       { "Factory/02 Bass Glue", "Glue", Status::refused },
        { "../Escape", "Inside", Status::refused },
    };
    for (const auto& [oldName, newName, status] : cases)
        expectNothingChanged (presets.renamePreset (oldName, newName), status, before,
                              juce::String (oldName) + " -> " + newName);
}

TEST_F (PresetFileOperationTest, FailedRenameChangesNothing)
{
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    writePresetFile ("Blocked", "in the way");
    const auto before = picture();

    expectNothingChanged (presets.renamePreset ("Live/Club", "Blocked/Club"), Status::failed, before, "blocked");

    // Taking a file out of an immutable folder fails, while the target folder "New" can still be
    // made. The picture therefore also checks that "New" is removed again. The lock lasts until
    // the test body ends.
    ImmutableFolder lock (presetFolder.getChildFile ("Live"));
    if (!lock.isLocked())
        GTEST_SKIP() << "this file system does not let the test make a folder immutable";
    expectNothingChanged (presets.renamePreset ("Live/Club", "New/Club"), Status::failed, before, "locked folder");
}

//==============================================================================
TEST_F (PresetFileOperationTest, DeleteRemovesTheFileAndEmptyFoldersButKeepsTheName)
{
    set (ParameterIds::drive, 1.0f);
    ASSERT_TRUE (presets.savePresetAs ("Live/Sets/Club", false).wasDone());
    // Keeps "Live" from becoming empty, so the tidying has to stop after "Live/Sets".
    writePresetFile ("Live/Other.xml", "<Lowkraft/>");
    const auto values = allValues();

    const auto result = presets.deletePreset ("Live/Sets/Club");
    ASSERT_TRUE (result.wasDone()) << result.reason;
    EXPECT_FALSE (presetFolder.getChildFile ("Live/Sets").exists());
    EXPECT_TRUE (presetFolder.getChildFile ("Live/Other.xml").existsAsFile());
    EXPECT_FALSE (listed ("Live/Sets/Club"));
    // Deleting the current preset leaves its name and values in place, so the user can still save
    // the sound again.
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Sets/Club");
    EXPECT_TRUE (presets.isModified()); // its values are now stored nowhere
    EXPECT_EQ (allValues(), values);

    // With its last file gone "Live" is empty and goes as well; the climb has to end below the
    // user folder.
    ASSERT_TRUE (presets.deletePreset ("Live/Other").wasDone());
    EXPECT_FALSE (presetFolder.getChildFile ("Live").exists());
    EXPECT_TRUE (presetFolder.isDirectory()); // the user folder itself stays
}

TEST_F (PresetFileOperationTest, DeleteRefusalsAndFailuresChangeNothing)
{
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    presets.saveCurrentPreset(); // a user file under a factory name
    // A folder that bears a preset's file name: the path exists, but there is no preset file to
    // delete.
    presetFolder.getChildFile ("Folder.xml").createDirectory();
    const auto before = picture();

    // The override of "Factory/02 Bass Glue" is a real file, yet deleting refuses it; removing an
    // override is what restoreFactoryPreset() does.
    for (const juce::String name :
         { "Live/Gone", "Factory/02 Bass Glue", "Factory/01 Deep Foundation", "../Escape", "Folder" })
        expectNothingChanged (presets.deletePreset (name), Status::refused, before, name);

    ImmutableFolder lock (presetFolder.getChildFile ("Live"));
    if (!lock.isLocked())
        GTEST_SKIP() << "this file system does not let the test make a folder immutable";
    expectNothingChanged (presets.deletePreset ("Live/Club"), Status::failed, before, "locked folder");
}

TEST_F (PresetFileOperationTest, FileOperationsInALockedFolderFailAndChangeNothing)
{
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    presets.loadFactoryPreset ("Factory/03 Small Speaker");
    ASSERT_TRUE (presets.saveCurrentPreset().wasDone());
    presets.loadPreset ("Live/Club");
    set (ParameterIds::bite, 0.1f);
    const auto before = picture();

    // Each operation names the folder whose lock must stop it, which is the one holding the file
    // it would remove or rename.
    const struct
    {
        const char* what;
        const char* lockedFolder;
        std::function<PresetManager::FileResult (PresetManager&)> run;
    } operations[] = {
        { "delete", "Live", [] (auto& p) { return p.deletePreset ("Live/Club"); } },
        { "rename out", "Live", [] (auto& p) { return p.renamePreset ("Live/Club", "Elsewhere"); } },
        { "rename within", "Live", [] (auto& p) { return p.renamePreset ("Live/Club", "Live/Disco"); } },
        { "restore", "Factory", [] (auto& p) { return p.restoreFactoryPreset ("Factory/03 Small Speaker"); } },
    };

    // Counts the runs in which a lock really held. As root the read-only lock does not, and
    // without the needed privilege the immutable one does not, so the test is skipped only if
    // neither ever worked.
    int lockedRuns = 0;
    for (const auto& [what, lockedFolder, run] : operations)
    {
        const auto folder = presetFolder.getChildFile (lockedFolder);
        {
            // The two locks have blocks of their own, so the first is undone before the second is
            // set and each is tested alone.
            ReadOnlyFolder lock (folder);
            if (lock.isLocked())
            {
                // The operation runs and the picture is compared while the lock still holds; a
                // read-only folder can still be listed and read. The same picture serves every
                // run, since none may change anything.
                expectNothingChanged (run (presets), Status::failed, before, juce::String (what) + ", read-only");
                ++lockedRuns;
            }
        }
        {
            ImmutableFolder lock (folder);
            if (lock.isLocked())
            {
                expectNothingChanged (run (presets), Status::failed, before, juce::String (what) + ", immutable");
                ++lockedRuns;
            }
        }
    }
    if (lockedRuns == 0)
        GTEST_SKIP() << "neither a read-only nor an immutable folder holds this user back";
}

//==============================================================================
TEST_F (PresetFileOperationTest, RestoreFactoryPresetRemovesTheOverrideAndLoadsTheTable)
{
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    set (ParameterIds::sub, 0.9f);
    presets.saveCurrentPreset();
    ASSERT_TRUE (PresetManager::isShadowedFactoryPreset ("Factory/02 Bass Glue"));
    // Moves away from the factory preset, so the restore itself has to make the name current and
    // load its values.
    presets.loadDefaultPreset();

    const auto result = presets.restoreFactoryPreset ("Factory/02 Bass Glue");
    ASSERT_TRUE (result.wasDone()) << result.reason;
    // The override was the only file in that folder, so the empty folder goes with it.
    EXPECT_FALSE (presetFolder.getChildFile ("Factory").exists());
    EXPECT_FALSE (PresetManager::isShadowedFactoryPreset ("Factory/02 Bass Glue"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Factory/02 Bass Glue");
    // 0.28 is the value in the factory table; the override held 0.9.
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.28f);
    EXPECT_FALSE (presets.isModified());

    // Loading the name now gives the table's values.
    set (ParameterIds::sub, 0.5f);
    presets.loadPreset ("Factory/02 Bass Glue");
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.28f);
}

TEST_F (PresetFileOperationTest, RestoreRefusalsAndFailuresChangeNothing)
{
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    presets.loadFactoryPreset ("Factory/03 Small Speaker");
    presets.saveCurrentPreset();
    set (ParameterIds::bite, 0.1f);
    const auto before = picture();

    // Three ways to have nothing to restore: a user's own preset, a factory preset without an
    // override, and a name under "Factory/" that is not in the table.
    for (const juce::String name : { "Live/Club", "Factory/02 Bass Glue", "Factory/05 None" })
        expectNothingChanged (presets.restoreFactoryPreset (name), Status::refused, before, name);

    ImmutableFolder lock (presetFolder.getChildFile ("Factory"));
    if (!lock.isLocked())
        GTEST_SKIP() << "this file system does not let the test make a folder immutable";
    expectNothingChanged (presets.restoreFactoryPreset ("Factory/03 Small Speaker"), Status::failed, before,
                          "locked folder");
}

TEST_F (PresetFileOperationTest, TellsUserPresetsFromShadowedFactoryPresets)
{
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    ASSERT_TRUE (presets.savePresetAs ("Factory Things/Mine", false).wasDone());
    writePresetFile ("Factory/02 Bass Glue.xml", "<Lowkraft/>");
    writePresetFile ("Factory/My Own.xml", "<Lowkraft/>"); // under the folder, but no factory name

    // The two answers are never both true. A file under a name from the factory table is an
    // override, a file under another name is a user preset, even inside "Factory", and without a
    // file both are false.
    const struct
    {
        const char* name;
        bool userOnDisk, shadowed;
    } cases[] = {
        { "Live/Club", true, false },
        { "Factory Things/Mine", true, false },
        { "Factory/My Own", true, false },
        { "Factory/02 Bass Glue", false, true },
        { "Factory/01 Deep Foundation", false, false },
        { "Live/Gone", false, false },
        { "../Escape", false, false },
    };
    for (const auto& [name, userOnDisk, shadowed] : cases)
    {
        EXPECT_EQ (PresetManager::isUserPresetOnDisk (name), userOnDisk) << name;
        EXPECT_EQ (PresetManager::isShadowedFactoryPreset (name), shadowed) << name;
    }
}
