#pragma once

#include "RefreshPacing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Calls a refresh about 30 times a second on the message thread, paced by RefreshPacing: on the
    vertical blanks of whichever window holds the component (it follows the component into and out
    of windows), with a timer standing in where none arrive. On Linux the framework paints a
    window's pending repaints right after its blank listeners, so what a tick asks for is painted in
    the same wake-up. */
class RefreshClock : private juce::Timer
{
public:
    RefreshClock (juce::Component& windowContent, std::function<void()> refresh);
    ~RefreshClock() override;

    bool isStandingIn() const { return pacing.isStandingIn(); }

private:
    void timerCallback() override;
    void blank();
    void followPacing();

    RefreshPacing pacing;
    std::function<void()> refresh;
    juce::VBlankAttachment blanks;

    JUCE_DECLARE_NON_COPYABLE (RefreshClock)
};
