#pragma once

#include "model/EditorModel.h"
#include "processor/LowkraftAudioProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <set>

/** What the LV2 UI's host gives it to reach the plug-in: the write function and, where the host
    has them, gestures (ui:touch). The URID map is required. */
struct Lv2UiHost
{
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2_URID_Map* map = nullptr;
    const LV2UI_Touch* touch = nullptr;
};

/** The editor's model in the LV2 UI: a mirror of the plug-in's ports.

    The mirror is a processor that never plays: its parameters, its presets and its tracking
    option are the VST3's own, so that the preset bar lists, applies and saves the same presets
    and the controls attach as they do there. What the controls change is written to the ports
    (with gestures where the host takes them); what the host changes on the ports moves the
    controls. The meter values and the display's samples come from the plug-in's messages; LISTEN
    and the UI's presence go to the plug-in as messages, several times a second, and it is told
    when the UI closes. Message thread only. */
class Lv2UiModel : public EditorModel,
                   private juce::AudioProcessorParameter::Listener,
                   private juce::ValueTree::Listener,
                   private juce::Timer
{
public:
    Lv2UiModel (const Lv2UiHost& host, int numChannels);
    /** Tells the plug-in that the UI has gone, LISTEN with it. */
    ~Lv2UiModel() override;

    /** The host's port_event: a control port's value, or a message to the UI. */
    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

    juce::AudioProcessorValueTreeState& getParameterTree() override { return mirror.apvts; }
    PresetManager& getPresetManager() override { return mirror.presetManager; }
    const MeterValues& getRmsDb (bool ofInput) const override { return mirror.getRmsDb (ofInput); }
    const MeterValues& getPeakDb (bool ofInput) const override { return mirror.getPeakDb (ofInput); }
    AnalysisRing& getAnalysisRing() override { return mirror.analysisRing; }
    double getAnalysisSampleRate() const noexcept override { return mirror.getSampleRate(); }
    void setPitchTracking (PitchTracking tracking) override { mirror.setPitchTracking (tracking); }
    PitchTracking getPitchTracking() const noexcept override { return mirror.getPitchTracking(); }
    SubNote getSubNote() const noexcept override { return subNote; }
    void setListeningToAdded (bool shouldListen) noexcept override;
    bool isListeningToAdded() const noexcept override { return listening; }

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { trackingMayHaveChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { trackingMayHaveChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { trackingMayHaveChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override { trackingMayHaveChanged(); }
    void timerCallback() override { sendUiState(); }

    void trackingMayHaveChanged();
    void writeControl (std::uint32_t port, float value);
    void setControlFromHost (std::uint32_t port, float value);
    void readMessage (const LV2_Atom& atom);
    void sendUiState();
    void sendUiClosed();
    void sendObject (LV2_URID type, bool withListening);

    const Lv2UiHost host;
    const std::uint32_t fromUiPort;
    const std::uint32_t toUiPort;
    LowkraftAudioProcessor mirror;
    juce::Array<juce::RangedAudioParameter*> parameters; // in port order

    struct Urids
    {
        LV2_URID eventTransfer, object, boolType, floatType, vector, uiState, uiClosed, listening, levels, levelValues,
            sampleRate, subNote, samples, inputSamples, outputSamples;
    };
    Urids urids;

    bool listening = false;
    SubNote subNote; // as the plug-in last sent it
    /** While set, a change comes from the host and is not written back. */
    bool applyingHostValue = false;
    /** Parameters in a gesture of the UI's: the host's echoes of older values do not move them. */
    std::set<int> inGesture;
    PitchTracking writtenTracking = PitchTracking::classic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2UiModel)
};
