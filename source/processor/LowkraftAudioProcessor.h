#pragma once

#include "AnalysisRing.h"
#include "engine/ImpactEngine.h"
#include "model/EditorModel.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The object the host drives: ten parameters, mono or stereo in equal to out, the engine run on
    every block, and the meter values and display rings that the editor reads through its model. */
class LowkraftAudioProcessor : public juce::AudioProcessor, public EditorModel
{
public:
    /** Meter values in dB (floor -100), index 0 = left, 1 = right. Written once per block by the
        audio thread; the editor reads them without a lock, so each is a relaxed atomic. */
    using MeterValues = EditorModel::MeterValues;

    LowkraftAudioProcessor();
    ~LowkraftAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** The host's state block: the framework's wrapped XML (magic, length, one-line XML text, a zero
        byte) of a copy of the parameter tree whose root carries "currentPreset", the preset
        manager's current name. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Installs a block's tree (without its "currentPreset") and makes that name current and
        clean; the next block takes the restored settings at once, without gliding to them. A block
        that is not readable wrapped XML changes nothing at all. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** How the sub follows the source: a setting beside the ten parameters, not a host parameter.
        It is kept as the option "tracking" of the parameter tree ("precise" or "classic"), so that
        it travels with the state block and user presets. A new instance, INIT and the factory
        presets give defaultPitchTracking; a stored state or user preset that names no tracking
        was written before the choice was stored and gets pitchTrackingOfUnnamedStores, and any
        other text reads as Classic. Message thread (or the host's state thread). */
    void setPitchTracking (PitchTracking tracking) override;
    PitchTracking getPitchTracking() const noexcept override;

    /** The option's name and its texts in the stored tree. */
    static inline const juce::Identifier trackingOption{ "tracking" };
    static constexpr const char* preciseTrackingText = "precise";
    static constexpr const char* classicTrackingText = "classic";
    static PitchTracking pitchTrackingFromText (const juce::String& text) noexcept;
    static const char* textOf (PitchTracking tracking) noexcept;

    /** A listening aid, not a setting: while on, the output is only what Lowkraft changes in the
        signal, the processed output minus the input at the Output trim's gain (so the trim alone
        adds nothing). The mass display keeps analysing the real effect; the output meters show what
        is heard. Switching crossfades like the engine's switches. Off at creation and whenever the
        editor closes; neither a host parameter nor part of the state. Any thread. */
    void setListeningToAdded (bool shouldListen) noexcept override { listeningToAdded.store (shouldListen); }
    bool isListeningToAdded() const noexcept override { return listeningToAdded.load(); }

    /** What the sub played at the end of the last block (the engine's reading, written once per
        block). Any thread. */
    SubNote getSubNote() const noexcept override { return subNote.load (std::memory_order_relaxed); }

    // What the editor reads, from the members below.
    juce::AudioProcessorValueTreeState& getParameterTree() override { return apvts; }
    PresetManager& getPresetManager() override { return presetManager; }
    const MeterValues& getRmsDb (bool ofInput) const override { return ofInput ? inputRmsDb : outputRmsDb; }
    const MeterValues& getPeakDb (bool ofInput) const override { return ofInput ? inputPeakDb : outputPeakDb; }
    AnalysisRing& getAnalysisRing() override { return analysisRing; }
    double getAnalysisSampleRate() const noexcept override { return getSampleRate(); }

    /** 20 log10 (x) for x > 0, floored at -100 dB; -100 for anything else. */
    static float toDb (float linear) noexcept;

    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager; // built from apvts, so declared after it
    ImpactEngine engine;
    AnalysisRing analysisRing;
    MeterValues inputRmsDb, outputRmsDb, inputPeakDb, outputPeakDb;

private:
    /** The parameter tree with the options of a new instance, which the preset manager keeps as
        the tree of the default preset. */
    static juce::AudioProcessorValueTreeState& withDefaultOptions (juce::AudioProcessorValueTreeState& tree);

    /** One step of a one-pole RMS meter in dB with a 0.16 s time constant, whatever the block size. */
    void updateMeter (std::atomic<float>& meterDb, float linear, int numSamples) const noexcept;

    EngineSettings readSettings() const noexcept;

    /** The engine's reading of the sub after a block, for the editor. */
    void storeSubNote() noexcept;

    /** The engine on a block while listening to what is added (or crossfading to or from it), in
        pieces no longer than the input copy; returns the heard output's statistics. */
    EngineStats processListeningToAdded (juce::AudioBuffer<float>& buffer, const EngineSettings& settings) noexcept;

    std::atomic<bool> listeningToAdded{ false };
    std::atomic<SubNote> subNote{ SubNote{} };
    static_assert (std::atomic<SubNote>::is_always_lock_free, "the audio thread takes no lock");
    std::atomic<bool> stateRestored{ false }; // the next block takes the restored settings at once

    SettingRamp addedOnlyFade;          // 0: the processed output, 1: only what is added
    juce::AudioBuffer<float> inputCopy; // sized in prepareToPlay; nothing grows it later

    // Raw parameter values, looked up once at construction, read once per block.
    struct ParameterValues
    {
        std::atomic<float>* sub;
        std::atomic<float>* body;
        std::atomic<float>* bite;
        std::atomic<float>* movement;
        std::atomic<float>* monoLows;
        std::atomic<float>* follow;
        std::atomic<float>* drive;
        std::atomic<float>* killTrench;
        std::atomic<float>* mix;
        std::atomic<float>* output;
    };
    ParameterValues parameterValues;

    // The tracking option as the audio thread reads it, once per block: every change of the
    // parameter tree (an option set, a preset loaded, a state restored) updates it.
    std::atomic<bool> preciseTracking{ defaultPitchTracking == PitchTracking::precise };

    struct TrackingOptionListener : juce::ValueTree::Listener
    {
        explicit TrackingOptionListener (LowkraftAudioProcessor& owner);
        ~TrackingOptionListener() override;
        void update();
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
        void valueTreeRedirected (juce::ValueTree& tree) override;

        LowkraftAudioProcessor& processor;
    };
    TrackingOptionListener trackingOptionListener{ *this }; // after apvts, which it listens to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftAudioProcessor)
};
