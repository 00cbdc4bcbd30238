#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class AnalysisRing;
class PresetManager;

/** What the editor shows and changes, whoever runs the sound: the processor in the VST3 and the
    standalone program, the LV2 UI over its ports. The editor, its preset bar and its displays know
    only this.

    Everything here is used from the message thread, except the meter values and the ring, which
    the sound's side fills from its own thread. */
class EditorModel
{
public:
    /** Meter values in dB (floor -100), index 0 = left, 1 = right; read without a lock. */
    using MeterValues = std::array<std::atomic<float>, 2>;

    virtual ~EditorModel() = default;

    /** The ten parameters, with their gestures: the editor's controls attach to them. Its processor
        is the one the framework's editor belongs to. */
    virtual juce::AudioProcessorValueTreeState& getParameterTree() = 0;

    /** The presets of the preset bar, built over the same parameter tree. */
    virtual PresetManager& getPresetManager() = 0;

    /** The smoothed RMS levels and the block peaks of the input or the output. */
    virtual const MeterValues& getRmsDb (bool ofInput) const = 0;
    virtual const MeterValues& getPeakDb (bool ofInput) const = 0;

    /** The mono sums of the input and the output for the mass display, and the rate they run at
        (0 before any sound). */
    virtual AnalysisRing& getAnalysisRing() = 0;
    virtual double getAnalysisSampleRate() const noexcept = 0;

    /** How the sub follows the source. */
    virtual void setPitchTracking (PitchTracking) = 0;
    virtual PitchTracking getPitchTracking() const noexcept = 0;

    /** The sub as the mass display reads it: the pitch it follows and its own frequency, both 0
        while no pitch is held; a frequency without a pitch is the fixed sub of Follow off. The
        sound's side writes it once per block; it is read without a lock. */
    struct SubNote
    {
        float followedPitchHz = 0.0f;
        float subFrequencyHz = 0.0f;
    };
    /** Nothing held, unless the model can tell (a model without the sound's reading shows no note). */
    virtual SubNote getSubNote() const noexcept { return {}; }

    /** The LISTEN aid: not a setting, off again when the editor closes. */
    virtual void setListeningToAdded (bool shouldListen) noexcept = 0;
    virtual bool isListeningToAdded() const noexcept = 0;
};
