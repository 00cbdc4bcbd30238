#pragma once

#include <optional>

/** When the editor refreshes, decided from the times at which the window's vertical blanks and a
    timer arrive: about 30 times a second, on blanks where they arrive (every 2nd at 60 Hz, every
    3rd at 100 Hz, never closer than 25 ms), so that a tick and the repaints it asks for share the
    window's own wake-up. Where no blank has arrived for 100 ms (no window yet, a display or
    platform that gives none), the timer stands in at 33 ms; otherwise it only looks every 250 ms
    whether blanks still arrive. Times are in milliseconds on one steady clock. */
class RefreshPacing
{
public:
    static constexpr double minimumTickGapMs = 25.0;
    static constexpr int standInIntervalMs = 33;
    static constexpr double blankSilenceMs = 100.0;
    static constexpr int checkIntervalMs = 250;

    /** A vertical blank at nowMs: whether to tick now. Blanks end the timer's standing in. */
    bool blankArrived (double nowMs);

    /** The timer fired at nowMs: whether to tick now. */
    bool timerFired (double nowMs);

    /** Whether the timer ticks in place of blanks (as it does until the first blank). */
    bool isStandingIn() const { return standingIn; }

    /** What the timer's interval should be now. */
    int timerIntervalMs() const { return standingIn ? standInIntervalMs : checkIntervalMs; }

private:
    bool tickIfDue (double nowMs);

    std::optional<double> lastBlankMs, lastTickMs;
    bool standingIn = true;
};
