#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The built-in demo: an 8-second stereo bass riff (notes from 41 Hz to 110 Hz, plucked envelopes),
    the same samples on every run, so the render tool can be tried with no file at hand. */
struct DemoRiff
{
    static constexpr double sampleRate = 48000.0;
    static constexpr double lengthSeconds = 8.0;

    static juce::AudioBuffer<float> render();
};
