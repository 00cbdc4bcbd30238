/*
 * Passes blanks and timer callbacks to RefreshPacing, calls the refresh when a tick is due, and
 * resets the timer's interval when standing in begins or ends.
 */
#include "RefreshClock.h"

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

RefreshClock::RefreshClock (juce::Component& windowContent, std::function<void()> refreshToCall)
    : refresh (std::move (refreshToCall))
    , blanks (&windowContent, [this] { blank(); })
{
    followPacing();
}

RefreshClock::~RefreshClock()
{
    stopTimer();
}

void RefreshClock::blank()
{
    // Read before blankArrived(), which clears the flag; afterwards the change could not be
    // noticed.
    const bool wasStandingIn = pacing.isStandingIn();
    if (pacing.blankArrived (nowMs()))
        refresh();
    if (wasStandingIn)
        followPacing();
}

void RefreshClock::timerCallback()
{
    const bool wasStandingIn = pacing.isStandingIn();
    if (pacing.timerFired (nowMs()))
        refresh();
    if (wasStandingIn != pacing.isStandingIn())
        followPacing();
}

void RefreshClock::followPacing()
{
    startTimer (pacing.timerIntervalMs());
}
