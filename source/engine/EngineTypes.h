#pragma once

/** How the sub finds the source's pitch: the classic zero-crossing follower, or the precise
    periodicity tracker, which also keeps the sub silent while no pitch is found. */
enum class PitchTracking
{
    classic,
    precise
};

/** The per-block parameter snapshot that the processor hands to the engine. The defaults equal
    the parameters' defaults. */
struct EngineSettings
{
    float sub = 0.45f;
    float body = 0.35f;
    float bite = 0.2f;
    float movement = 0.15f;
    bool monoLows = true;
    bool follow = true;
    bool drive = false;
    bool killTrench = false;
    float mix = 1.0f;
    float outputDb = 0.0f;
    PitchTracking pitchTracking = PitchTracking::classic; // a setting, not a host parameter
};

/** Linear levels of the last processed block, index 0 = left, 1 = right. */
struct EngineStats
{
    float inputRms[2]{};
    float outputRms[2]{};
    float inputPeak[2]{};
    float outputPeak[2]{};
};
