#pragma once

#include "engine/PreciseTracker.h"

/** Sums that more than one part of the precise tracker takes. */
namespace lowkraft::tracking
{
/** The four lanes added in pairs. */
inline float sumOfLanes (Float4 a) noexcept
{
    return (a.lane (0) + a.lane (1)) + (a.lane (2) + a.lane (3));
}

/** The sum of a history's squares, newest first, weighted by the window's decay per sample. */
inline float windowedEnergy (const float* newestFirst, float window) noexcept
{
    float energy = 0.0f, weight = 1.0f;
    for (int i = 0; i < PreciseTracker::historyLength; ++i)
    {
        energy += weight * newestFirst[i] * newestFirst[i];
        weight *= window;
    }
    return energy;
}
} // namespace lowkraft::tracking
