#include "editor/RefreshPacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** What arrives, and when (ms). */
struct Arrival
{
    enum Kind
    {
        blank,
        timer
    } kind;
    double atMs;
};

/** The times at which the pacing ticks for a sequence of arrivals, and whether the timer stands in
    after each. */
struct Outcome
{
    std::vector<double> tickTimes;
    std::vector<bool> standingIn;
};

Outcome run (const std::vector<Arrival>& arrivals)
{
    RefreshPacing pacing;
    Outcome outcome;
    for (const auto& a : arrivals)
    {
        const bool ticked = a.kind == Arrival::blank ? pacing.blankArrived (a.atMs) : pacing.timerFired (a.atMs);
        if (ticked)
            outcome.tickTimes.push_back (a.atMs);
        outcome.standingIn.push_back (pacing.isStandingIn());
    }
    return outcome;
}

/** Blanks at a steady rate for a second, the timer looking in at its checking interval as it would. */
std::vector<Arrival> steadyBlanks (double rateHz, double seconds = 1.0)
{
    std::vector<Arrival> arrivals;
    const double period = 1000.0 / rateHz;
    double nextCheck = RefreshPacing::checkIntervalMs;
    for (int i = 1; i * period <= seconds * 1000.0; ++i)
    {
        const double t = i * period;
        while (nextCheck < t)
        {
            arrivals.push_back ({ Arrival::timer, nextCheck });
            nextCheck += RefreshPacing::checkIntervalMs;
        }
        arrivals.push_back ({ Arrival::blank, t });
    }
    return arrivals;
}

struct RateCase
{
    double blankRateHz;
    int blanksPerTick;
};

class BlankRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (BlankRates, TicksOnEveryNthBlankAndNeverCloserThanTheGap)
{
    const auto [rate, blanksPerTick] = GetParam();
    const auto outcome = run (steadyBlanks (rate));

    ASSERT_GE (outcome.tickTimes.size(), 2u);
    const double period = 1000.0 / rate;
    for (size_t i = 1; i < outcome.tickTimes.size(); ++i)
    {
        const double gap = outcome.tickTimes[i] - outcome.tickTimes[i - 1];
        EXPECT_GE (gap, RefreshPacing::minimumTickGapMs);
        EXPECT_NEAR (gap, blanksPerTick * period, 1.0e-6) << "tick " << i << " at " << rate << " Hz";
    }
    // Blanks keep arriving: the timer never takes over.
    EXPECT_FALSE (outcome.standingIn.back());
}

INSTANTIATE_TEST_SUITE_P (RefreshPacing, BlankRates,
                          ::testing::Values (RateCase{ 60.0, 2 }, RateCase{ 75.0, 2 }, RateCase{ 100.0, 3 },
                                             RateCase{ 144.0, 4 }, RateCase{ 165.0, 5 }, RateCase{ 30.0, 1 }));

TEST (RefreshPacing, TheTimerTicksUntilTheFirstBlank)
{
    RefreshPacing pacing;
    EXPECT_TRUE (pacing.isStandingIn());
    EXPECT_EQ (pacing.timerIntervalMs(), RefreshPacing::standInIntervalMs);
    EXPECT_TRUE (pacing.timerFired (33.0));
    EXPECT_TRUE (pacing.timerFired (66.0));

    // The first blank takes over and the timer only looks in from then on.
    EXPECT_TRUE (pacing.blankArrived (99.0));
    EXPECT_FALSE (pacing.isStandingIn());
    EXPECT_EQ (pacing.timerIntervalMs(), RefreshPacing::checkIntervalMs);
    EXPECT_FALSE (pacing.timerFired (150.0));
}

TEST (RefreshPacing, ABlankTooSoonAfterATimerTickWaits)
{
    RefreshPacing pacing;
    EXPECT_TRUE (pacing.timerFired (100.0));
    EXPECT_FALSE (pacing.blankArrived (110.0));
    EXPECT_TRUE (pacing.blankArrived (125.0));
}

TEST (RefreshPacing, TheTimerStandsInWhenBlanksStopAndGivesWayWhenTheyReturn)
{
    RefreshPacing pacing;
    // Blanks at 60 Hz until about 500 ms (then a window hidden, say).
    double t = 0.0;
    for (int i = 1; i <= 30; ++i)
    {
        t = i * 1000.0 / 60.0;
        pacing.blankArrived (t);
    }
    const double lastBlank = t;

    // A check within 100 ms of the last blank leaves the blanks in charge; the next one stands in
    // and ticks at once, and the timer ticks at every stand-in interval after it.
    EXPECT_FALSE (pacing.timerFired (lastBlank + 60.0));
    EXPECT_FALSE (pacing.isStandingIn());
    EXPECT_TRUE (pacing.timerFired (lastBlank + 310.0));
    EXPECT_TRUE (pacing.isStandingIn());
    EXPECT_EQ (pacing.timerIntervalMs(), RefreshPacing::standInIntervalMs);
    for (int i = 1; i <= 10; ++i)
        EXPECT_TRUE (pacing.timerFired (lastBlank + 310.0 + i * RefreshPacing::standInIntervalMs)) << i;

    // A returning blank ticks (far enough from the last tick) and takes over again.
    const double back = lastBlank + 310.0 + 10 * RefreshPacing::standInIntervalMs + 30.0;
    EXPECT_TRUE (pacing.blankArrived (back));
    EXPECT_FALSE (pacing.isStandingIn());
    EXPECT_FALSE (pacing.timerFired (back + 20.0));
    EXPECT_EQ (pacing.timerIntervalMs(), RefreshPacing::checkIntervalMs);
}
} // namespace
