#include "DemoRiff.h"
#include "editor/LowkraftAudioProcessorEditor.h"
#include "processor/LowkraftAudioProcessor.h"

#include <cstring>
#include <iostream>
#include <vector>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

constexpr int blockSize = 512;
/** The editor's timer runs about 30 times a second; the displays are fed at that pace here too. */
constexpr double timerTicksPerSecond = 30.0;
/** 0.15 s into the riff's final held low E, so the meters and the mass display show a full note. */
constexpr double snapshotAtSeconds = 7.65;

struct SnapshotSize
{
    int width, height;
};
constexpr SnapshotSize designSize{ 1280, 720 };
constexpr SnapshotSize largeSize{ 1920, 1080 };

const char* usage =
    "usage: lowkraft-editor-snapshot [--save-as-dialog] [--focus CAPTION] OUTPUT.png [LARGE-OUTPUT.png]\n"
    "  paints the editor after the demo riff at 1280 x 720 into OUTPUT.png and,\n"
    "  when given, at 1920 x 1080 into LARGE-OUTPUT.png;\n"
    "  --save-as-dialog paints it with the preset menu's Save as dialog open;\n"
    "  --focus paints the keyboard focus ring around the control with that caption (DEPTH, SAVE, ...)\n";

/** The editor's control with a caption (a knob's name, a button's text). */
juce::Component* findControl (juce::Component& editor, const juce::String& caption)
{
    for (auto* child : editor.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == caption)
            return child;
        if (dynamic_cast<juce::Slider*> (child) != nullptr && child->getName() == caption)
            return child;
    }
    return nullptr;
}

/** Runs the demo riff through the processor up to the snapshot time, ticking the editor's refresh
    as a running editor would, so that the meters and the mass display hold live values. */
void playDemoRiff (LowkraftAudioProcessor& processor, LowkraftAudioProcessorEditor& editor)
{
    const auto riff = DemoRiff::render();
    processor.setPlayConfigDetails (2, 2, DemoRiff::sampleRate, blockSize);
    processor.prepareToPlay (DemoRiff::sampleRate, blockSize);

    const auto stopAt = std::min (riff.getNumSamples(), static_cast<int> (snapshotAtSeconds * DemoRiff::sampleRate));
    const double samplesPerTick = DemoRiff::sampleRate / timerTicksPerSecond;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer noMidi;
    double samplesSinceTick = 0.0;

    for (int position = 0; position < stopAt; position += blockSize)
    {
        const int count = std::min (blockSize, stopAt - position);
        block.setSize (2, count, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, riff, channel, position, count);

        processor.processBlock (block, noMidi);

        samplesSinceTick += count;
        if (samplesSinceTick >= samplesPerTick)
        {
            samplesSinceTick -= samplesPerTick;
            editor.tick();
        }
    }
    editor.tick();
}

bool writeSnapshot (juce::Component& editor, SnapshotSize size, const juce::File& file)
{
    editor.setSize (size.width, size.height);
    juce::Image image (juce::Image::ARGB, size.width, size.height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<const char*> paths;
    bool withSaveAsDialog = false;
    const char* focusCaption = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--save-as-dialog") == 0)
            withSaveAsDialog = true;
        else if (std::strcmp (argv[i], "--focus") == 0 && i + 1 < argc)
            focusCaption = argv[++i];
        else
            paths.push_back (argv[i]);
    }
    if (paths.empty() || paths.size() > 2)
    {
        std::cerr << usage;
        return exitUsage;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    auto editor = std::make_unique<LowkraftAudioProcessorEditor> (processor);

    playDemoRiff (processor, *editor);

    if (focusCaption != nullptr)
    {
        // As a Tab would leave it (a headless editor cannot hold the keyboard focus itself).
        auto* control = findControl (*editor, juce::String::fromUTF8 (focusCaption));
        if (control == nullptr)
        {
            std::cerr << "lowkraft-editor-snapshot: no control " << focusCaption << "\n";
            return exitUsage;
        }
        editor->getFocusRing().showAround (control);
    }

    if (withSaveAsDialog)
    {
        // As the "..." menu opens it: the current name in the field, all of it selected.
        editor->setSize (designSize.width, designSize.height);
        editor->getPresetCommands().run (PresetCommands::saveAsCommand);
    }

    const std::pair<SnapshotSize, const char*> requests[] = { { designSize, paths[0] },
                                                              { largeSize, paths.size() > 1 ? paths[1] : nullptr } };
    for (const auto& [size, path] : requests)
    {
        if (path == nullptr)
            continue;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path));
        file.getParentDirectory().createDirectory();
        if (!writeSnapshot (*editor, size, file))
        {
            std::cerr << "lowkraft-editor-snapshot: cannot write " << file.getFullPathName() << "\n";
            return exitFailure;
        }
        std::cout << file.getFullPathName() << " (" << size.width << " x " << size.height << ")\n";
    }

    editor.reset();
    processor.releaseResources();
    return 0;
}
