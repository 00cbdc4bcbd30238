#pragma once

#include "processor/LowkraftAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** The stereo level meter: two columns of 18 lamp segments lit by the processor's smoothed RMS
    level, a red marker per channel at the block peak, a dB scale and a title. It has no timer: the
    editor repaints it, and each paint reads the processor's current meter values once. */
class SegmentMeter : public juce::Component
{
public:
    /** isInput chooses the processor's input values and the title "INPUT", else the output's. */
    SegmentMeter (LowkraftAudioProcessor& processorToShow, bool showsInput);
    ~SegmentMeter() override = default;

    void paint (juce::Graphics&) override;

    /** True when a paint now would light other segments or put a peak marker elsewhere than the
        last paint did: the editor's timer repaints the meter only then. */
    bool needsRepaint() const;

    static constexpr int numSegments = 18;

    /** Segment i (0 at the bottom) lights at this RMS level: -60 dB for the lowest, 0 dB for the
        highest, in equal steps. */
    static float segmentThresholdDb (int segmentIndex) noexcept;

private:
    /** What a paint shows of the meter values: the lit segments and the peak markers' levels. */
    struct Reading
    {
        std::array<juce::uint32, 2> litSegments{}; // bit i: segment i lit
        std::array<float, 2> peakLevelDb{};        // clamped to the scale

        bool operator== (const Reading& other) const noexcept;
    };

    struct MeterValues
    {
        float rmsDb[2], peakDb[2];
    };
    MeterValues readValues() const;
    static Reading readingOf (const MeterValues&) noexcept;

    LowkraftAudioProcessor& processor;
    const bool isInput;
    std::optional<Reading> lastPainted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentMeter)
};
