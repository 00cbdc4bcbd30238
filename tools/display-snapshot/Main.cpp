// lowkraft-display-snapshot: runs the demo riff through the processor, feeds the displays as the
// editor's 30 Hz timer would, and paints the input meter, the mass display and the output meter,
// side by side as in the editor, into PNG files at the design size and at 1.5 times it.
//   lowkraft-display-snapshot OUTPUT_FOLDER [SECONDS_INTO_THE_RIFF]
#include "DemoRiff.h"
#include "displays/MassDisplay.h"
#include "displays/SegmentMeter.h"
#include "processor/LowkraftAudioProcessor.h"

#include <iostream>

namespace
{
constexpr int blockSize = 512;
constexpr double timerHz = 30.0; // the editor's repaint rate

// Design sizes of the three displays and the gap between them in the editor's display band.
constexpr int meterWidth = 106, displayWidth = 960, bandHeight = 302, gap = 12;

juce::Image paintBand (SegmentMeter& inputMeter, MassDisplay& display, SegmentMeter& outputMeter, float scale)
{
    const auto s = [scale] (int v) { return juce::roundToInt (static_cast<float> (v) * scale); };
    juce::Image image (juce::Image::ARGB, s (2 * meterWidth + displayWidth + 4 * gap), s (bandHeight + 2 * gap), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff081c1e)); // the editor's panel behind the band

    int x = s (gap);
    for (juce::Component* component :
         { static_cast<juce::Component*> (&inputMeter), static_cast<juce::Component*> (&display),
           static_cast<juce::Component*> (&outputMeter) })
    {
        const auto width = component == &display ? s (displayWidth) : s (meterWidth);
        component->setBounds (x, s (gap), width, s (bandHeight));
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (component->getPosition());
        g.reduceClipRegion (component->getLocalBounds());
        component->paint (g);
        x += width + s (gap);
    }
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: lowkraft-display-snapshot OUTPUT_FOLDER [SECONDS_INTO_THE_RIFF]\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto snapshotSeconds = argc == 3 ? juce::String (argv[2]).getDoubleValue() : 5.9;
    if (!folder.createDirectory())
        return 1;

    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    // As a host does: the rate the display reads, then the engine prepared for it.
    processor.setRateAndBufferSizeDetails (DemoRiff::sampleRate, blockSize);
    processor.prepareToPlay (DemoRiff::sampleRate, blockSize);

    SegmentMeter inputMeter (processor, true), outputMeter (processor, false);
    auto display = std::make_unique<MassDisplay> (processor);

    const auto riff = DemoRiff::render();
    const auto stopSample =
        juce::jmin (riff.getNumSamples(), static_cast<int> (snapshotSeconds * DemoRiff::sampleRate));
    const auto samplesPerTick = static_cast<int> (DemoRiff::sampleRate / timerHz);

    juce::AudioBuffer<float> block (riff.getNumChannels(), blockSize);
    juce::MidiBuffer midi;
    int sinceTick = 0;
    for (int start = 0; start + blockSize <= stopSample; start += blockSize)
    {
        for (int channel = 0; channel < riff.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, riff, channel, start, blockSize);
        processor.processBlock (block, midi);
        sinceTick += blockSize;
        if (sinceTick >= samplesPerTick)
        {
            sinceTick -= samplesPerTick;
            display->update();
        }
    }

    bool ok = true;
    for (const auto scale : { 1.0f, 1.5f })
    {
        const auto file = folder.getChildFile (scale == 1.0f ? "displays-1x.png" : "displays-1.5x.png");
        const auto written = writePng (paintBand (inputMeter, *display, outputMeter, scale), file);
        ok = ok && written;
        std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
    }
    return ok ? 0 : 1;
}
