#pragma once

#include <algorithm>

/** A setting that glides to each new value sample by sample: a straight line from where it is to
    the newest target over a fixed number of frames, after which it holds the target exactly. A
    target that changes mid-way starts a new line from the value reached. Each value is computed
    from the line's start (start + k step), so no rounding piles up along the way. */
struct SettingRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float start = 0.0f;
    float step = 0.0f;
    int length = 0;    // frames of the current line
    int remaining = 0; // frames still to go; 0 once arrived

    /** No glide: the value is the target at once. */
    void jumpTo (float value) noexcept
    {
        current = target = start = value;
        step = 0.0f;
        length = remaining = 0;
    }

    void glideTo (float value, int frames) noexcept
    {
        if (value == target)
            return;
        target = value;
        start = current;
        length = remaining = std::max (frames, 1);
        step = (target - start) / static_cast<float> (length);
    }

    bool isGliding() const noexcept { return remaining > 0; }

    /** The value of the next frame. The last step lands on the target itself. */
    float next() noexcept
    {
        if (remaining > 0)
            current = --remaining == 0 ? target : start + static_cast<float> (length - remaining) * step;
        return current;
    }
};
