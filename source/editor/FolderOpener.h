#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Opens a folder in the system's file manager and says when that did not work, so that the
    editor can show the folder's path instead.

    On Linux it runs the desktop's default handler, xdg-open, and watches how it ends: the
    framework's own reveal call there starts the handler detached and cannot tell whether
    anything opened. Elsewhere it is the framework's reveal call, which never reports a failure. */
class FolderOpener : private juce::Timer
{
public:
    FolderOpener() = default;
    ~FolderOpener() override;

    /** Starts opening the folder; `onFailure` runs later on the message thread if the handler
        could not be started or ended with an error. A handler still running after a while is
        taken to have worked (some run the file manager in the foreground). Every handler is waited
    for when it ends, whether or not anything still watches it. */
    void open (const juce::File& folder, std::function<void()> onFailure);

private:
    void timerCallback() override;
    void finish (bool failed);
    /** Hands a handler that is still running to a waiter of the whole process. */
    void letGoOfHandler();

    std::unique_ptr<juce::ChildProcess> handler;
    std::function<void()> failureCallback;
    juce::uint32 startedAtMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderOpener)
};
