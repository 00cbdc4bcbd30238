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

    ASSERT_TRUE (folder.getChildFile ("Dub.xml").replaceWithText ("<Lowkraft/>"));
    EXPECT_TRUE (waitFor ([&] { return presets.getPresetListChangeCount() != before; }));
    EXPECT_TRUE (presets.getPresetNames().contains ("Elsewhere/Dub"));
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
