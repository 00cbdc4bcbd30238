/*
 * Blanks and timer share one last tick time, so changing from one to the other still keeps the
 * minimum gap.
 */
#include "RefreshPacing.h"

bool RefreshPacing::blankArrived (double nowMs)
{
    lastBlankMs = nowMs;
    standingIn = false;
    return tickIfDue (nowMs);
}

bool RefreshPacing::timerFired (double nowMs)
{
    if (!standingIn)
    {
        if (lastBlankMs.has_value() && nowMs - *lastBlankMs <= blankSilenceMs)
            return false;
        standingIn = true;
    }
    return tickIfDue (nowMs);
}

bool RefreshPacing::tickIfDue (double nowMs)
{
    if (lastTickMs.has_value() && nowMs - *lastTickMs < minimumTickGapMs)
        return false;
    // Refused arrivals leave this time alone: with blanks at 0, 16.7 and 33.3 ms, the ticks fall
    // at 0 and 33.3.
    lastTickMs = nowMs;
    return true;
}
