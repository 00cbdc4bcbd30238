#include "editor/LowkraftKnobSlider.h"
#include "editor/LowkraftLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
/** Keeps the framework's message thread machinery alive for the benchmarks that build components. */
void ensureGui()
{
    static juce::ScopedJuceInitialiser_GUI processWideGui;
}
} // namespace

static void BM_LargeKnobPaint (benchmark::State& state)
{
    ensureGui();
    LowkraftLookAndFeel lookAndFeel;
    LowkraftKnobSlider knob;
    knob.applyStandardConfiguration ("DEPTH");
    knob.setRange (0.0, 1.0);
    knob.setValue (0.45);
    knob.setBounds (0, 0, 182, 182);
    knob.setLookAndFeel (&lookAndFeel);
    juce::Image image (juce::Image::ARGB, 182, 182, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
    }
    knob.setLookAndFeel (nullptr);
}
BENCHMARK (BM_LargeKnobPaint)->Unit (benchmark::kMicrosecond);
