#pragma once

// What the precise tracker's tests share: a tracker fed as the engine feeds it, and synthetic notes.

#include "engine/PreciseTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace preciseTrackerTests
{
inline constexpr float sampleRate = 48000.0f;
inline constexpr double twoPi = 6.283185307179586;

inline double centsBetween (double a, double b)
{
    return std::abs (1200.0 * std::log2 (a / b));
}

/** A tracker fed with the input, as the engine runs it. */
struct TrackerFixture
{
    explicit TrackerFixture (float rate = sampleRate)
        : constants (PreciseTracker::makeBlockConstants (rate, true))
    {
    }

    std::unique_ptr<PreciseTracker::Analysis> analysis = std::make_unique<PreciseTracker::Analysis>();
    PreciseTracker tracker;
    PreciseTracker::BlockConstants constants;
    PreciseTracker::Output last{};
    float largestVoicing = 0.0f;

    void step (float x)
    {
        last = tracker.process (lowkraft::Float4::broadcast (x), constants, *analysis);
        largestVoicing = std::max (largestVoicing, voicing());
    }

    void run (const std::vector<float>& samples)
    {
        for (auto x : samples)
            step (x);
    }

    float rawPitch() const { return tracker.rawPitch.lane (0); }
    float confidence() const { return tracker.confidence.lane (0); }
    float voicing() const { return last.voicing.lane (0); }
    float glidedPitch() const { return last.pitchHz.lane (0); }
    bool holdsAPitch() const { return confidence() >= PreciseTracker::confidenceThreshold; }
    /** The sub the held pitch gives: the frequency that matters, whichever octave the tracker holds. */
    double heldSubHz() const { return PreciseTracker::subFrequency (rawPitch()); }
};

/** Partials of a fundamental: amplitude of the 1st, 2nd, 3rd ... harmonic. */
inline std::vector<float> tone (double fundamentalHz, double seconds, std::vector<double> partials, double level = 0.5,
                                double rate = sampleRate)
{
    std::vector<float> samples ((size_t) (seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double sum = 0.0;
        for (size_t h = 0; h < partials.size(); ++h)
            sum += partials[h] * std::sin (twoPi * fundamentalHz * (double) (h + 1) * (double) i / rate);
        samples[i] = (float) (level * sum);
    }
    return samples;
}

/** A tone whose fundamental moves (in Hz per sample), phase-continuous, with three partials. */
inline std::vector<float> movingTone (const std::vector<double>& fundamentalHz, double level = 0.5)
{
    std::vector<float> samples (fundamentalHz.size());
    double phase = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = (float) (level * (0.8 * std::sin (phase) + std::sin (2.0 * phase) + 0.5 * std::sin (3.0 * phase)));
        phase = std::fmod (phase + twoPi * fundamentalHz[i] / sampleRate, 1000.0 * twoPi);
    }
    return samples;
}

/** Samples from the start of `samples` until the sub of the tracker's glided pitch is within 30
    cents of the target's sub for good (the whole length when it never is). */
inline int samplesUntilInTune (TrackerFixture& fixture, const std::vector<float>& samples, double targetHz)
{
    const double targetSubHz = PreciseTracker::subFrequency ((float) targetHz);
    int inTuneFrom = (int) samples.size();
    for (size_t i = 0; i < samples.size(); ++i)
    {
        fixture.step (samples[i]);
        const bool inTune = centsBetween (PreciseTracker::subFrequency (fixture.glidedPitch()), targetSubHz) <= 30.0;
        if (!inTune)
            inTuneFrom = (int) samples.size();
        else if (inTuneFrom == (int) samples.size())
            inTuneFrom = (int) i;
    }
    return inTuneFrom;
}

inline std::vector<float> whiteNoise (double seconds, float rms, unsigned seed)
{
    std::mt19937 random (seed);
    const float amplitude = rms * std::sqrt (3.0f);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> samples ((size_t) (seconds * sampleRate));
    for (auto& x : samples)
        x = uniform (random);
    return samples;
}
/** The voicing of every sample of a run. */
inline std::vector<float> voicingsOver (TrackerFixture& fixture, const std::vector<float>& samples)
{
    std::vector<float> voicings;
    voicings.reserve (samples.size());
    for (auto x : samples)
    {
        fixture.step (x);
        voicings.push_back (fixture.voicing());
    }
    return voicings;
}

inline float largestStep (const std::vector<float>& values)
{
    float largest = 0.0f;
    for (size_t i = 1; i < values.size(); ++i)
        largest = std::max (largest, std::abs (values[i] - values[i - 1]));
    return largest;
}
} // namespace preciseTrackerTests
