#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

/** Fixed signals and settings that several engine tests share. Everything is computed in double
    from closed formulas and a seeded generator, so the samples are the same on every run. */
namespace engine_test_signals
{
constexpr double twoPi = 6.283185307179586;

/** A stereo bass line: plucked notes at 41, 55, 82, 110, 65 and 130 Hz (a quarter second each),
    each with its second and third harmonic, the right channel a little quieter and later, and a
    little seeded noise. */
inline juce::AudioBuffer<float> bassLine (int numSamples, double sampleRate)
{
    constexpr std::array<double, 6> notesHz{ 41.0, 55.0, 82.0, 110.0, 65.0, 130.0 };
    constexpr double noteSeconds = 0.25;
    constexpr double pluckDecaySeconds = 0.12;
    constexpr double rightDelaySeconds = 0.004;
    constexpr double rightGain = 0.8;
    constexpr double noiseLevel = 0.002;

    juce::AudioBuffer<float> buffer (2, numSamples);
    std::mt19937 noise (7);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    for (int channel = 0; channel < 2; ++channel)
    {
        const double delay = channel == 0 ? 0.0 : rightDelaySeconds;
        const double gain = channel == 0 ? 1.0 : rightGain;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = std::max (0.0, i / sampleRate - delay);
            const auto note = static_cast<size_t> (t / noteSeconds) % notesHz.size();
            const double sinceNote = std::fmod (t, noteSeconds);
            const double phase = twoPi * notesHz[note] * sinceNote;
            const double tone = std::sin (phase) + 0.3 * std::sin (2.0 * phase) + 0.15 * std::sin (3.0 * phase);
            const double pluck = std::exp (-sinceNote / pluckDecaySeconds) * (1.0 - std::exp (-sinceNote / 0.002));
            buffer.setSample (channel, i,
                              static_cast<float> (gain * 0.8 * pluck * tone + noiseLevel * uniform (noise)));
        }
    }
    return buffer;
}

/** A sine of the given frequency and amplitude on both channels, or on the left only. */
inline juce::AudioBuffer<float> sine (double frequencyHz, float amplitude, int numSamples, double sampleRate,
                                      bool leftOnly = false)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = static_cast<float> (amplitude * std::sin (twoPi * frequencyHz * i / sampleRate));
        buffer.setSample (0, i, value);
        if (!leftOnly)
            buffer.setSample (1, i, value);
    }
    return buffer;
}

/** The four factory settings: Deep Foundation, Bass Glue, Small Speaker, Wreck the Trawl. */
inline std::array<EngineSettings, 4> factorySettings()
{
    auto make = [] (float sub, float body, float bite, float movement, bool monoLows, bool follow, bool drive,
                    bool killTrench, float mix, float outputDb)
    { return EngineSettings{ sub, body, bite, movement, monoLows, follow, drive, killTrench, mix, outputDb }; };

    return { make (0.45f, 0.35f, 0.20f, 0.15f, true, true, false, false, 1.00f, 0.0f),
             make (0.28f, 0.48f, 0.08f, 0.35f, true, true, false, false, 1.00f, -1.0f),
             make (0.08f, 0.62f, 0.64f, 0.18f, true, false, true, true, 0.90f, -2.5f),
             make (0.58f, 0.72f, 0.72f, 0.60f, true, true, true, true, 0.82f, -4.0f) };
}

/** Settings that leave only the sanitised input: no sub, no harmonics, no mono sum, no drive,
    no trench, full mix, unity gain. Tests switch on the one stage they look at. */
inline EngineSettings neutralSettings()
{
    EngineSettings settings;
    settings.sub = 0.0f;
    settings.body = 0.0f;
    settings.bite = 0.0f;
    settings.movement = 0.0f;
    settings.monoLows = false;
    settings.follow = true;
    settings.drive = false;
    settings.killTrench = false;
    settings.mix = 1.0f;
    settings.outputDb = 0.0f;
    return settings;
}
} // namespace engine_test_signals
