#pragma once

#include "model/EditorModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** The stereo level meter: two columns of 18 lamp segments lit by the model's smoothed RMS
    level, a red marker per channel at the block peak, a dB scale and a title. It has no timer: the
    editor's timer asks it to repaint what changed. A paint of the whole meter reads the model's
    current meter values once; a paint of some of it shows the values its repaint was asked for with,
    so that what it leaves alone still matches what it paints. */
class SegmentMeter : public juce::Component
{
public:
    /** isInput chooses the model's input values and the title "INPUT", else the output's. */
    SegmentMeter (const EditorModel& modelToShow, bool showsInput);
    ~SegmentMeter() override = default;

    void paint (juce::Graphics&) override;

    /** True when a paint now would light other segments or put a peak marker elsewhere than the
        meter's pixels show. */
    bool needsRepaint() const;

    /** Asks for a repaint of just the lamps and peak markers whose look the model's current
        values change (of the whole meter before its first paint), and nothing when nothing would
        change. Allocates nothing. */
    void repaintChangedParts();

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

    /** Where the bar, its lamps and its markers lie for a meter of a given size. */
    struct BarGeometry
    {
        float bx, by, bw, bh, bottom, columnWidth, segmentWidth, pitch, segmentHeight;

        float columnX (int channel) const noexcept;
        float segmentY (int segmentIndex) const noexcept;
        float markerLeft (int channel) const noexcept;
        float markerY (float peakLevelDb) const noexcept;
        /** What painting the lamp touches, its halo included. */
        juce::Rectangle<int> lampArea (int channel, int segmentIndex) const noexcept;
        juce::Rectangle<int> markerArea (int channel, float peakLevelDb) const noexcept;
    };
    static BarGeometry geometryFor (float width, float height) noexcept;

    const EditorModel& model;
    const bool isInput;
    std::optional<MeterValues> shown; // what the pixels show, or will once the pending repaint is done

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentMeter)
};
