// The kept list of user presets: what the listing takes and skips, when it reads the folders
// again, and what a save that never finished leaves behind.
#include "PresetTestSupport.h"

#include "presets/PresetFiles.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using PresetFolderIndexTest = PresetFixture;

juce::StringArray userNamesOf (const juce::StringArray& names)
{
    juce::StringArray user;
    for (int i = (int) factoryPresets.size(); i < names.size(); ++i)
        user.add (names[i]);
    user.sort (false);
    return user;
}

/** Makes a file (with its folders) whose time lies an hour back, or now. */
juce::File makeFile (const juce::File& file, bool old)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText ("<Lowkraft/>"));
    if (old)
    {
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    }
    return file;
}

void link (const juce::File& target, const juce::File& linkFile)
{
    linkFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.createSymbolicLink (linkFile, false)) << linkFile.getFullPathName();
}

/** Polls for at most `limitMs`. */
bool waitFor (std::function<bool()> condition, juce::uint32 limitMs = 1500)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < limitMs)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return condition();
}
} // namespace

TEST_F (PresetFolderIndexTest, HiddenFoldersAreNotSearched)
{
    writePresetFile ("Live/Club.xml", "<Lowkraft/>");
    writePresetFile (".git/Stray.xml", "<Lowkraft/>");
    writePresetFile ("Live/.stash/Old.xml", "<Lowkraft/>");
    EXPECT_EQ (userNamesOf (presets.getPresetNames()), juce::StringArray ({ "Live/Club" }));
}

TEST_F (PresetFolderIndexTest, AFolderTimeInTheFutureSettlesLikeAnyOther)
{
    // A clock ahead of ours (a network share): the folder times lie an hour after the listing.
    const auto folder = presetFolder.getChildFile ("Live");
    writePresetFile ("Live/Club.xml", "<Lowkraft/>");
    const auto future = juce::Time::getCurrentTime() + juce::RelativeTime::hours (1);
    for (const auto& f : { folder, presetFolder })
        ASSERT_TRUE (f.setLastModificationTime (future));

    // Listed again as long as the times might still hide a change, then no more.
    const auto until = juce::Time::getMillisecondCounter() + 2600;
    while (juce::Time::getMillisecondCounter() < until)
    {
        ASSERT_TRUE (presets.getPresetNames().contains ("Live/Club"));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    // A change that leaves the folder times as they were is not seen by a settled list...
    writePresetFile ("Live/Unseen.xml", "<Lowkraft/>");
    ASSERT_TRUE (folder.setLastModificationTime (future));
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    EXPECT_FALSE (presets.getPresetNames().contains ("Live/Unseen")) << "still listing at every look";

    // ... while one that moves a time is.
    ASSERT_TRUE (folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    EXPECT_TRUE (waitFor ([this] { return presets.getPresetNames().contains ("Live/Unseen"); }));
}

TEST_F (PresetFolderIndexTest, TheChangeCountMovesWithTheListOnly)
{
    presets.getPresetNames();
    const auto start = presets.getPresetListChangeCount();

    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    presets.getPresetNames();
    const auto afterSave = presets.getPresetListChangeCount();
    EXPECT_NE (afterSave, start);

    // Saved over: the same list.
    ASSERT_TRUE (presets.saveCurrentPreset().wasDone());
    presets.getPresetNames();
    EXPECT_EQ (presets.getPresetListChangeCount(), afterSave);
}

TEST_F (PresetFolderIndexTest, AWatchedFolderShowsAnotherProgramsFilesWithoutAListing)
{
    const auto folder = presetFolder.getChildFile ("Elsewhere");
    folder.createDirectory();
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (const auto& f : { folder, presetFolder })
        ASSERT_TRUE (f.setLastModificationTime (longAgo));

    const PresetManager::FolderWatch watch (presets);
    presets.getPresetNames();
    const auto before = presets.getPresetListChangeCount();

    // The framework writes the file through a hidden temporary ".xml" file beside it, which a
    // listing may catch: the count can move before the file has its name.
    ASSERT_TRUE (folder.getChildFile ("Dub.xml").replaceWithText ("<Lowkraft/>"));
    EXPECT_TRUE (waitFor (
        [&] {
            return presets.getPresetListChangeCount() != before && presets.getPresetNames().contains ("Elsewhere/Dub");
        }));
}

TEST_F (PresetFolderIndexTest, ASaveCutShortByACrashLeavesNoPreset)
{
    set (ParameterIds::sub, 0.3f);
    ASSERT_TRUE (presets.savePresetAs ("Club", false).wasDone());
    const auto stored = presetFolder.getChildFile ("Club.xml").loadFileAsString();

    // A child process dies in the middle of writing (the file size limit's signal ends it), as a
    // host that crashes during a save.
    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        sigset_t fileSizeSignal;
        sigemptyset (&fileSizeSignal);
        sigaddset (&fileSizeSignal, SIGXFSZ);
        pthread_sigmask (SIG_UNBLOCK, &fileSizeSignal, nullptr);
        rlimit tiny{ 0, 0 }; // the first byte written is past the limit
        setrlimit (RLIMIT_FSIZE, &tiny);
        presets.saveCurrentPreset();
        _exit (0);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ)
        << "the write was not cut short: " << (WIFSIGNALED (status) ? "signal " : "exit ")
        << (WIFSIGNALED (status) ? WTERMSIG (status) : WEXITSTATUS (status));

    const auto leftovers = presetFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (leftovers.size(), 2) << "no temporary file was left";
    EXPECT_EQ (presetFolder.getChildFile ("Club.xml").loadFileAsString(), stored);
    EXPECT_EQ (userNamesOf (presets.getPresetNames()), juce::StringArray ({ "Club" }));

    // Another instance may still be writing a recent one; one left for long is taken away.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (const auto& file : leftovers)
    {
        if (file.getFileName() != "Club.xml")
        {
            ASSERT_TRUE (file.setLastModificationTime (longAgo));
        }
    }
    LowkraftAudioProcessor another;
    EXPECT_EQ (userNamesOf (another.presetManager.getPresetNames()), juce::StringArray ({ "Club" }));
    EXPECT_EQ (presetFolder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (PresetFolderIndexTest, ALinkedFolderIsListedAndOnlyOurOwnOldTemporaryFilesOutsideLinksGo)
{
    // A shared folder linked in, as a user links one in.
    const auto shared = userFolder.home.getChildFile ("Shared");
    link (shared, presetFolder.getChildFile ("Shared"));
    makeFile (shared.getChildFile ("Club.xml"), true);
    makeFile (shared.getChildFile ("sub/Dub.xml"), true);

    const struct
    {
        juce::File file;
        bool old, removed;
        const char* what;
    } cases[] = {
        { presetFolder.getChildFile (".Mine.xml.0000beef.saving"), true, true, "ours, left long ago" },
        { presetFolder.getChildFile ("Live/.Club.xml.1a2b3c.saving"), true, true, "ours from an earlier version" },
        { presetFolder.getChildFile (".Mine.xml.0000cafe.saving"), false, false, "ours, a save may be under way" },
        { presetFolder.getChildFile (".draft.saving"), true, false, "another program's" },
        { presetFolder.getChildFile (".Mine.txt.0000beef.saving"), true, false, "not beside a preset file" },
        { presetFolder.getChildFile (".Mine.xml.beefcake1.saving"), true, false, "nine digits" },
        { presetFolder.getChildFile (".Mine.xml.0000BEEF.saving"), true, false, "capital digits" },
        { presetFolder.getChildFile ("Mine.xml.0000beef.saving"), true, false, "not hidden" },
        { shared.getChildFile (".draft.saving"), true, false, "behind a link" },
        { shared.getChildFile ("sub/.report.docx.saving"), true, false, "deeper behind a link" },
        { shared.getChildFile (".Club.xml.0000beef.saving"), true, false, "our pattern, behind a link" },
    };
    for (const auto& c : cases)
        makeFile (c.file, c.old);

    // A link inside the folder proper that bears our name but leads to a file that is not ours.
    const auto foreign = makeFile (userFolder.home.getChildFile ("foreign.txt"), true);
    link (foreign, presetFolder.getChildFile (".Linked.xml.0000beef.saving"));

    EXPECT_EQ (userNamesOf (presets.getPresetNames()), juce::StringArray ({ "Shared/Club", "Shared/sub/Dub" }));
    for (const auto& c : cases)
        EXPECT_EQ (c.file.existsAsFile(), !c.removed) << c.what << ": " << c.file.getFullPathName();
    EXPECT_TRUE (presetFolder.getChildFile (".Linked.xml.0000beef.saving").isSymbolicLink());
    EXPECT_TRUE (foreign.existsAsFile());
}

TEST_F (PresetFolderIndexTest, EachFolderIsSearchedOnceHoweverManyLinksLeadToIt)
{
    const auto shared = userFolder.home.getChildFile ("Shared");
    makeFile (shared.getChildFile ("Club.xml"), false);
    makeFile (shared.getChildFile ("sub/Dub.xml"), false);
    makeFile (presetFolder.getChildFile ("Own.xml"), false);
    link (shared, presetFolder.getChildFile ("Shared"));
    link (shared, presetFolder.getChildFile ("Again")); // two links to one folder
    link (shared, shared.getChildFile ("sub/Loop"));    // a loop with two ways round
    link (presetFolder, shared.getChildFile ("Back"));  // a loop through the top folder
    link (presetFolder, presetFolder.getChildFile ("Self"));

    const auto names = userNamesOf (presets.getPresetNames());
    ASSERT_EQ (names.size(), 3) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Own"));
    // Whichever link the system lists first gives the shared presets their names.
    const auto linkName = (names.contains ("Shared/Club") ? juce::String ("Shared") : juce::String ("Again"));
    EXPECT_TRUE (names.contains (linkName + "/Club")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains (linkName + "/sub/Dub")) << names.joinIntoString (", ");
}

TEST_F (PresetFolderIndexTest, TheSearchStopsAtItsDepthAndBehindLinksAtItsCount)
{
    PresetFolderIndex::Limits limits;
    limits.folderDepth = 3;
    limits.entriesBehindLinks = 40;
    constexpr int linkedPresets = 200, ownPresets = 60;

    // A link to a large tree, whatever the order in which the system lists it beside the user's own.
    const auto large = userFolder.home.getChildFile ("Large");
    for (int i = 0; i < linkedPresets; ++i)
        large.getChildFile ("Linked " + juce::String (i) + ".xml").create();
    link (large, presetFolder.getChildFile ("Large"));
    juce::StringArray own;
    for (int i = 0; i < ownPresets; ++i)
    {
        own.add ("Own/Preset " + juce::String (i));
        presetFolder.getChildFile (own[i] + ".xml").create();
    }
    presetFolder.getChildFile ("a/b/c/Three.xml").create();
    presetFolder.getChildFile ("a/b/c/d/Four.xml").create();

    const PresetFolderIndex index (limits);
    const auto names = index.getUserNames();
    int listedBehindLink = 0;
    for (const auto& name : names)
        listedBehindLink += name.startsWith ("Large/") ? 1 : 0;
    EXPECT_LE (listedBehindLink, limits.entriesBehindLinks);
    EXPECT_GT (listedBehindLink, 0);
    for (const auto& name : own)
        EXPECT_TRUE (names.contains (name)) << name;
    EXPECT_TRUE (names.contains ("a/b/c/Three"));
    EXPECT_FALSE (names.contains ("a/b/c/d/Four"));

    // All entries together, the folder's own included, are bounded as well.
    limits.entries = 30;
    const PresetFolderIndex smaller (limits);
    const auto fewer = smaller.getUserNames();
    EXPECT_LE (fewer.size(), limits.entries);
    EXPECT_GT (fewer.size(), 0);
}

TEST_F (PresetFolderIndexTest, AQueryNeverWaitsForAListingOnAnotherThread)
{
    writePresetFile ("Live/Club.xml", "<Lowkraft/>");
    PresetFolderIndex index;

    // The watch thread's first listing is held in the middle, as a slow folder would hold it.
    const auto testThread = std::this_thread::get_id();
    juce::WaitableEvent listingHeld, release;
    std::atomic<bool> held{ false };
    constexpr int holdLimitMs = 20000;
    index.setListingObserver (
        [&]
        {
            if (std::this_thread::get_id() != testThread && !held.exchange (true))
            {
                listingHeld.signal();
                release.wait (holdLimitMs);
            }
        });
    ASSERT_EQ (index.getUserNames(), juce::StringArray ({ "Live/Club" }));

    const PresetFolderIndex::Watch watch (index);
    // The fresh folder's times are too recent to trust, so the watch lists again at its first look.
    ASSERT_TRUE (listingHeld.wait (5000)) << "the watch thread did not list";

    // The editor's queries, known list or not, on a thread of their own so that the test can
    // tell a wait from an answer.
    std::atomic<bool> answered{ false };
    juce::StringArray kept, listedAgain;
    int place = -2;
    std::thread editor (
        [&]
        {
            kept = index.getUserNames();
            place = index.indexOf ("Live/Club");
            index.forget();
            listedAgain = index.getUserNames();
            answered = true;
        });
    const bool answeredDuringTheListing = waitFor ([&] { return answered.load(); }, 5000);
    release.signal();
    editor.join();

    EXPECT_TRUE (answeredDuringTheListing) << "the queries waited for the watch thread's listing";
    EXPECT_EQ (kept, juce::StringArray ({ "Live/Club" }));
    EXPECT_EQ (place, 0);
    EXPECT_EQ (listedAgain, juce::StringArray ({ "Live/Club" }));
}
