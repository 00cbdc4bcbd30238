#include "FolderOpener.h"

namespace
{
constexpr int pollIntervalMs = 100;
/** xdg-open hands the folder to the file manager and returns at once on a desktop; one that is
    still running after this long is running the file manager itself. */
constexpr juce::uint32 giveUpWatchingAfterMs = 15000;
} // namespace

FolderOpener::~FolderOpener()
{
    stopTimer();
}

void FolderOpener::open (const juce::File& folder, std::function<void()> onFailure)
{
    stopTimer();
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
    auto callback = std::move (failureCallback);
    failureCallback = nullptr;
    if (failed && callback)
        callback();
}
