// The displays' share of an editor timer tick: one mass display update with a full pull, and the
// paints of the mass display (afresh, and from its kept picture) and a meter, at the design size and
// at 1.5 times it.
#include "DemoRiff.h"
#include "displays/MassDisplay.h"
#include "displays/SegmentMeter.h"
#include "processor/LowkraftAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int fullPull = MassDisplay::maxPullSamples;

/** A processor, its displays and a pull's worth of bass-like samples ready to push. */
struct DisplayRig
{
    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    std::unique_ptr<MassDisplay> display;
    SegmentMeter meter{ processor, true };
    juce::AudioBuffer<float> input{ 1, fullPull }, output{ 1, fullPull };

    explicit DisplayRig (double rate = sampleRate)
    {
        processor.setRateAndBufferSizeDetails (rate, 512);
        display = std::make_unique<MassDisplay> (processor);
        for (int i = 0; i < fullPull; ++i)
        {
            const auto t = static_cast<double> (i) / rate;
            const auto source = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) +
                                0.1 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t);
            input.setSample (0, i, static_cast<float> (source));
            output.setSample (
                0, i, static_cast<float> (source + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 27.5 * t)));
        }
        for (auto& value : processor.inputRmsDb)
            value.store (-12.0f);
        for (auto& value : processor.inputPeakDb)
            value.store (-6.0f);
    }

    void pushFullPull()
    {
        processor.analysisRing.pushInput (input);
        processor.analysisRing.pushOutput (output);
    }

    void push (int numSamples)
    {
        const juce::AudioBuffer<float> inputPart (input.getArrayOfWritePointers(), 1, numSamples);
        const juce::AudioBuffer<float> outputPart (output.getArrayOfWritePointers(), 1, numSamples);
        processor.analysisRing.pushInput (inputPart);
        processor.analysisRing.pushOutput (outputPart);
    }

    /** Warms the display up so that the layers exist and the spectrum is not empty. */
    void warmUp()
    {
        for (int i = 0; i < 8; ++i)
        {
            pushFullPull();
            display->update();
        }
    }
};

void paintInto (juce::Component& component, juce::Image& image, benchmark::State& state)
{
    component.setSize (image.getWidth(), image.getHeight());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paint (g);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

/** Arguments: sample rate in Hz, samples pulled per update.
    122880 Hz / 4096: a full pull that is exactly one hop, so one analysis (two transforms).
    48000 Hz / 1600: an ordinary tick, one analysis.
    48000 Hz / 4096: a full pull catching up, two or three analyses. */
void BM_MassDisplayUpdate (benchmark::State& state)
{
    DisplayRig rig (static_cast<double> (state.range (0)));
    const auto pullSize = static_cast<int> (state.range (1));
    rig.warmUp();
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.push (pullSize);
        state.ResumeTiming();
        rig.display->update();
    }
}
BENCHMARK (BM_MassDisplayUpdate)
    ->Args ({ 122880, fullPull })
    ->Args ({ 48000, 1600 })
    ->Args ({ 48000, fullPull })
    ->Unit (benchmark::kMicrosecond);

/** The demo riff played through a processor, a tick's worth at a time, into a mass display. */
struct PlayingDisplay
{
    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    std::unique_ptr<MassDisplay> display;
    const juce::AudioBuffer<float> riff = DemoRiff::render();
    juce::AudioBuffer<float> block{ 2, 512 };
    juce::MidiBuffer noMidi;
    int position = 0;

    PlayingDisplay()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, block.getNumSamples());
        processor.prepareToPlay (sampleRate, block.getNumSamples());
        display = std::make_unique<MassDisplay> (processor);
        for (int i = 0; i < 60; ++i) // two seconds in, so that every layer is lit
            playOneTick();
    }

    /** A thirtieth of a second of the riff, then the display's update; true when its content changed. */
    bool playOneTick()
    {
        constexpr int samplesPerTick = 1600;
        for (int done = 0; done < samplesPerTick;)
        {
            const int count = std::min ({ 512, samplesPerTick - done, riff.getNumSamples() - position });
            block.setSize (2, count, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, riff, channel, position, count);
            processor.processBlock (block, noMidi);
            done += count;
            position = (position + count) % riff.getNumSamples();
        }
        return display->update();
    }
};

/** Arguments: percent of the design size; 1 when the content stays the same between paints (the
    kept picture is drawn), 0 when the demo riff changes it before every paint (as while music
    plays; the riff's processing and the display's update are not timed). */
void BM_MassDisplayPaint (benchmark::State& state)
{
    PlayingDisplay playing;
    const bool contentChanges = state.range (1) == 0;
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (960 * scale), juce::roundToInt (302 * scale), true,
                       juce::SoftwareImageType());
    playing.display->setSize (image.getWidth(), image.getHeight());
    int unchanged = 0;
    for (auto _ : state)
    {
        if (contentChanges)
        {
            state.PauseTiming();
            if (!playing.playOneTick())
                ++unchanged;
            state.ResumeTiming();
        }
        juce::Graphics g (image);
        playing.display->paint (g);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.counters["unchanged"] = unchanged; // paints whose content had not changed: should be none
}
BENCHMARK (BM_MassDisplayPaint)
    ->Args ({ 100, 0 })
    ->Args ({ 150, 0 })
    ->Args ({ 100, 1 })
    ->Args ({ 150, 1 })
    ->Unit (benchmark::kMicrosecond);

void BM_SegmentMeterPaint (benchmark::State& state)
{
    DisplayRig rig;
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (106 * scale), juce::roundToInt (302 * scale), true,
                       juce::SoftwareImageType());
    paintInto (rig.meter, image, state);
}
BENCHMARK (BM_SegmentMeterPaint)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
} // namespace
