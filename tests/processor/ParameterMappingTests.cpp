// Each host parameter reaches the engine setting it is meant for: one parameter at a time moves
// away from its default, and the processor's output must equal the scalar model of the chain given
// exactly that setting. Two parameters swapped in the processor fail the row of either.
#include "engine/ScalarReferenceChain.h"
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 12;

/** One parameter, the real-world value it is set to, and where that value belongs in the
    engine's settings. No value equals another parameter's default, so a swap always shows. */
struct Row
{
    const char* id;
    float value;
    std::function<void (EngineSettings&, float)> intended;
};

const Row rows[] = {
    { ParameterIds::sub, 0.9f, [] (EngineSettings& s, float v) { s.sub = v; } },
    { ParameterIds::body, 0.9f, [] (EngineSettings& s, float v) { s.body = v; } },
    { ParameterIds::bite, 0.9f, [] (EngineSettings& s, float v) { s.bite = v; } },
    { ParameterIds::movement, 0.9f, [] (EngineSettings& s, float v) { s.movement = v; } },
    { ParameterIds::monoLows, 0.0f, [] (EngineSettings& s, float v) { s.monoLows = v > 0.5f; } },
    { ParameterIds::follow, 0.0f, [] (EngineSettings& s, float v) { s.follow = v > 0.5f; } },
    { ParameterIds::drive, 1.0f, [] (EngineSettings& s, float v) { s.drive = v > 0.5f; } },
    { ParameterIds::killTrench, 1.0f, [] (EngineSettings& s, float v) { s.killTrench = v > 0.5f; } },
    { ParameterIds::mix, 0.5f, [] (EngineSettings& s, float v) { s.mix = v; } },
    { ParameterIds::output, -6.0f, [] (EngineSettings& s, float v) { s.outputDb = v; } },
};

/** The engine settings that the parameters stand for, built by this table from the values the
    processor holds (each on its range's grid), never from the processor's own mapping. */
EngineSettings intendedSettings (LowkraftAudioProcessor& processor)
{
    EngineSettings settings;
    for (const auto& row : rows)
        row.intended (settings, processor.apvts.getRawParameterValue (row.id)->load());
    settings.pitchTracking = processor.getPitchTracking(); // no parameter: a setting beside them
    return settings;
}

/** The processor's output for the input in fixed blocks, with at most one parameter set, and the
    settings that its parameters are meant to give the engine. */
std::pair<juce::AudioBuffer<float>, EngineSettings> processed (const juce::AudioBuffer<float>& input, const Row* row)
{
    LowkraftAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (row != nullptr)
    {
        auto* parameter = processor.apvts.getParameter (row->id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (row->value));
        EXPECT_NEAR (processor.apvts.getRawParameterValue (row->id)->load(), row->value, 1.0e-6f) << row->id;
    }

    auto output = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
        processor.processBlock (block, midi);
    }
    return { output, intendedSettings (processor) };
}

/** The scalar model's output for the same input and blocks, from the given settings. */
juce::AudioBuffer<float> modelled (const juce::AudioBuffer<float>& input, const EngineSettings& settings)
{
    // The processor runs its blocks with denormals off; so does the model here.
    const juce::ScopedNoDenormals noDenormals;
    scalar_reference::Chain chain;
    chain.prepare (sampleRate);

    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
        chain.process (output.getWritePointer (0, start), output.getWritePointer (1, start), blockSize, settings);
    return output;
}

int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    int differences = 0;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differences += a.getSample (channel, i) != b.getSample (channel, i) ? 1 : 0;
    return differences;
}
} // namespace

TEST (ParameterMapping, EachParameterDrivesItsOwnEngineSetting)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    // Left and right differ, so that the mono sum of the lows is heard as well.
    const auto input = TestSignals::bassLine<juce::AudioBuffer<float>> (blockSize * numBlocks, sampleRate);
    const auto [withDefaults, defaultSettings] = processed (input, nullptr);
    ASSERT_EQ (countDifferences (withDefaults, modelled (input, defaultSettings)), 0);

    for (const auto& row : rows)
    {
        const auto [output, intended] = processed (input, &row);
        const auto expected = modelled (input, intended);

        // The row's setting is heard at all: without that a swap could go unnoticed.
        EXPECT_GT (countDifferences (expected, withDefaults), 0) << row.id;
        EXPECT_EQ (countDifferences (output, expected), 0) << row.id;
    }
}
