/* lowkraft-find-lead-in SIGNAL.wav RECORDING.wav PERIOD MAX-SECONDS LEAD-IN-SIGNAL.wav

   How much silence the standalone program processed between the start of its audio (the engine's
   reset) and the signal, found from what it played back. The sub oscillator's and the LFO's phases
   run on through silence, so at settings where they are heard the output depends on that length;
   everything else in the engine stays at rest in silence. The program processes whole periods, so
   the lead-in is k * PERIOD frames: for k = 0, 1, ... the engine (default settings, the recording's
   sample rate) runs k periods of silence and then the signal's first frames, which must equal the
   recording's first sounding frames exactly. The processor at its defaults does the processing, with
   its engine's state set to each candidate's in turn. The first k that matches is printed and the signal with
   that much silence in front is written to LEAD-IN-SIGNAL.wav, for the render tool to process the
   very input that the program had. Exit status 1 when no k up to MAX-SECONDS matches. */
#include "processor/LowkraftAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <memory>

namespace
{
std::unique_ptr<juce::AudioBuffer<float>> readStereo (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->numChannels != 2)
        return nullptr;
    sampleRate = reader->sampleRate;
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, static_cast<int> (reader->lengthInSamples));
    reader->read (buffer.get(), 0, buffer->getNumSamples(), 0, true, true);
    return buffer;
}

int firstSoundingFrame (const juce::AudioBuffer<float>& buffer)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
            return i;
    return buffer.getNumSamples();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 6)
    {
        std::cerr << "usage: lowkraft-find-lead-in SIGNAL.wav RECORDING.wav PERIOD MAX-SECONDS LEAD-IN-SIGNAL.wav\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const int period = juce::String (argv[3]).getIntValue();
    const double maxSeconds = juce::String (argv[4]).getDoubleValue();

    double signalRate = 0.0, recordingRate = 0.0;
    const auto signal = readStereo (cwd.getChildFile (argv[1]), signalRate);
    const auto recording = readStereo (cwd.getChildFile (argv[2]), recordingRate);
    if (signal == nullptr || recording == nullptr || signalRate != recordingRate || period < 1)
    {
        std::cerr << "lowkraft-find-lead-in: needs two stereo files at one sample rate and a period of 1 or more\n";
        return 2;
    }

    // The frames compared per candidate: enough for every phase to show in the output.
    constexpr int comparedFrames = 4096;
    const int recordingStart = firstSoundingFrame (*recording);
    if (recording->getNumSamples() - recordingStart < comparedFrames || signal->getNumSamples() < comparedFrames)
    {
        std::cerr << "lowkraft-find-lead-in: the recording holds too little sound\n";
        return 1;
    }

    // The processor uses the framework's messaging classes (parameter notifications).
    const juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<LowkraftAudioProcessor>();
    processor->setRateAndBufferSizeDetails (signalRate, period);
    processor->prepareToPlay (signalRate, period);
    juce::MidiBuffer midi;
    auto atRest = processor->engine;
    juce::AudioBuffer<float> silence (2, period), head (2, period);

    const auto maxPeriods = static_cast<int> (maxSeconds * signalRate / period);
    for (int k = 0; k <= maxPeriods; ++k)
    {
        processor->engine = atRest;
        bool equal = true;
        for (int start = 0; start < comparedFrames && equal; start += period)
        {
            const int n = std::min (period, comparedFrames - start);
            head.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                head.copyFrom (c, 0, *signal, c, start, n);
            processor->processBlock (head, midi);
            for (int c = 0; c < 2 && equal; ++c)
                for (int i = 0; i < n && equal; ++i)
                    equal = head.getSample (c, i) == recording->getSample (c, recordingStart + start + i);
        }
        if (equal)
        {
            const int leadInFrames = k * period;
            std::cout << "lead-in: " << k << " periods = " << leadInFrames << " frames = " << leadInFrames / signalRate
                      << " s\n";

            juce::AudioBuffer<float> padded (2, leadInFrames + signal->getNumSamples());
            padded.clear();
            for (int c = 0; c < 2; ++c)
                padded.copyFrom (c, leadInFrames, *signal, c, 0, signal->getNumSamples());
            const auto outputFile = cwd.getChildFile (argv[5]);
            outputFile.deleteFile();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (outputFile), signalRate, 2, 32, {}, 0));
            if (writer == nullptr || !writer->writeFromAudioSampleBuffer (padded, 0, padded.getNumSamples()))
            {
                std::cerr << "lowkraft-find-lead-in: cannot write " << outputFile.getFullPathName() << "\n";
                return 1;
            }
            return 0;
        }

        processor->engine = atRest;
        silence.clear();
        processor->processBlock (silence, midi);
        atRest = processor->engine;
    }

    std::cout << "no lead-in of up to " << maxSeconds << " s (whole periods of " << period
              << " frames) makes the engine's output equal the recording\n";
    return 1;
}
