// The folder opener's handler process is waited for however its watch ends: nothing stays
// behind in the host as a zombie.
#include "editor/FolderOpener.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <thread>
#include <unistd.h>

namespace
{
/** This process's children as /proc shows them: how many, and how many have ended unwaited. */
struct Children
{
    int running = 0, zombies = 0;
};

Children childrenOfThisProcess()
{
    Children children;
    const auto self = juce::String (getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
        if (fields.size() < 2 || fields[1] != self)
            continue;
        (fields[0] == "Z" ? children.zombies : children.running) += 1;
    }
    return children;
}

class FolderOpenerTest : public ::testing::Test
{
protected:
    FolderOpenerTest()
    {
        tools.createDirectory();
        const auto handler = tools.getChildFile ("xdg-open");
        // A handler that takes a while, as one that starts a file manager does.
        handler.replaceWithText ("#!/bin/sh\nexec /bin/sleep 0.5\n", false, false, "\n");
        handler.setExecutePermission (true);
        previousPath = std::getenv ("PATH");
        setenv ("PATH", tools.getFullPathName().toRawUTF8(), 1);
    }

    ~FolderOpenerTest() override
    {
        setenv ("PATH", previousPath.c_str(), 1);
        tools.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const juce::File tools = juce::File::createTempFile ("lowkraft-tools");
    std::string previousPath;
};
} // namespace

TEST_F (FolderOpenerTest, EveryHandlerIsWaitedForWhenItEnds)
{
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const struct
    {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        { "the opener goes while its handler runs (the editor closed)",
          [&] { FolderOpener opener;
                opener.open (folder, [] {}); } },
        { "a second open while the first handler runs",
          [&] { FolderOpener opener;
                opener.open (folder, [] {});
                opener.open (folder, [] {});
                std::this_thread::sleep_for (std::chrono::milliseconds (1000)); } },
    };

    for (const auto& [what, run] : cases)
    {
        run();
        const auto until = juce::Time::getMillisecondCounter() + 3000;
        auto children = childrenOfThisProcess();
        while ((children.running > 0 || children.zombies > 0) && juce::Time::getMillisecondCounter() < until)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            children = childrenOfThisProcess();
        }
        EXPECT_EQ (children.zombies, 0) << what;
        EXPECT_EQ (children.running, 0) << what;
    }
}
