/*
 * Prints a line for each check as it is made, counts passes and failures, and turns the two counts
 * into the exit code.
 */
#pragma once

#include <cstdio>
#include <string>

/** Collects the probe's checks and prints one line per check, then the totals. */
class ProbeChecks
{
public:
    bool check (bool passed, const std::string& what, const std::string& detail = {})
    {
        if (passed)
        {
            ++numPassed;
            std::printf ("ok   %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
        }
        else
        {
            ++numFailed;
            std::printf ("FAIL %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
        }
        /* Flushed line by line, so the results so far are not lost if the plug-in brings the
           process down. */
        std::fflush (stdout);
        return passed;
    }

    bool expectText (const std::string& actual, const std::string& expected, const std::string& what)
    {
        return check (actual == expected, what, "\"" + actual + "\"" + (actual == expected ? "" : ", expected \"" + expected + "\""));
    }

    int printTotals() const
    {
        std::printf ("%d passed, %d failed\n", numPassed, numFailed);
        /* A run without a single pass also gives 1, so a probe that checked nothing cannot report
           success. */
        return numFailed == 0 && numPassed > 0 ? 0 : 1;
    }

private:
    int numPassed = 0;
    int numFailed = 0;
};
