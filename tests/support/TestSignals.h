#pragma once

#include "ChannelBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

/** Small deterministic signals for the tests. Everything is computed in double from closed
    formulas and a seeded generator, so the samples are the same on every run. The generators fill
    any buffer with the framework's member names (getNumChannels, getNumSamples, setSample): a
    ChannelBuffer where the framework is absent, the framework's own buffer elsewhere. */
namespace TestSignals
{
constexpr double twoPi = 6.283185307179586;

/** A sine on every channel, from sample startSample of a sine that starts at phase 0. */
template <typename Buffer>
void fillSine (Buffer& buffer, double frequencyHz, double sampleRate, float amplitude, int startSample = 0)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i,
                              amplitude *
                                  static_cast<float> (std::sin (twoPi * frequencyHz * (startSample + i) / sampleRate)));
}

/** A stereo sine of the given frequency and amplitude on both channels, or on the left only. */
inline ChannelBuffer sine (double frequencyHz, float amplitude, int numSamples, double sampleRate,
                           bool leftOnly = false)
{
    ChannelBuffer buffer (2, numSamples);
    fillSine (buffer, frequencyHz, sampleRate, amplitude);
    if (leftOnly)
        std::fill_n (buffer.getWritePointer (1), numSamples, 0.0f);
    return buffer;
}

/** A stereo bass line: plucked notes at 41, 55, 82, 110, 65 and 130 Hz (a quarter second each),
    each with its second and third harmonic, the right channel a little quieter and later, and a
    little noise from the given seed. */
template <typename Buffer = ChannelBuffer> Buffer bassLine (int numSamples, double sampleRate, unsigned noiseSeed = 7)
{
    constexpr std::array<double, 6> notesHz{ 41.0, 55.0, 82.0, 110.0, 65.0, 130.0 };
    constexpr double noteSeconds = 0.25;
    constexpr double pluckDecaySeconds = 0.12;
    constexpr double rightDelaySeconds = 0.004;
    constexpr double rightGain = 0.8;
    constexpr double noiseLevel = 0.002;

    Buffer buffer (2, numSamples);
    std::mt19937 noise (noiseSeed);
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
} // namespace TestSignals
