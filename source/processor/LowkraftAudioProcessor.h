#pragma once

#include "AnalysisRing.h"
#include "engine/ImpactEngine.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The object the host drives: ten parameters, mono or stereo in equal to out, the engine run on
    every block, and the meter values and display rings that the editor reads. */
class LowkraftAudioProcessor : public juce::AudioProcessor
{
public:
    /** Meter values in dB (floor -100), index 0 = left, 1 = right. Written once per block by the
        audio thread; the editor reads them without a lock, so each is a relaxed atomic. */
    using MeterValues = std::array<std::atomic<float>, 2>;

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
        clean. A block that is not readable wrapped XML changes nothing at all. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** 20 log10 (x) for x > 0, floored at -100 dB; -100 for anything else. */
    static float toDb (float linear) noexcept;

    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager; // built from apvts, so declared after it
    ImpactEngine engine;
    AnalysisRing analysisRing;
    MeterValues inputRmsDb, outputRmsDb, inputPeakDb, outputPeakDb;

private:
    /** One step of a one-pole RMS meter in dB with a 0.16 s time constant, whatever the block size. */
    void updateMeter (std::atomic<float>& meterDb, float linear, int numSamples) const noexcept;

    EngineSettings readSettings() const noexcept;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftAudioProcessor)
};
