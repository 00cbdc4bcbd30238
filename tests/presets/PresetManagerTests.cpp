/*
 * Checks how presets are named, listed, loaded, saved and marked as modified, by driving a real
 * processor's preset manager against files on disk. Tests run on the alias of PresetFixture, so
 * each one starts with a new processor and an empty home folder of its own and depends on no other
 * test. The usual path is to put a file or a parameter value in place, call the manager, then
 * compare its result, the current name, the modified mark, the parameter values and the folder's
 * contents. Refused or failed calls are checked as closely as successful ones, since they must
 * leave name, values and files as they were. The last test adds a second thread that saves and
 * restores state while presets load.
 */
#include "PresetTestSupport.h"

#include "presets/FactoryPresets.h"

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace
{
using PresetManagerTest = PresetFixture;

// The order counts: getPresetNames must return these first and in this sequence, and several tests
// take the size of this list as the index where user presets begin. A change to the factory
// table's names or order has to be repeated here.
const juce::StringArray factoryNames{ "Factory/01 Deep Foundation", "Factory/02 Bass Glue", "Factory/03 Small Speaker",
                                      "Factory/04 Wreck the Trawl" };

/** A well-formed preset document with the given body value and nothing else. */
juce::String presetText (float bodyValue)
{
    // With 0.5f the element reads PARAM id="body" value="0.5". No other parameter is mentioned, so
    // a test can tell what a load did from body alone.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lowkraft><PARAM id=\"body\" value=\"" +
           juce::String (bodyValue) + "\"/></Lowkraft>";
}
} // namespace

TEST_F (PresetManagerTest, StartsWithTheDefaultPresetCleanAndTheFolderMade)
{
    EXPECT_EQ (presets.getCurrentPresetName(), defaultPresetName);
    EXPECT_FALSE (presets.isModified());
    EXPECT_TRUE (presetFolder.isDirectory());
    EXPECT_EQ (presetFolder, userFolder.home.getChildFile (".config/Lowkraft/Presets"));
    // The folder exists but holds nothing yet, so the list is exactly the factory names.
    EXPECT_EQ (presets.getPresetNames(), factoryNames);
}

TEST_F (PresetManagerTest, ListsUserFilesAfterTheFactoryNamesOnce)
{
    writePresetFile ("Live/Club.xml", presetText (0.5f));
    writePresetFile ("Deep/er/Still.xml", presetText (0.5f));
    writePresetFile ("Factory/02 Bass Glue.xml", presetText (0.5f)); // an override: listed once
    writePresetFile ("Notes.txt", "not a preset");
    writePresetFile ("Upper.XML", presetText (0.5f)); // the search is case-sensitive on Linux
    // A folder whose name ends in .xml must not be listed, because presets are regular files.
    presetFolder.getChildFile ("Folder.xml").createDirectory();
    writePresetFile (".xml", presetText (0.5f)); // a name of its own: the empty one

    const auto names = presets.getPresetNames();
    // Stops the test here if the list is too short, so that the loops below compare real entries.
    ASSERT_GE (names.size(), factoryNames.size());
    for (int i = 0; i < factoryNames.size(); ++i)
        EXPECT_EQ (names[i], factoryNames[i]);

    juce::StringArray userNames;
    for (int i = factoryNames.size(); i < names.size(); ++i)
        userNames.add (names[i]);
    // The folder search promises no order for user files, so the names are sorted before
    // comparing. The empty name, from the file ".xml", comes first.
    userNames.sort (false);
    EXPECT_EQ (userNames, juce::StringArray ({ "", "Deep/er/Still", "Live/Club" }));
    EXPECT_EQ (PresetManager::getDisplayName ("Live/Club"), "Live/Club");
}

TEST_F (PresetManagerTest, ListingSurvivesLinkLoopsAndDanglingLinks)
{
    writePresetFile ("A/One.xml", presetText (0.5f));
    // The assertion returns from the lambda and not from the test, so a link that can't be made is
    // reported with its path while the test carries on.
    auto link = [this] (const char* linkPath, const juce::File& target)
    { ASSERT_TRUE (target.createSymbolicLink (presetFolder.getChildFile (linkPath), true)) << linkPath; };
    link ("A/loop", presetFolder);
    link ("A/self", presetFolder.getChildFile ("A"));
    link ("B", presetFolder.getChildFile ("A"));
    link ("Dangling.xml", presetFolder.getChildFile ("gone"));

    // B leads into A; whichever way the search takes first, A's file is listed once and the
    // loops back into the folder and into A are not followed.
    auto names = presets.getPresetNames();
    // Drops the four factory names, leaving what the folder search found.
    names.removeRange (0, factoryNames.size());
    names.sort (false);
    // Two names are expected from five entries: One.xml, reached through A or B but not both, and
    // the dangling link. An assertion is used because the next lines index into the list.
    ASSERT_EQ (names.size(), 2) << names.joinIntoString (", ");
    EXPECT_TRUE (names[0] == "A/One" || names[0] == "B/One") << names[0];
    EXPECT_EQ (names[1], "Dangling");

    // The dangling link is listed, but has nothing to load.
    set (ParameterIds::sub, 0.9f);
    // Opening the link's target fails, so the load must leave both the name and the 0.9 set just
    // before alone.
    presets.loadPreset ("Dangling");
    EXPECT_EQ (presets.getCurrentPresetName(), defaultPresetName);
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.9f);
}

TEST_F (PresetManagerTest, SaveWritesTheIndentedDocumentUnderTheTrimmedName)
{
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    // Moves a value away from the factory table, so that the file can be shown to hold the live
    // value and not the preset's own.
    set (ParameterIds::bite, 0.5f);
    ASSERT_TRUE (presets.savePresetAs ("  Live/Club \t", false).wasDone());

    const auto file = presetFolder.getChildFile ("Live/Club.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Club");
    EXPECT_FALSE (presets.isModified());

    const auto text = file.loadFileAsString();
    // The framework ends lines with a carriage return and line feed by default, also on Linux, and
    // two spaces of indent mark a child of the root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Lowkraft>\r\n  <PARAM ")) << text;
    // The current name belongs to the session state saved for the host. In a preset file the file
    // name carries it, so the attribute must be left out.
    EXPECT_FALSE (text.contains ("currentPreset"));
    EXPECT_TRUE (text.endsWith ("\"/>\r\n</Lowkraft>\r\n")) << text;
    int indentedParams = 0;
    // Counts lines that begin with an indented PARAM, which proves that the parameters sit one to
    // a line as well as that none is missing.
    for (const auto& line : juce::StringArray::fromLines (text))
        indentedParams += line.startsWith ("  <PARAM id=\"") ? 1 : 0;
    EXPECT_EQ (indentedParams, (int) ParameterIds::all.size()) << text;

    const auto document = juce::parseXML (file);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("Lowkraft"));
    EXPECT_EQ (document->getNumChildElements(), (int) ParameterIds::all.size() + 1); // and the options
    EXPECT_NE (document->getChildByName ("Options"), nullptr);
    const auto* bite = document->getChildByAttribute ("id", "bite");
    ASSERT_NE (bite, nullptr);
    EXPECT_FLOAT_EQ ((float) bite->getDoubleAttribute ("value"), 0.5f);
}

TEST_F (PresetManagerTest, BlankNamesSaveNothing)
{
    for (const juce::String name : { "", "   ", "\t\r\n" })
    {
        // Makes the state modified first, so the check below shows that a refused save doesn't
        // clear the mark.
        set (ParameterIds::bite, 0.7f);
        EXPECT_EQ (presets.savePresetAs (name, true).status, PresetManager::FileResult::Status::refused);
        EXPECT_EQ (presets.getCurrentPresetName(), defaultPresetName);
        EXPECT_TRUE (presets.isModified());
    }
    // The search is recursive and includes folders, so even an empty folder left behind by a
    // refused save would show up.
    EXPECT_TRUE (presetFolder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

TEST_F (PresetManagerTest, SavedFactoryNameOverridesLoadingButNotInitOrTheTable)
{
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    set (ParameterIds::sub, 0.9f);
    // Saves under the current name, which is a factory name, and so creates a user file that
    // shadows the table entry.
    ASSERT_TRUE (presets.saveCurrentPreset().wasDone());

    ASSERT_TRUE (presetFolder.getChildFile ("Factory/02 Bass Glue.xml").existsAsFile());
    EXPECT_EQ (presets.getPresetNames(), factoryNames);

    presets.loadDefaultPreset();
    // Three values of sub tell the sources apart: 0.45 is the default, 0.9 comes from the saved
    // file and 0.28 from the built-in table. loadPreset prefers the file, while loadDefaultPreset
    // and loadFactoryPreset ignore it.
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.45f);

    presets.loadPreset ("Factory/02 Bass Glue");
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.9f);
    EXPECT_FALSE (presets.isModified());

    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.28f);
}

TEST_F (PresetManagerTest, LoadingAFactoryNameWithoutAFileAppliesTheTable)
{
    // The folder is empty, so loadPreset finds no file for the name and falls back to the factory
    // table.
    presets.loadPreset ("Factory/03 Small Speaker");
    EXPECT_EQ (presets.getCurrentPresetName(), "Factory/03 Small Speaker");
    EXPECT_FLOAT_EQ (value (ParameterIds::output), -2.5f);
    EXPECT_FALSE (presets.isModified());
}

TEST_F (PresetManagerTest, UnreadableUserFilesChangeNothing)
{
    // The root element is never closed. The sub value in it must not be applied, even though it
    // comes before the error.
    writePresetFile ("Broken.xml", "<Lowkraft><PARAM id=\"sub\" value=\"0.9\"/>");
    writePresetFile ("Empty.xml", {});
    writePresetFile ("Binary.xml", juce::String::fromUTF8 ("\xff\xfe\x00\x01garbage", 12));
    // One element gives value twice. Neither 0.7 nor 0.3 may win; the whole document is refused.
    writePresetFile ("Twice.xml", "<Lowkraft><PARAM id=\"sub\" value=\"0.7\" value=\"0.3\"/></Lowkraft>");
    presetFolder.getChildFile ("Folder.xml").createDirectory();
    // The document is well formed and blanks after the root are legal XML, so its size, just over
    // 17 MiB, is the one reason to refuse it.
    presetFolder.getChildFile ("Huge.xml")
        .replaceWithText (presetText (0.9f) + juce::String::repeatedString (" ", (int) (17 * 1024 * 1024)));

    presets.loadFactoryPreset ("Factory/04 Wreck the Trawl");
    // Leaves a change pending on top of the factory preset. A failed load must keep this value and
    // the modified mark, so the values to compare against are taken after it.
    set (ParameterIds::mix, 0.3f);
    const auto before = allValues();

    for (const juce::String name : { "Broken", "Empty", "Binary", "Twice", "Folder", "Huge", "Missing" })
    {
        presets.loadPreset (name);
        EXPECT_EQ (allValues(), before) << name;
        EXPECT_EQ (presets.getCurrentPresetName(), "Factory/04 Wreck the Trawl") << name;
        EXPECT_TRUE (presets.isModified()) << name;
    }
}

TEST_F (PresetManagerTest, ALoadThatFailsSaysWhyInOneLine)
{
    writePresetFile ("Live/Club.xml", presetText (0.5f));
    // Sixty characters take in the 39 of the XML declaration with its line break, the 10 of the
    // root tag and 11 more, so the text stops just after the opening quote of the id attribute.
    writePresetFile ("Broken.xml", presetText (0.5f).substring (0, 60));
    presetFolder.getChildFile ("Folder.xml").createDirectory();

    using Status = PresetManager::FileResult::Status;
    // Failed means that something exists at the path but can't be read. Refused means that there
    // was nothing to try: no file of that name, or a name that leads outside the folder.
    const struct
    {
        const char* name;
        Status status;
        const char* reason;
    } cases[] = {
        { "Live/Club", Status::done, "" },
        { "Factory/02 Bass Glue", Status::done, "" },
        { "Broken", Status::failed, "Cannot read the preset file of \"Broken\"." },
        { "Folder", Status::failed, "Cannot read the preset file of \"Folder\"." },
        { "Missing", Status::refused, "The preset file of \"Missing\" no longer exists." },
        { "../Escape", Status::refused, "There is no preset named \"../Escape\"." },
    };
    for (const auto& [name, status, reason] : cases)
    {
        // Goes back to the default before each case, so the current name afterwards shows whether
        // this load took effect and not an earlier one.
        presets.loadDefaultPreset();
        const auto loaded = presets.loadPreset (name);
        EXPECT_EQ ((int) loaded.status, (int) status) << name;
        EXPECT_EQ (loaded.reason, reason) << name;
        EXPECT_EQ (presets.getCurrentPresetName(), loaded.wasDone() ? name : defaultPresetName) << name;
    }
}

TEST_F (PresetManagerTest, ForeignDocumentsAreKeptUntilAFactoryPresetReplacesThem)
{
    // Notes has the id "body" but another tag, so its 0.9 must not reach the parameter. The
    // parameter "nosuch" is unknown and must be carried along.
    writePresetFile ("Foreign.xml",
                     "<Other colour=\"red\"><PARAM id=\"sub\" value=\"0.8\"/><PARAM id=\"nosuch\" value=\"3\"/>"
                     "<Extra/><Notes id=\"body\" value=\"0.9\"/></Other>");
    presets.loadPreset ("Foreign");
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.8f);
    EXPECT_FLOAT_EQ (value (ParameterIds::body), 0.35f); // no PARAM child: kept
    EXPECT_FALSE (presets.isModified());
    set (ParameterIds::body, 0.4f);

    ASSERT_TRUE (presets.savePresetAs ("Again", false).wasDone());
    const auto saved = juce::parseXML (presetFolder.getChildFile ("Again.xml"));
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("Other"));
    EXPECT_EQ (saved->getStringAttribute ("colour"), "red");
    // Parts the plug-in has no use for survive the round trip through its state and back to a
    // file.
    EXPECT_NE (saved->getChildByAttribute ("id", "nosuch"), nullptr);
    EXPECT_NE (saved->getChildByName ("Extra"), nullptr);
    ASSERT_NE (saved->getChildByName ("Notes"), nullptr);
    EXPECT_EQ (saved->getChildByName ("Notes")->getStringAttribute ("value"), "0.9"); // untouched
    EXPECT_EQ (saved->getNumChildElements(), 14); // its 4, the 9 PARAM children it lacked, the options
    // Searches by tag as well as id, since Notes also has the id "body" and a lookup by attribute
    // alone could return it.
    const juce::XmlElement* body = nullptr;
    for (const auto* child : saved->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == "body")
            body = child;
    ASSERT_NE (body, nullptr);
    EXPECT_FLOAT_EQ ((float) body->getDoubleAttribute ("value"), 0.4f);

    // Loading the default must replace the whole tree and not just the values: the root type
    // returns to Lowkraft, the colour attribute goes, and the unknown children go with it.
    presets.loadDefaultPreset();
    const auto tree = processor->apvts.copyState();
    EXPECT_EQ (tree.getType().toString(), "Lowkraft");
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_EQ (tree.getNumChildren(), (int) ParameterIds::all.size() + 1); // the PARAM children, the options
}

TEST_F (PresetManagerTest, NotANumberInAFileKeepsTheCurrentValue)
{
    // The value to keep differs from the default of 0.45, so a load that fell back to the default
    // would be caught too.
    set (ParameterIds::sub, 0.6f);
    writePresetFile ("Odd.xml",
                     "<Lowkraft><PARAM id=\"sub\" value=\"nan\"/><PARAM id=\"bite\" value=\"0.9\"/></Lowkraft>");
    presets.loadPreset ("Odd");
    // One bad number doesn't fail the load: sub is skipped, bite is applied and the name changes.
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.6f);
    EXPECT_FLOAT_EQ (value (ParameterIds::bite), 0.9f);
    EXPECT_EQ (presets.getCurrentPresetName(), "Odd");
}

TEST_F (PresetManagerTest, ModifiedFollowsValuesNotHistory)
{
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    EXPECT_FALSE (presets.isModified());

    const float original = value (ParameterIds::body);
    set (ParameterIds::body, 0.9f);
    EXPECT_TRUE (presets.isModified());
    // Putting the old value back makes the state clean again, because the mark comes from
    // comparing values with those stored and not from noting that an edit took place.
    set (ParameterIds::body, original);
    EXPECT_FALSE (presets.isModified());

    set (ParameterIds::drive, 1.0f);
    // Takes the values of this moment as the new reference, so the changed drive no longer counts.
    presets.markClean();
    EXPECT_FALSE (presets.isModified());
}

TEST_F (PresetManagerTest, DisplayNames)
{
    // The folders up to and including Factory are dropped, then a number of exactly two digits and
    // a space, provided something follows. Other folders stay, as in "Live/Club". "1 ab" has too
    // few digits and "12ab" lacks the space, so both stay whole.
    const std::pair<const char*, const char*> cases[] = {
        { "Factory/01 Deep Foundation", "Deep Foundation" },
        { "Factory/04 Wreck the Trawl", "Wreck the Trawl" },
        { "Factory/x", "x" },
        { "Live/Club", "Live/Club" },
        { "07 Night Run", "Night Run" },
        { "12 ab", "ab" },
        { "1 ab", "1 ab" },
        { "12ab", "12ab" },
        { "12 ", "12 " }, // too short to lose its number
        { "My/Factory/09 Dub", "Dub" },
        { "", "" },
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ (PresetManager::getDisplayName (name), shown) << name;
}

TEST_F (PresetManagerTest, NamesLeadingOutsideTheFolderHaveNoFile)
{
    // An empty File is the answer for "no such place". The rule looks at the components and not at
    // where the path ends up, so "Live/../Club" is turned down although it would stay inside.
    // Drive letters and backslashes count on Linux too.
    for (const juce::String name : { "..", "../x", "a/../../x", "a/..", "..\\x", "a\\..\\..\\x", "/etc/passwd",
                                     "\\\\server\\share", "C:/x", "c:x", "Live/../Club" })
        EXPECT_EQ (PresetManager::getPresetFile (name), juce::File()) << name;

    EXPECT_EQ (PresetManager::getPresetFile ("Live/Club"), presetFolder.getChildFile ("Live/Club.xml"));
    // Not someone's home folder, as the framework's getChildFile would read it.
    EXPECT_EQ (PresetManager::getPresetFile ("~root/x").getFullPathName(),
               presetFolder.getFullPathName() + "/~root/x.xml");
    EXPECT_EQ (PresetManager::getPresetFile ("...x"), presetFolder.getChildFile ("...x.xml"));
    // As the last component three dots are fine, because the extension turns them into an ordinary
    // file name: "..." plus ".xml" gives "....xml".
    EXPECT_EQ (PresetManager::getPresetFile ("..."), presetFolder.getChildFile ("....xml"));
    // A folder named only with dots is never listed, so nothing is saved into one.
    EXPECT_EQ (PresetManager::getPresetFile (".../x"), juce::File());
    EXPECT_EQ (PresetManager::getPresetFile ("a/..../x"), juce::File());
}

TEST_F (PresetManagerTest, BackslashSeparatesFoldersOnEveryPlatform)
{
    // On Windows a backslash cannot be part of a file name, so it is a folder separator on every
    // platform: the name saved, listed and loaded is the same preset everywhere.
    set (ParameterIds::body, 0.61f);
    ASSERT_TRUE (presets.savePresetAs ("AC\\DC", false).wasDone());
    EXPECT_TRUE (presetFolder.getChildFile ("AC/DC.xml").existsAsFile());
    EXPECT_EQ (PresetManager::getPresetFile ("AC\\DC"), presetFolder.getChildFile ("AC/DC.xml"));
    EXPECT_EQ (presets.getCurrentPresetName(), "AC/DC");
    EXPECT_TRUE (presets.getPresetNames().contains ("AC/DC"));
    // Exactly one more than the factory names, so the backslash spelling hasn't produced a second
    // entry.
    EXPECT_EQ (presets.getPresetNames().size(), factoryNames.size() + 1);

    // Empty and "." components name no folder either, as the file system reads them.
    for (const juce::String name : { "AC/DC", "AC\\DC", "AC//./DC", "./AC\\.\\DC/" })
    {
        // Resets body before each spelling, so that 0.61 can only come from the file.
        presets.loadDefaultPreset();
        presets.loadPreset (name);
        EXPECT_FLOAT_EQ (value (ParameterIds::body), 0.61f) << name;
        EXPECT_EQ (presets.getCurrentPresetName(), "AC/DC") << name;
        EXPECT_FALSE (presets.isModified()) << name;
    }

    // Stored names keep to the one rule: an empty folder name is refused, and the tidied name is
    // the one to offer instead.
    EXPECT_EQ (presets.savePresetAs ("Live//./Club\\", false).status, PresetManager::FileResult::Status::refused);
    // The refusal comes before any folder is made.
    EXPECT_FALSE (presetFolder.getChildFile ("Live").exists());
    // Tidying turns the backslash into a separator and drops the empty and "." components, which
    // leaves Live and Club.
    EXPECT_EQ (PresetNames::tidy ("Live//./Club\\"), "Live/Club");
    ASSERT_TRUE (presets.savePresetAs (PresetNames::tidy ("Live//./Club\\"), false).wasDone());
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Club");
    EXPECT_TRUE (presets.getPresetNames().contains ("Live/Club"));

    // A name of nothing but separators and dots is no name.
    EXPECT_EQ (presets.savePresetAs ("./\\.", true).status, PresetManager::FileResult::Status::refused);
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Club");
}

TEST_F (PresetManagerTest, OutsideNamesReadAndWriteNothing)
{
    // A file just outside the folder that a ".." name would reach.
    const auto outside = presetFolder.getParentDirectory().getChildFile ("Escape.xml");
    ASSERT_TRUE (outside.replaceWithText (presetText (0.9f)));
    const auto outsideText = outside.loadFileAsString();

    // Setting the name doesn't check it, so a restored session may hold one like this. Saving and
    // loading therefore have to check it themselves.
    presets.setCurrentPresetName ("../Escape");
    EXPECT_EQ (presets.getCurrentPresetName(), "../Escape");
    // Differs from the 0.9 in the outside file, so both a write to that file and a read from it
    // would be noticed.
    set (ParameterIds::body, 0.1f);

    EXPECT_EQ (presets.saveCurrentPreset().status, PresetManager::FileResult::Status::refused);
    EXPECT_EQ (outside.loadFileAsString(), outsideText);
    EXPECT_TRUE (presets.isModified());

    presets.loadPreset ("../Escape");
    EXPECT_FLOAT_EQ (value (ParameterIds::body), 0.1f);
    // Counts regular files beside the preset folder: Escape.xml and nothing new.
    EXPECT_EQ (presetFolder.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (PresetManagerTest, FailedSaveKeepsTheModifiedMark)
{
    // The folder "Blocked" is a regular file, so nothing can be made inside it, not even by root.
    writePresetFile ("Blocked", "in the way");
    presets.setCurrentPresetName ("Blocked/Name");
    set (ParameterIds::bite, 0.8f);
    ASSERT_TRUE (presets.isModified());

    // SAVE reports the failure as Save as does.
    const auto saved = presets.saveCurrentPreset();
    EXPECT_EQ (saved.status, PresetManager::FileResult::Status::failed);
    EXPECT_TRUE (saved.reason.startsWith ("Cannot make the folder of \"Blocked/Name\"")) << saved.reason;
    // Both ways of saving must give the same reason, so the user reads one message whichever was
    // used.
    EXPECT_EQ (presets.savePresetAs ("Blocked/Name", true).reason, saved.reason);
    EXPECT_FALSE (presetFolder.getChildFile ("Blocked/Name.xml").exists());
    EXPECT_EQ (presets.getCurrentPresetName(), "Blocked/Name");
    EXPECT_TRUE (presets.isModified());

    // Even with the values back where they were, nothing is stored under this name yet.
    set (ParameterIds::bite, 0.2f);
    EXPECT_TRUE (presets.isModified());

    // A name that can be written stores the values and clears the mark, which shows that the
    // earlier failures left nothing stuck.
    ASSERT_TRUE (presets.savePresetAs ("Stored", false).wasDone());
    EXPECT_FALSE (presets.isModified());
}

TEST_F (PresetManagerTest, FailedWriteLeavesTheOlderFileWhole)
{
    set (ParameterIds::sub, 0.7f);
    ASSERT_TRUE (presets.savePresetAs ("Kept", false).wasDone());
    const auto file = presetFolder.getChildFile ("Kept.xml");
    // Kept as text, so that the comparison after the failed save covers the whole file.
    const auto before = file.loadFileAsString();

    // Writes past 64 bytes fail with EFBIG, for root too; a preset file is far longer.
    constexpr rlim_t tinyFileLimitBytes = 64;
    rlimit previous{};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the manager can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Copies the old limits and lowers just the soft one. The hard limit stays, so an unprivileged
    // process may raise the soft limit again afterwards.
    rlimit tiny = previous;
    tiny.rlim_cur = tinyFileLimitBytes;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

    set (ParameterIds::sub, 0.1f);
    const auto saved = presets.saveCurrentPreset();

    // Limit and handler are put back before any check of the result. The limit covers the whole
    // process, so a test log written to a file would be cut short by it too.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (saved.status, PresetManager::FileResult::Status::failed);
    EXPECT_EQ (saved.reason, "Cannot write the preset file of \"Kept\".");
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (presets.isModified());
    EXPECT_EQ (presetFolder.findChildFiles (juce::File::findFiles, false).size(), 1); // no temporary left
}

TEST_F (PresetManagerTest, StateCallsOnAnotherThreadRaceNoPresetLoads)
{
    // The host saves and restores state on its own thread while the editor loads presets on this
    // one. Every block saved must carry one of the names in play, whole.
    writePresetFile ("Live/Club.xml", presetText (0.5f));
    // Six names in all: the four factory ones, the user file and the name inside the restored
    // block. Whatever the timing, one of these must be current.
    juce::StringArray namesInPlay (factoryNames);
    namesInPlay.add ("Live/Club");
    namesInPlay.add ("Host/Restored");

    processor->presetManager.setCurrentPresetName ("Host/Restored");
    // Taken once before the thread starts, then only read by it, so the block itself needs no
    // lock.
    const auto restoredBlock = saveState();

    constexpr int rounds = 400;
    // Both threads count into this, so it has to be atomic. The thread counts failures instead of
    // asserting, and the total is checked after the join.
    std::atomic<int> badNames{ 0 };
    std::thread host (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                // Each pass saves, checks the name inside the block, then restores, which puts
                // "Host/Restored" back while the other thread may be loading.
                const auto block = saveState();
                const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
                if (xml == nullptr || !namesInPlay.contains (xml->getStringAttribute ("currentPreset")))
                    ++badNames;
                restoreState (restoredBlock);
            }
        });

    for (int i = 0; i < rounds; ++i)
    {
        // The index runs through the six names again and again. At i = 5, 11 and so on it reaches
        // "Host/Restored", which has no file: that load is refused and leaves the current name in
        // play.
        presets.loadPreset (namesInPlay[i % namesInPlay.size()]);
        if (!namesInPlay.contains (presets.getCurrentPresetName()))
            ++badNames;
        // The result depends on timing and is dropped. The call is here so that the comparison of
        // values also overlaps with the other thread.
        presets.isModified();
    }
    // The lambda refers to locals of this test, so the thread must end before they are read for
    // the last time or go out of scope.
    host.join();

    EXPECT_EQ (badNames.load(), 0);
    // Either thread may have been the last to change the name, so any of the six is right.
    EXPECT_TRUE (namesInPlay.contains (presets.getCurrentPresetName()));
}
