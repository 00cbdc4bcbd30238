#pragma once

#include "RenderCommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iosfwd>

/** Where the render tool's samples come from: an audio file or the demo riff.

    A WAV file is read for what it holds, not for what its header says: a file cut short ends
    where its audio ends (with a note on the log), and one written by a program that streamed it
    (its sizes left at 0 or all ones) runs to the end of the file. The reader sees the file only up
    to the end of its audio, with its sizes set to what is there. An AIFF file cut short ends where
    its audio ends too. */
class RenderInput
{
public:
    /** Opens the request's input; false with error set when it cannot be rendered. Notes about the
        input (a header that promises more than the file holds) go to the log. */
    bool open (const RenderRequest& request, std::ostream& log, juce::String& error);

    /** Reads numSamples from start into block (which has numChannels channels). False when the
        file could not give them, as when it shrinks or fails while it is read. */
    bool read (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples);

    /** The file's reader (none for the demo). */
    const juce::AudioFormatReader* getReader() const { return reader.get(); }

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;

private:
    /** False when the file is no RIFF or RF64 WAVE file; else true, with the reader set when the
        file can be read. */
    bool openWav (const juce::File& file, std::ostream& log);

    /** An AIFF file cut short ends where its audio ends (with a note on the log). False for one
        whose audio cannot be found. */
    bool endAiffWithItsAudio (const juce::File& file, std::ostream& log);

    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> demo;
    class WavDataView;
    WavDataView* wavView = nullptr; // owned by the reader
};
