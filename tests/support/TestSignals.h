#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Small deterministic signals for the tests. */
namespace TestSignals
{
inline void fillSine (juce::AudioBuffer<float>& buffer, double frequencyHz, double sampleRate, float amplitude,
                      int startSample = 0)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i,
                              amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequencyHz
                                                                        * (startSample + i) / sampleRate)));
}

/** A bass line with a few notes, different in left and right, and a little noise. */
inline juce::AudioBuffer<float> makeBassLine (int numSamples, double sampleRate, int seed = 1)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (seed);
    const double notesHz[] = { 41.2, 55.0, 82.4, 110.0, 61.7 };
    const int noteLength = static_cast<int> (sampleRate * 0.25);
    double phase[2] = { 0.0, 0.3 };
    for (int i = 0; i < numSamples; ++i)
    {
        const double frequency = notesHz[(i / noteLength) % 5];
        const double envelope = std::exp (-(i % noteLength) / (sampleRate * 0.12));
        for (int channel = 0; channel < 2; ++channel)
        {
            phase[channel] += juce::MathConstants<double>::twoPi * frequency * (channel == 0 ? 1.0 : 1.003) / sampleRate;
            const double tone = std::sin (phase[channel]) + 0.3 * std::sin (2.0 * phase[channel]);
            buffer.setSample (channel, i,
                              static_cast<float> (0.6 * envelope * tone + 0.01 * (random.nextFloat() - 0.5f)));
        }
    }
    return buffer;
}
} // namespace TestSignals
