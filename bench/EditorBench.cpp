#include "editor/LowkraftAudioProcessorEditor.h"
#include "editor/LowkraftKnobSlider.h"
#include "editor/LowkraftLookAndFeel.h"
#include "presets/PresetManager.h"
#include "processor/LowkraftAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
/** One editor timer tick's worth of audio at 48 kHz and 30 ticks a second. */
constexpr int samplesPerTick = 1600;

/** The framework's message-thread machinery, and a throw-away user folder so that the editor's
    preset listing never reads or writes the real one. */
struct BenchEnvironment
{
    BenchEnvironment()
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("lowkraft-bench-home", {}, false))
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~BenchEnvironment() { home.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File home;
};

BenchEnvironment& environment()
{
    static BenchEnvironment instance;
    return instance;
}

/** A low E with a few harmonics, so that meters and the mass display have something to show. */
void processBassNote (LowkraftAudioProcessor& processor, int numSamples, int& phaseSamples)
{
    constexpr double noteHz = 41.2;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer noMidi;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int count = std::min (blockSize, numSamples - done);
        block.setSize (2, count, false, false, true);
        for (int i = 0; i < count; ++i, ++phaseSamples)
        {
            const double t = phaseSamples / sampleRate;
            const double wave = std::sin (juce::MathConstants<double>::twoPi * noteHz * t) +
                                0.4 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * noteHz * t);
            const auto sample = static_cast<float> (0.3 * wave);
            block.setSample (0, i, sample);
            block.setSample (1, i, sample);
        }
        processor.processBlock (block, noMidi);
    }
}

/** A processor that has played a second of bass, and its editor after the displays caught up. */
struct PlayingEditor
{
    PlayingEditor()
    {
        environment();
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        editor = std::make_unique<LowkraftAudioProcessorEditor> (processor);
        constexpr int warmUpTicks = 30;
        for (int i = 0; i < warmUpTicks; ++i)
            tick();
    }

    void tick()
    {
        processBassNote (processor, samplesPerTick, phaseSamples);
        editor->timerCallback();
    }

    LowkraftAudioProcessor processor;
    std::unique_ptr<LowkraftAudioProcessorEditor> editor;
    int phaseSamples = 0;
};

void paintEditor (benchmark::State& state, int width, int height)
{
    PlayingEditor playing;
    playing.editor->setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        playing.editor->paintEntireComponent (g, true);
    }
}
} // namespace

static void BM_EditorPaint1280x720 (benchmark::State& state)
{
    paintEditor (state, 1280, 720);
}
BENCHMARK (BM_EditorPaint1280x720)->Unit (benchmark::kMillisecond);

static void BM_EditorPaint1920x1080 (benchmark::State& state)
{
    paintEditor (state, 1920, 1080);
}
BENCHMARK (BM_EditorPaint1920x1080)->Unit (benchmark::kMillisecond);

/** The editor's own background (panel, overlay art, dust, header, preset display) without its
    children, to tell its share of the full paint from the knobs' and the displays'. */
static void BM_EditorBackgroundPaint1920x1080 (benchmark::State& state)
{
    PlayingEditor playing;
    playing.editor->setSize (1920, 1080);
    juce::Image image (juce::Image::ARGB, 1920, 1080, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        playing.editor->paint (g);
    }
}
BENCHMARK (BM_EditorBackgroundPaint1920x1080)->Unit (benchmark::kMillisecond);

/** One timer tick as the running editor does it: the mass display's analysis of 1/30 s of new
    audio, the label and readout checks. The audio processing itself is not timed. Repaints are
    only requested here (the editor is not on screen), so their cost is in the paint benchmarks. */
static void BM_EditorTimerTick (benchmark::State& state)
{
    PlayingEditor playing;
    for (auto _ : state)
    {
        state.PauseTiming();
        processBassNote (playing.processor, samplesPerTick, playing.phaseSamples);
        state.ResumeTiming();
        playing.editor->timerCallback();
    }
}
BENCHMARK (BM_EditorTimerTick)->Unit (benchmark::kMicrosecond);

/** The preset label the timer works out on every tick, with a given number of user preset files
    (a recursive scan of the user folder each time). */
static void BM_PresetLabelText (benchmark::State& state)
{
    PlayingEditor playing;
    const auto folder = PresetManager::getUserPresetDirectory().getChildFile ("Bench");
    folder.deleteRecursively();
    for (int i = 0; i < state.range (0); ++i)
        playing.processor.presetManager.savePreset ("Bench/Preset " + juce::String (i));

    for (auto _ : state)
        benchmark::DoNotOptimize (playing.editor->getPresetLabelText());

    folder.deleteRecursively();
}
BENCHMARK (BM_PresetLabelText)->Arg (0)->Arg (1000)->Unit (benchmark::kMicrosecond);

static void BM_LargeKnobPaint (benchmark::State& state)
{
    environment();
    LowkraftLookAndFeel lookAndFeel;
    LowkraftKnobSlider knob;
    knob.applyStandardConfiguration ("DEPTH");
    knob.setRange (0.0, 1.0);
    knob.setValue (0.45);
    knob.setBounds (0, 0, 273, 273);
    knob.setLookAndFeel (&lookAndFeel);
    juce::Image image (juce::Image::ARGB, 273, 273, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
    }
    knob.setLookAndFeel (nullptr);
}
BENCHMARK (BM_LargeKnobPaint)->Unit (benchmark::kMicrosecond);
