#pragma once

#include "processor/LowkraftAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    static constexpr int numSegments = 18;

    /** Segment i (0 at the bottom) lights at this RMS level: -60 dB for the lowest, 0 dB for the
        highest, in equal steps. */
    static float segmentThresholdDb (int segmentIndex) noexcept;

private:
    LowkraftAudioProcessor& processor;
    const bool isInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentMeter)
};
