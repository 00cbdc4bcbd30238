// The demo riff through the render tool: every --set value reaches the chain, and the factory
// settings add weight below 60 Hz.

#include "support/FactoryPresetTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Runs lowkraft-render on the demo riff with the given --set values and reads the result back. */
juce::AudioBuffer<float> renderDemo (const juce::StringArray& assignments)
{
    const auto output = juce::File::createTempFile (".wav");
    juce::StringArray command{ LOWKRAFT_RENDER_TOOL, "--demo" };
    for (const auto& assignment : assignments)
        command.addArray ({ "--set", assignment });
    command.add (output.getFullPathName());

    juce::ChildProcess tool;
    juce::AudioBuffer<float> rendered;
    if (tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr) &&
        tool.waitForProcessToFinish (60000) && tool.getExitCode() == 0)
    {
        juce::WavAudioFormat wav;
        if (std::unique_ptr<juce::AudioFormatReader> reader{
                wav.createReaderFor (output.createInputStream().release(), true) })
        {
            rendered.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&rendered, 0, rendered.getNumSamples(), 0, true, true);
        }
    }
    output.deleteFile();
    return rendered;
}

/** Energy below 60 Hz: both channels through a fourth-order Butterworth low-pass (two cookbook
    sections, Q = 1/sqrt 2), in double precision, squared and summed. */
double energyBelow60Hz (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    constexpr double cutoffHz = 60.0;
    const double w0 = 2.0 * juce::MathConstants<double>::pi * cutoffHz / sampleRate;
    const double alpha = std::sin (w0) / std::sqrt (2.0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - std::cos (w0)) * 0.5 / a0, b1 = (1.0 - std::cos (w0)) / a0, b2 = b0;
    const double a1 = -2.0 * std::cos (w0) / a0, a2 = (1.0 - alpha) / a0;

    double energy = 0.0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        double s1[2]{}, s2[2]{};
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double v = buffer.getSample (channel, i);
            for (int section = 0; section < 2; ++section)
            {
                const double out = b0 * v + s1[section];
                s1[section] = b1 * v - a1 * out + s2[section];
                s2[section] = b2 * v - a2 * out;
                v = out;
            }
            energy += v * v;
        }
    }
    return energy;
}

/** A factory preset's values as --set assignments. */
juce::StringArray assignmentsOf (const FactoryPresetTable::Preset& preset)
{
    juce::StringArray assignments;
    for (size_t i = 0; i < FactoryPresetTable::parameterIds.size(); ++i)
        assignments.add (juce::String (FactoryPresetTable::parameterIds[i]) + "=" + juce::String (preset.values[i]));
    return assignments;
}

constexpr double demoSampleRate = 48000.0;
} // namespace

TEST (DemoRender, EverySetValueReachesTheChain)
{
    const auto defaults = renderDemo ({});
    ASSERT_GT (defaults.getNumSamples(), 0);

    // Each away from its default: the ten parameters in table order.
    for (const auto* assignment : { "sub=1", "body=1", "bite=1", "movement=1", "monoLows=0", "follow=0", "drive=1",
                                    "killTrench=1", "mix=0.5", "output=-6" })
    {
        SCOPED_TRACE (assignment);
        const auto changed = renderDemo ({ assignment });
        ASSERT_EQ (changed.getNumSamples(), defaults.getNumSamples());
        float largestDifference = 0.0f;
        for (int channel = 0; channel < defaults.getNumChannels(); ++channel)
            for (int i = 0; i < defaults.getNumSamples(); ++i)
                largestDifference = std::max (
                    largestDifference, std::abs (changed.getSample (channel, i) - defaults.getSample (channel, i)));
        EXPECT_GT (largestDifference, 1.0e-3f);
    }
}

TEST (DemoRender, FactorySettingsAddEnergyBelow60Hz)
{
    const auto dry = renderDemo ({ "mix=0" });
    ASSERT_GT (dry.getNumSamples(), 0);
    const double dryEnergy = energyBelow60Hz (dry, demoSampleRate);

    for (const auto& preset : FactoryPresetTable::presets)
    {
        const auto processed = renderDemo (assignmentsOf (preset));
        const double gainDb = 10.0 * std::log10 (energyBelow60Hz (processed, demoSampleRate) / dryEnergy);
        EXPECT_GT (gainDb, 0.5) << preset.name; // measured: about +4 to +9 dB
    }
}
