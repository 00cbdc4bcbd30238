#include "LowkraftAudioProcessor.h"

#include "ParameterIds.h"
#include "editor/LowkraftAudioProcessorEditor.h"
#include "presets/StoredTree.h"

#include <cmath>

namespace
{
constexpr float silenceDb = -100.0f;

/** The root property of the state block that carries the current preset name. It lives only in
    the block, never in the live parameter tree. */
const juce::Identifier currentPresetProperty ("currentPreset");

void fillMeter (LowkraftAudioProcessor::MeterValues& meter)
{
    for (auto& value : meter)
        value.store (silenceDb, std::memory_order_relaxed);
}

/** A switch whose normalised value, as hosts and the parameter tree read it, is exactly 0 or 1.
    A host may set an in-between value (automation, a controller); the framework's switch keeps it
    raw, and a restore that leaves the switch's on/off state unchanged then skips it, so a host would
    read the old in-between value back instead of the restored one. On is the framework's own
    reading: a value of at least 0.5, the same that its range rounds to 1. */
class Switch : public juce::AudioParameterBool
{
public:
    using AudioParameterBool::AudioParameterBool;

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace

LowkraftAudioProcessor::LowkraftAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Lowkraft", createParameterLayout()),
      presetManager (apvts),
      parameterValues { apvts.getRawParameterValue (ParameterIds::sub),
                        apvts.getRawParameterValue (ParameterIds::body),
                        apvts.getRawParameterValue (ParameterIds::bite),
                        apvts.getRawParameterValue (ParameterIds::movement),
                        apvts.getRawParameterValue (ParameterIds::monoLows),
                        apvts.getRawParameterValue (ParameterIds::follow),
                        apvts.getRawParameterValue (ParameterIds::drive),
                        apvts.getRawParameterValue (ParameterIds::killTrench),
                        apvts.getRawParameterValue (ParameterIds::mix),
                        apvts.getRawParameterValue (ParameterIds::output) }
{
    fillMeter (inputRmsDb);
    fillMeter (outputRmsDb);
    fillMeter (inputPeakDb);
    fillMeter (outputPeakDb);
}

LowkraftAudioProcessor::~LowkraftAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout LowkraftAudioProcessor::createParameterLayout()
{
    auto amount = [] (const char* id, const char* name, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                            juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f),
                                                            defaultValue);
    };
    auto toggle = [] (const char* id, const char* name, bool defaultValue)
    {
        return std::make_unique<Switch> (juce::ParameterID { id, 1 }, name, defaultValue);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (amount (ParameterIds::sub, "Depth", 0.45f),
                amount (ParameterIds::body, "Weight", 0.35f),
                amount (ParameterIds::bite, "Bite", 0.2f),
                amount (ParameterIds::movement, "Movement", 0.15f),
                toggle (ParameterIds::monoLows, "Mono lows", true),
                toggle (ParameterIds::follow, "Follow", true),
                toggle (ParameterIds::drive, "Drive", false),
                toggle (ParameterIds::killTrench, "Kill trench", false),
                amount (ParameterIds::mix, "Mix", 1.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParameterIds::output, 1 }, "Output",
                                                             juce::NormalisableRange<float> (-18.0f, 12.0f, 0.1f, 1.0f),
                                                             0.0f, juce::AudioParameterFloatAttributes().withLabel ("dB")));
    return layout;
}

const juce::String LowkraftAudioProcessor::getName() const { return "Lowkraft"; }

void LowkraftAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
}

void LowkraftAudioProcessor::releaseResources()
{
    engine.reset();
}

EngineSettings LowkraftAudioProcessor::readSettings() const noexcept
{
    auto isOn = [] (const std::atomic<float>* value) { return value->load() > 0.5f; };

    EngineSettings settings;
    settings.sub = parameterValues.sub->load();
    settings.body = parameterValues.body->load();
    settings.bite = parameterValues.bite->load();
    settings.movement = parameterValues.movement->load();
    settings.monoLows = isOn (parameterValues.monoLows);
    settings.follow = isOn (parameterValues.follow);
    settings.drive = isOn (parameterValues.drive);
    settings.killTrench = isOn (parameterValues.killTrench);
    settings.mix = parameterValues.mix->load();
    settings.outputDb = parameterValues.output->load();
    settings.pitchTracking = getPitchTracking();
    return settings;
}

void LowkraftAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto settings = readSettings();

    analysisRing.pushInput (buffer);
    engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), settings);
    analysisRing.pushOutput (buffer);

    const int numSamples = buffer.getNumSamples();
    const auto& stats = engine.stats;
    for (int channel = 0; channel < 2; ++channel)
    {
        updateMeter (inputRmsDb[(size_t) channel], stats.inputRms[channel], numSamples);
        updateMeter (outputRmsDb[(size_t) channel], stats.outputRms[channel], numSamples);
        inputPeakDb[(size_t) channel].store (toDb (stats.inputPeak[channel]), std::memory_order_relaxed);
        outputPeakDb[(size_t) channel].store (toDb (stats.outputPeak[channel]), std::memory_order_relaxed);
    }
}

float LowkraftAudioProcessor::toDb (float linear) noexcept
{
    return linear > 0.0f ? std::max (20.0f * std::log10 (linear), silenceDb) : silenceDb;
}

void LowkraftAudioProcessor::updateMeter (std::atomic<float>& meterDb, float linear, int numSamples) const noexcept
{
    // An empty block is a smoothing step with k = 1: nothing changes. Returning early also keeps
    // 0 / 0 out of the exponent before the first prepareToPlay, when the sample rate is still 0.
    if (numSamples <= 0)
        return;

    const float target = toDb (linear);
    const float k = std::exp (-static_cast<float> (numSamples) / (static_cast<float> (getSampleRate()) * 0.16f));
    const float current = meterDb.load (std::memory_order_relaxed);
    meterDb.store (target + k * (current - target), std::memory_order_relaxed);
}

double LowkraftAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool LowkraftAudioProcessor::acceptsMidi() const { return false; }
bool LowkraftAudioProcessor::producesMidi() const { return false; }
bool LowkraftAudioProcessor::supportsMPE() const { return false; }
bool LowkraftAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* LowkraftAudioProcessor::createEditor()
{
    return new LowkraftAudioProcessorEditor (*this);
}

bool LowkraftAudioProcessor::hasEditor() const { return true; }

// Presets are the editor's business: the host sees one unnamed program.
int LowkraftAudioProcessor::getNumPrograms() { return 1; }
int LowkraftAudioProcessor::getCurrentProgram() { return 0; }
void LowkraftAudioProcessor::setCurrentProgram (int) {}
const juce::String LowkraftAudioProcessor::getProgramName (int) { return {}; }
void LowkraftAudioProcessor::changeProgramName (int, const juce::String&) {}

void LowkraftAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto [tree, presetName] = presetManager.captureState();
    tree.setProperty (currentPresetProperty, presetName, nullptr);

    destData.reset();
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void LowkraftAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StoredTree::readWrappedXml (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const auto presetName = tree.getProperty (currentPresetProperty, defaultPresetName).toString();
    tree.removeProperty (currentPresetProperty, nullptr);

    presetManager.restoreState (tree, presetName);
}

PitchTracking LowkraftAudioProcessor::pitchTrackingFromText (const juce::String& text) noexcept
{
    return text == preciseTrackingText ? PitchTracking::precise : PitchTracking::classic;
}

void LowkraftAudioProcessor::setPitchTracking (PitchTracking tracking)
{
    // Classic is what a tree without the option means, so it is stored as no option at all.
    presetManager.setOption (trackingOption, tracking == PitchTracking::precise ? preciseTrackingText : "");
}

PitchTracking LowkraftAudioProcessor::getPitchTracking() const noexcept
{
    return preciseTracking.load (std::memory_order_relaxed) ? PitchTracking::precise : PitchTracking::classic;
}

LowkraftAudioProcessor::TrackingOptionListener::TrackingOptionListener (LowkraftAudioProcessor& owner)
    : processor (owner)
{
    // On the tree object itself: a replaced state (a preset, a restore) is announced to it alone.
    processor.apvts.state.addListener (this);
    update();
}

LowkraftAudioProcessor::TrackingOptionListener::~TrackingOptionListener()
{
    processor.apvts.state.removeListener (this);
}

void LowkraftAudioProcessor::TrackingOptionListener::update()
{
    const auto text = StoredTree::getOption (processor.apvts.state, trackingOption);
    processor.preciseTracking.store (pitchTrackingFromText (text) == PitchTracking::precise, std::memory_order_relaxed);
}

void LowkraftAudioProcessor::TrackingOptionListener::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                               const juce::Identifier&)
{
    if (tree.hasType (StoredTree::optionsType))
        update();
}

void LowkraftAudioProcessor::TrackingOptionListener::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (StoredTree::optionsType))
        update();
}

void LowkraftAudioProcessor::TrackingOptionListener::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child,
                                                                            int)
{
    if (child.hasType (StoredTree::optionsType))
        update();
}

void LowkraftAudioProcessor::TrackingOptionListener::valueTreeRedirected (juce::ValueTree&)
{
    update();
}

bool LowkraftAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (layouts.getMainInputChannelSet() != output)
        return false;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LowkraftAudioProcessor();
}
