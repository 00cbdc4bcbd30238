#include "DemoRiff.h"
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
/** One editor tick's worth of audio at 48 kHz and 30 ticks a second. */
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
        editor->tick();
    }

    LowkraftAudioProcessor processor;
    std::unique_ptr<LowkraftAudioProcessorEditor> editor;
    int phaseSamples = 0;
};

/** Stands where the window would be: collects the areas the editor asks to have repainted, so that
    a benchmark can paint exactly those, clipped as the window's repaint would clip them. */
class RepaintCollector : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        pending.add (owner->getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        pending.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component* owner = nullptr;
    juce::RectangleList<int> pending;
};

/** The demo riff playing through the processor while the editor, in a stand-in window at a given
    size, runs its timer; each tick's repaints are painted as the window would paint them. */
struct EditorWithDemoRiff
{
    EditorWithDemoRiff (int width, int height)
    {
        environment();
        processor.setPlayConfigDetails (2, 2, DemoRiff::sampleRate, blockSize);
        processor.prepareToPlay (DemoRiff::sampleRate, blockSize);
        editor = std::make_unique<LowkraftAudioProcessorEditor> (processor);

        collector = new RepaintCollector();
        collector->owner = &window;
        window.setCachedComponentImage (collector); // the window owns it
        window.setSize (width, height);
        window.addAndMakeVisible (*editor);
        editor->setSize (width, height);
        window.setVisible (true);

        frame = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        collector->pending.add (window.getLocalBounds()); // the window's first paint
        paintPending();
        constexpr int warmUpTicks = 60;
        for (int i = 0; i < warmUpTicks; ++i)
        {
            playOneTick();
            editor->tick();
            paintPending();
        }
    }

    ~EditorWithDemoRiff() { window.removeChildComponent (editor.get()); }

    void playOneTick()
    {
        constexpr int samplesPerTickAt48k = 1600;
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer noMidi;
        for (int done = 0; done < samplesPerTickAt48k;)
        {
            const int count = std::min ({ blockSize, samplesPerTickAt48k - done, riff.getNumSamples() - position });
            block.setSize (2, count, false, false, true);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, riff, channel, position, count);
            processor.processBlock (block, noMidi);
            done += count;
            position = (position + count) % riff.getNumSamples();
        }
    }

    /** Paints what has been asked for since the last call, clipped to it, as the window does. */
    void paintPending()
    {
        auto region = collector->pending;
        collector->pending.clear();
        if (region.isEmpty())
            return;
        region.consolidate();
        juce::Graphics g (frame);
        g.reduceClipRegion (region);
        editor->paintEntireComponent (g, true);
    }

    const juce::AudioBuffer<float> riff = DemoRiff::render();
    int position = 0;
    LowkraftAudioProcessor processor;
    juce::Component window;
    RepaintCollector* collector = nullptr;
    std::unique_ptr<LowkraftAudioProcessorEditor> editor;
    juce::Image frame;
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

/** One tick of an editor on screen with the demo riff playing: the processor runs 1/30 s of
    the riff between ticks (not timed), then the tick and the painting of everything it asked to
    repaint, clipped as the window clips it. Arguments: the editor's width and height. */
static void BM_EditorTickAndRepaintWithDemoRiff (benchmark::State& state)
{
    EditorWithDemoRiff playing (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    for (auto _ : state)
    {
        state.PauseTiming();
        playing.playOneTick();
        state.ResumeTiming();
        playing.editor->tick();
        playing.paintPending();
    }
}
BENCHMARK (BM_EditorTickAndRepaintWithDemoRiff)
    ->Args ({ 1280, 720 })
    ->Args ({ 1920, 1080 })
    ->Unit (benchmark::kMillisecond);

/** The first paint after the window has been resized to 1920 x 1080 (from 1280 x 720): nothing
    kept from an earlier paint fits the new size. */
static void BM_EditorFirstPaintAfterResize1920x1080 (benchmark::State& state)
{
    PlayingEditor playing;
    juce::Image image (juce::Image::ARGB, 1920, 1080, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        state.PauseTiming();
        playing.editor->setSize (1280, 720);
        {
            juce::Graphics g (image);
            playing.editor->paintEntireComponent (g, true);
        }
        state.ResumeTiming();
        playing.editor->setSize (1920, 1080);
        juce::Graphics g (image);
        playing.editor->paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_EditorFirstPaintAfterResize1920x1080)->Unit (benchmark::kMillisecond);

/** One tick as the running editor does it: the mass display's analysis of 1/30 s of new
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
        playing.editor->tick();
    }
}
BENCHMARK (BM_EditorTimerTick)->Unit (benchmark::kMicrosecond);

/** The preset label as the editor asks for it on every tick, with a given number of user preset
    files, while nothing changes, and a user preset current so that its place in the list counts:
    it is worked out again only when something it shows changed. */
static void BM_PresetLabelText (benchmark::State& state)
{
    PlayingEditor playing;
    const auto folder = PresetManager::getUserPresetDirectory().getChildFile ("Bench");
    folder.deleteRecursively();
    for (int i = 0; i < state.range (0); ++i)
        playing.processor.presetManager.savePresetAs ("Bench/Preset " + juce::String (i), true);
    if (state.range (0) > 0)
        playing.processor.presetManager.loadPreset ("Bench/Preset " + juce::String (state.range (0) / 2));

    for (auto _ : state)
        benchmark::DoNotOptimize (playing.editor->getPresetBar().getLabelText());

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
