/*
 * Connects the host to the sound engine. Each audio block turns the parameters into one settings
 * snapshot, runs the engine in place and publishes levels, the sub note and display samples
 * through atomics and a ring. While the listener wants to hear just what the effect adds, the
 * block takes a second path that subtracts the input again, using a scratch copy that
 * prepareToPlay must have sized. Saving and restoring go through the preset manager, and a restore
 * leaves a flag for the next block. The pitch tracking mode is text in the parameter tree,
 * mirrored by a tree listener into an atomic that the audio code can read.
 */
#include "LowkraftAudioProcessor.h"

#include "ParameterIds.h"
#include "ParameterTable.h"
#include "presets/StoredTree.h"

#include <cmath>

namespace
{
// Floor of the meters. A finite floor matters because updateMeter smooths in decibels, and minus
// infinity would turn its difference into NaN.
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
    // A host that sets 0.7 therefore reads back 1, and one that sets 0.3 reads back 0.
    float getValue() const override { return get() ? 1.0f : 0.0f; }
};
} // namespace

// The cached value pointers belong to apvts and spare the audio thread a lookup by name. JUCE
// gives null for an unknown ID and readSettings does not check, so each ID here must be in
// ParameterTable.
LowkraftAudioProcessor::LowkraftAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Lowkraft", createParameterLayout()),
      presetManager (withDefaultOptions (apvts)),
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
    // This value is separate from the defaultPitchTracking that withDefaultOptions puts into the
    // live tree, so the two may differ.
    presetManager.setOptionOfTreesWithoutIt (trackingOption, textOf (pitchTrackingOfUnnamedStores));

    fillMeter (inputRmsDb);
    fillMeter (outputRmsDb);
    fillMeter (inputPeakDb);
    fillMeter (outputPeakDb);
}

LowkraftAudioProcessor::~LowkraftAudioProcessor() = default;

// Passes its argument through so that it can run inside the initialiser list: the option is in the
// tree before the preset manager's constructor first sees it.
juce::AudioProcessorValueTreeState& LowkraftAudioProcessor::withDefaultOptions (juce::AudioProcessorValueTreeState& tree)
{
    StoredTree::setOption (tree.state, trackingOption, textOf (defaultPitchTracking));
    return tree;
}

// Runs while apvts is still being constructed, so it may draw on the parameter table but not on
// apvts.
juce::AudioProcessorValueTreeState::ParameterLayout LowkraftAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& parameter : ParameterTable::parameters)
    {
        const juce::ParameterID id{ parameter.id, 1 };
        if (parameter.kind == ParameterTable::Kind::toggle)
        {
            layout.add (std::make_unique<Switch> (id, parameter.name, parameter.defaultValue > 0.5f));
            continue;
        }

        auto attributes = juce::AudioParameterFloatAttributes();
        if (parameter.kind == ParameterTable::Kind::decibels)
            attributes = attributes.withLabel (ParameterTable::decibelLabel);
        // The skew of 1 keeps the range linear: the middle of the host's control is the middle
        // between start and end.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            id, parameter.name,
            juce::NormalisableRange<float> (parameter.start, parameter.end, parameter.interval, 1.0f),
            parameter.defaultValue, attributes));
    }
    return layout;
}

const juce::String LowkraftAudioProcessor::getName() const { return "Lowkraft"; }

// Allocates the scratch copy here so that the audio thread need not. It holds at least one sample,
// since its length is the loop step in processListeningToAdded. The fade jumps to its end so that
// playback does not open with a glide.
void LowkraftAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate);
    storeSubNote(); // nothing held
    inputCopy.setSize (2, std::max (samplesPerBlock, 1));
    addedOnlyFade.jumpTo (isListeningToAdded() ? 1.0f : 0.0f);
}

void LowkraftAudioProcessor::releaseResources()
{
    // The reading is published after the reset, as no later block may come to replace the old one.
    engine.reset();
    storeSubNote(); // nothing held
}

// Taken once per block, so the whole block runs on the same values. Each load is atomic by itself,
// but the set is not.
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
    // Comes from the listener's atomic flag, not from the tree, whose text must not be read while
    // another thread may change it.
    settings.pitchTracking = getPitchTracking();
    return settings;
}

void LowkraftAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto settings = readSettings();
    // The exchange reads and clears the flag in one step, so one restore affects a single block.
    if (stateRestored.exchange (false))
        engine.skipGlides();

    addedOnlyFade.glideTo (isListeningToAdded() ? 1.0f : 0.0f, engine.getCrossfadeFrames());
    // Still true while fading out: after switching off, the target is 0 but the glide has yet to
    // reach it. Leaving this path at once would bring the input back with a jump.
    const bool hearsAddedOnly = addedOnlyFade.isGliding() || addedOnlyFade.current > 0.0f;

    EngineStats stats;
    // An empty scratch copy would give the piece loop a step of zero, and it would never end.
    if (hearsAddedOnly && inputCopy.getNumSamples() > 0)
    {
        stats = processListeningToAdded (buffer, settings);
    }
    else
    {
        // The engine overwrites the buffer, so the input has to be tapped before it runs.
        analysisRing.pushInput (buffer);
        engine.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), settings);
        analysisRing.pushOutput (buffer);
        stats = engine.stats;
    }

    storeSubNote();

    const int numSamples = buffer.getNumSamples();
    // RMS levels are smoothed over time, whereas peaks are shown raw for each block.
    for (int channel = 0; channel < 2; ++channel)
    {
        updateMeter (inputRmsDb[(size_t) channel], stats.inputRms[channel], numSamples);
        updateMeter (outputRmsDb[(size_t) channel], stats.outputRms[channel], numSamples);
        inputPeakDb[(size_t) channel].store (toDb (stats.inputPeak[channel]), std::memory_order_relaxed);
        outputPeakDb[(size_t) channel].store (toDb (stats.outputPeak[channel]), std::memory_order_relaxed);
    }
}

// Both frequencies go out in a single store, so a reader never pairs the pitch of one block with
// the sub of another.
void LowkraftAudioProcessor::storeSubNote() noexcept
{
    const auto reading = engine.getSubReading();
    subNote.store ({ reading.shownPitchHz(), reading.shownSubHz() }, std::memory_order_relaxed);
}

// Runs the engine on pieces no longer than the scratch copy, then takes the faded, gain-matched
// input out of each piece. Output levels are measured on the result, so the meters show what is
// heard.
EngineStats LowkraftAudioProcessor::processListeningToAdded (juce::AudioBuffer<float>& buffer,
                                                            const EngineSettings& settings) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    // Without this, numChannels - 1 would be a channel index of -1, and the averages below would
    // divide by zero.
    if (numChannels == 0 || numSamples == 0)
        return engine.stats;

    // The engine sanitises its input; the input it is compared with must be the same.
    auto sanitised = [] (float x) { return std::isfinite (x) ? std::clamp (x, -16.0f, 16.0f) : 0.0f; };

    float inputSquares[2]{}, outputSquares[2]{};
    EngineStats stats;
    // With a scratch copy of 512, a block of 1200 is handled as 512, 512 and 176 samples.
    for (int start = 0; start < numSamples; start += inputCopy.getNumSamples())
    {
        const int pieceSamples = std::min (inputCopy.getNumSamples(), numSamples - start);
        // Channel pointers, not a buffer object: even an empty one frees (nothing) when it goes.
        float* const outputs[2]{ buffer.getWritePointer (0, start), buffer.getWritePointer (numChannels - 1, start) };
        for (int c = 0; c < numChannels; ++c)
            inputCopy.copyFrom (c, 0, outputs[c], pieceSamples);

        // Each frame's output gain, gliding as the engine glides it.
        auto gain = engine.outputGainGlideFor (settings);
        analysisRing.pushInput (outputs[0], outputs[1], pieceSamples);
        engine.process (outputs, numChannels, pieceSamples, settings);
        analysisRing.pushOutput (outputs[0], outputs[1], pieceSamples); // the display analyses the real effect

        for (int c = 0; c < 2; ++c)
        {
            // Squaring an RMS and multiplying by its length gives back the sum of squares, so
            // pieces of unequal length weigh correctly. RMS 0.5 over 512 samples adds 128; with
            // 176 silent samples more, the total is sqrt (128 / 688), about 0.43.
            inputSquares[c] += engine.stats.inputRms[c] * engine.stats.inputRms[c] * static_cast<float> (pieceSamples);
            stats.inputPeak[c] = std::max (stats.inputPeak[c], engine.stats.inputPeak[c]);
        }

        const float* inputs[2]{ inputCopy.getReadPointer (0), inputCopy.getReadPointer (numChannels - 1) };
        for (int i = 0; i < pieceSamples; ++i)
        {
            // heard = y - w g x: the processed output at w = 0, only what is added at w = 1.
            const float inputGain = addedOnlyFade.next() * gain.next();
            // Both glides have advanced once for this frame, outside the channel loop, so the
            // channels share one gain.
            for (int c = 0; c < numChannels; ++c)
            {
                // For y = 0.9, x = 0.4 and g = 1, w = 0.5 leaves 0.7 and w = 1 leaves 0.5.
                const float heard = outputs[c][i] - inputGain * sanitised (inputs[c][i]);
                outputs[c][i] = heard;
                outputSquares[c] += heard * heard;
                stats.outputPeak[c] = std::max (stats.outputPeak[c], std::abs (heard));
            }
        }
    }

    // A one-channel buffer reports its channel on both sides, as the engine does.
    if (numChannels == 1)
    {
        inputSquares[1] = inputSquares[0];
        outputSquares[1] = outputSquares[0];
        stats.outputPeak[1] = stats.outputPeak[0];
    }
    for (int c = 0; c < 2; ++c)
    {
        stats.inputRms[c] = std::sqrt (inputSquares[c] / static_cast<float> (numSamples));
        stats.outputRms[c] = std::sqrt (outputSquares[c] / static_cast<float> (numSamples));
    }
    return stats;
}

// Zero, negative and NaN input all fail the comparison and give the floor; 0.5 gives about -6 dB.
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
    // The share of the old reading that is kept, with a time constant of 0.16 s whatever the block
    // size. At 48 kHz, 480 samples give exp (-480 / 7680), about 0.94, so a meter at -100 with a
    // target of 0 moves to about -94.
    const float k = std::exp (-static_cast<float> (numSamples) / (static_cast<float> (getSampleRate()) * 0.16f));
    const float current = meterDb.load (std::memory_order_relaxed);
    // Separate load and store suffice while processBlock is the one place that updates the meters.
    meterDb.store (target + k * (current - target), std::memory_order_relaxed);
}

double LowkraftAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool LowkraftAudioProcessor::acceptsMidi() const { return false; }
bool LowkraftAudioProcessor::producesMidi() const { return false; }
bool LowkraftAudioProcessor::supportsMPE() const { return false; }
bool LowkraftAudioProcessor::isMidiEffect() const { return false; }

// Presets are the editor's business: the host sees one unnamed program.
int LowkraftAudioProcessor::getNumPrograms() { return 1; }
int LowkraftAudioProcessor::getCurrentProgram() { return 0; }
// Ignored on purpose of the single program: a host that selects program 0 after a restore must not
// disturb the restored state.
void LowkraftAudioProcessor::setCurrentProgram (int) {}
const juce::String LowkraftAudioProcessor::getProgramName (int) { return {}; }
void LowkraftAudioProcessor::changeProgramName (int, const juce::String&) {}

// Writes the form that StoredTree::readWrappedXml reads back. Without XML the block is left empty,
// which the reader refuses.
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
    // A refused block leaves the current state as it was.
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const auto presetName = tree.getProperty (currentPresetProperty, defaultPresetName).toString();
    // Removed before the restore, or the name would enter the live tree.
    tree.removeProperty (currentPresetProperty, nullptr);

    presetManager.restoreState (tree, presetName);
    // Raised after the restore, so that a block cannot use up the flag before the new values are
    // in.
    stateRestored.store (true);
}

// Any other text, the empty one of a missing option included, means classic.
PitchTracking LowkraftAudioProcessor::pitchTrackingFromText (const juce::String& text) noexcept
{
    return text == preciseTrackingText ? PitchTracking::precise : PitchTracking::classic;
}

const char* LowkraftAudioProcessor::textOf (PitchTracking tracking) noexcept
{
    return tracking == PitchTracking::precise ? preciseTrackingText : classicTrackingText;
}

// Does not touch the atomic flag; that follows once the change reaches the live tree and its
// listener.
void LowkraftAudioProcessor::setPitchTracking (PitchTracking tracking)
{
    presetManager.setOption (trackingOption, textOf (tracking));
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
    // The listener hears only later changes, so the option already in the tree is read here.
    update();
}

// The tree keeps a bare pointer to the listener, so the listener must go before apvts does.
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
    // Changes anywhere below the root arrive here, parameter values included; those need no
    // update.
    if (tree.hasType (StoredTree::optionsType))
        update();
}

void LowkraftAudioProcessor::TrackingOptionListener::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    // An element added with its options already set sends no property change for them.
    if (child.hasType (StoredTree::optionsType))
        update();
}

void LowkraftAudioProcessor::TrackingOptionListener::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child,
                                                                            int)
{
    // StoredTree::setOption removes the element with its last option; the mode then reads as
    // classic.
    if (child.hasType (StoredTree::optionsType))
        update();
}

// Replacing the whole state announces no single children, so the option is read again
// unconditionally.
void LowkraftAudioProcessor::TrackingOptionListener::valueTreeRedirected (juce::ValueTree&)
{
    update();
}

// Input and output must match, as the engine works in place. Mono and stereo pass; a disabled bus
// equals neither and is refused.
bool LowkraftAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (layouts.getMainInputChannelSet() != output)
        return false;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

// JUCE's plug-in wrappers call this to create the processor, and the caller owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LowkraftAudioProcessor();
}
