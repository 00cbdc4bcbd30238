#include "FolderOpener.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int pollIntervalMs = 100;
/** xdg-open hands the folder to the file manager and returns at once on a desktop; one that is
    still running after this long is running the file manager itself. */
constexpr juce::uint32 giveUpWatchingAfterMs = 15000;

/** Waits for the handlers that nobody watches any more (one given up on, one still running when
    its editor closed), so that none stays behind in the host as a zombie once it ends. One
    thread for the whole process, idle while there is nothing to wait for; it lives until the
    module is unloaded, since a handler may end long after every editor has closed. */
class HandlerReaper : private juce::Thread
{
public:
    static HandlerReaper& get()
    {
        static HandlerReaper reaper;
        return reaper;
    }

    void adopt (std::unique_ptr<juce::ChildProcess> handler)
    {
        {
            const juce::ScopedLock lock (handlersLock);
            handlers.push_back (std::move (handler));
        }
        if (!isThreadRunning())
            startThread (juce::Thread::Priority::background);
        notify();
    }

private:
    HandlerReaper() : juce::Thread ("Lowkraft folder opener") {}
    ~HandlerReaper() override { stopThread (2 * pollIntervalMs); }

    void run() override
    {
        while (!threadShouldExit())
        {
            bool waiting = false;
            {
                const juce::ScopedLock lock (handlersLock);
                // isRunning collects the exit status of a handler that has ended.
                handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                                [] (const auto& handler) { return !handler->isRunning(); }),
                                handlers.end());
                waiting = !handlers.empty();
            }
            wait (waiting ? pollIntervalMs : -1);
        }
    }

    juce::CriticalSection handlersLock;
    std::vector<std::unique_ptr<juce::ChildProcess>> handlers;
};
} // namespace

FolderOpener::~FolderOpener()
{
    stopTimer();
    letGoOfHandler();
}

void FolderOpener::letGoOfHandler()
{
    if (handler != nullptr && handler->isRunning())
        HandlerReaper::get().adopt (std::move (handler));
    handler.reset();
}

void FolderOpener::open (const juce::File& folder, std::function<void()> onFailure)
{
    stopTimer();
    letGoOfHandler();
    failureCallback = std::move (onFailure);

#if JUCE_LINUX || JUCE_BSD
    // Output to /dev/null: nobody reads it, and a full pipe would stall the handler.
    handler = std::make_unique<juce::ChildProcess>();
    if (!handler->start (juce::StringArray{ "xdg-open", folder.getFullPathName() }, 0))
    {
        finish (true);
        return;
    }
    startedAtMs = juce::Time::getMillisecondCounter();
    startTimer (pollIntervalMs);
#else
    folder.revealToUser();
    failureCallback = nullptr;
#endif
}

void FolderOpener::timerCallback()
{
    if (handler == nullptr)
    {
        stopTimer();
        return;
    }

    if (handler->isRunning())
    {
        if (juce::Time::getMillisecondCounter() - startedAtMs > giveUpWatchingAfterMs)
            finish (false);
        return;
    }

    // A handler that could not be found at all ends with the child's own exit code, 255.
    finish (handler->getExitCode() != 0);
}

void FolderOpener::finish (bool failed)
{
    stopTimer();
    letGoOfHandler();
    auto callback = std::move (failureCallback);
    failureCallback = nullptr;
    if (failed && callback)
        callback();
}
