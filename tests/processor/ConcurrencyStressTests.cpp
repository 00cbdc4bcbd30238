// The audio thread, a host's state thread and the message thread working on one processor at the
// same time, as they do in a DAW: nothing races (run under ThreadSanitizer), the audio stays sane,
// and at the end the parameters and the preset name belong to one and the same write.
#include "presets/PresetTestSupport.h"
#include "editor/LowkraftAudioProcessorEditor.h"
#include "presets/FactoryPresets.h"
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace
{
using Values = std::array<float, ParameterIds::all.size()>;

// "mix" is the one parameter the host thread also sets on its own; the others only ever change
// together with a preset name.
constexpr size_t mixIndex = 8;

Values valuesOf (const juce::ValueTree& tree)
{
    Values values {};
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        values[i] = static_cast<float> (tree.getChildWithProperty ("id", ParameterIds::all[i]).getProperty ("value"));
    return values;
}

bool matches (const Values& a, const Values& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (i != mixIndex && std::abs (a[i] - b[i]) > 1.0e-4f)
            return false;
    return true;
}

/** Every preset name that can be written, with the values that go with it. */
struct Records
{
    std::map<juce::String, Values> values;
    std::vector<juce::MemoryBlock> stateBlocks;

    bool consistent (const juce::String& name, const Values& actual) const
    {
        // Save as and rename give the current values a name of their own under "Copies/": they
        // must still be the values of one whole write.
        if (name.startsWith (copiesFolder))
            return std::any_of (values.begin(), values.end(), [&] (const auto& record) { return matches (record.second, actual); });

        const auto found = values.find (name);
        return found != values.end() && matches (found->second, actual);
    }

    static inline const juce::String copiesFolder{ "Copies/" };
};

Records makeRecords()
{
    Records records;
    for (const auto& preset : factoryPresets)
        records.values[preset.name] = preset.values;

    for (int k = 0; k < 4; ++k)
    {
        LowkraftAudioProcessor source;
        for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        {
            auto* parameter = source.apvts.getParameter (ParameterIds::all[i]);
            parameter->setValueNotifyingHost (std::fmod (0.17f * static_cast<float> (k + 1) * static_cast<float> (i + 3), 1.0f));
        }
        const auto name = "Stress/State " + juce::String (k);
        source.presetManager.setCurrentPresetName (name);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        records.stateBlocks.push_back (block);
        records.values[name] = valuesOf (source.apvts.copyState());
    }
    return records;
}

/** The name and values inside a state block. */
std::pair<juce::String, Values> readBlock (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr)
        return {};
    const auto tree = juce::ValueTree::fromXml (*xml);
    return { tree.getProperty ("currentPreset").toString(), valuesOf (tree) };
}
} // namespace

TEST (Concurrency, AudioHostStateAndMessageThreadsTogether)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const TemporaryUserFolder userFolder; // saves below write override files
    const auto records = makeRecords();

    auto processor = std::make_unique<LowkraftAudioProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, 1024);
    processor->prepareToPlay (48000.0, 1024);
    auto editor = std::make_unique<LowkraftAudioProcessorEditor> (*processor);

    std::atomic<bool> running { true };
    std::atomic<int> audioFaults { 0 }, tornBlocks { 0 }, audioBlocks { 0 }, stateCalls { 0 };

    std::thread audio ([&]
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        int position = 0;
        while (running.load())
        {
            const int numSamples = 1 + random.nextInt (1024);
            buffer.setSize (2, numSamples, false, false, true);
            for (int i = 0; i < numSamples; ++i, ++position)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample (channel, i, 0.7f * std::sin (0.0072f * static_cast<float> (position)));
            processor->processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)) || std::abs (buffer.getSample (channel, i)) > 16.0f)
                        ++audioFaults;
            ++audioBlocks;
        }
    });

    std::thread hostState ([&]
    {
        juce::Random random (2);
        auto* mix = processor->apvts.getParameter (ParameterIds::mix);
        while (running.load())
        {
            switch (random.nextInt (3))
            {
                case 0:
                {
                    juce::MemoryBlock block;
                    processor->getStateInformation (block);
                    const auto [name, values] = readBlock (block);
                    if (! records.consistent (name, values))
                        ++tornBlocks;
                    break;
                }
                case 1:
                {
                    const auto& block = records.stateBlocks[(size_t) random.nextInt ((int) records.stateBlocks.size())];
                    processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
                    break;
                }
                default:
                    mix->beginChangeGesture();
                    mix->setValueNotifyingHost (random.nextFloat());
                    mix->endChangeGesture();
                    break;
            }
            ++stateCalls;
        }
    });

    // This thread is the message thread: preset operations, the modified mark, the editor's tick.
    juce::Random random (3);
    auto& presets = processor->presetManager;
    int messageCalls = 0;
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto copy = Records::copiesFolder + juce::String (random.nextInt (3));
        switch (random.nextInt (9))
        {
            case 0: presets.loadFactoryPreset (factoryPresets[(size_t) random.nextInt (4)].name); break;
            case 1: presets.loadPreset ("Stress/State " + juce::String (random.nextInt (4))); break;
            case 2: presets.saveCurrentPreset(); break;
            case 3: (void) presets.isModified(); break;
            case 4:
                processor->setPitchTracking (random.nextBool() ? PitchTracking::precise : PitchTracking::classic);
                break;
            case 5: presets.savePresetAs (copy, true); break;
            case 6: presets.renamePreset (copy, Records::copiesFolder + juce::String (random.nextInt (3))); break;
            case 7: presets.deletePreset (copy); break;
            default: editor->tick(); break;
        }
        ++messageCalls;
    }

    running.store (false);
    audio.join();
    hostState.join();

    EXPECT_GT (audioBlocks.load(), 0);
    EXPECT_GT (stateCalls.load(), 0);
    EXPECT_GT (messageCalls, 0);
    EXPECT_EQ (audioFaults.load(), 0);
    EXPECT_EQ (tornBlocks.load(), 0);

    const auto finalName = presets.getCurrentPresetName();
    EXPECT_TRUE (records.consistent (finalName, valuesOf (processor->apvts.copyState()))) << finalName;

    editor.reset();
}
