#pragma once

/** How the sub finds the source's pitch: the classic zero-crossing follower, or the precise
    periodicity tracker, which also keeps the sub silent while no pitch is found. */
enum class PitchTracking
{
    classic,
    precise
};

/** What every front starts with (a new plug-in instance, a new LV2 instance, the render tool) and
    what INIT and the factory presets give. */
inline constexpr PitchTracking defaultPitchTracking = PitchTracking::precise;

/** What a stored setting (a host's project, a user preset) that names no tracking means: it was
    written before the choice was stored at all, when every sub was classic. */
inline constexpr PitchTracking pitchTrackingOfUnnamedStores = PitchTracking::classic;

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
    // A setting, not a host parameter. Classic here, where the engine's reference outputs were
    // made; the fronts start from defaultPitchTracking.
    PitchTracking pitchTracking = PitchTracking::classic;
};

/** What the sub played at the last processed frame, for a display (the left channel): the pitch it
    followed and its own frequency, an octave or more below. No pitch is held while following is
    off (the sub stays at its fixed frequency), while the precise tracker holds the sub silent and
    while the classic follower has found no period for a while. */
struct SubReading
{
    bool following = false;
    bool pitchHeld = false;
    float followedPitchHz = 0.0f;
    float subFrequencyHz = 0.0f;

    /** What a display shows: the followed pitch while one is held, else 0. */
    float shownPitchHz() const noexcept { return pitchHeld ? followedPitchHz : 0.0f; }
    /** The sub while a pitch is held or at its fixed frequency with following off, else 0. */
    float shownSubHz() const noexcept { return pitchHeld || !following ? subFrequencyHz : 0.0f; }
};

/** Linear levels of the last processed block, index 0 = left, 1 = right. */
struct EngineStats
{
    float inputRms[2]{};
    float outputRms[2]{};
    float inputPeak[2]{};
    float outputPeak[2]{};
};
