// The render tool's input file: any bytes, mostly WAV and AIFF files whose size fields disagree
// with the audio they hold. Whatever opens is rendered no longer than the file holds audio (a WAV
// file's frames fit between its data chunk's start and the file's end), and every block of it reads.
#include "FuzzEnvironment.h"
#include "FuzzTargets.h"

#include "RenderInput.h"
#include "WavSizeFields.h"

#include <cstring>
#include <sstream>

namespace
{
int fuzzRenderInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 65536)
        return 0;

    // The framework picks the format by the file's extension.
    const bool looksLikeAiff = size >= 4 && std::memcmp (data, "FORM", 4) == 0;
    const auto file = FuzzEnvironment::getHome().getChildFile (looksLikeAiff ? "input.aiff" : "input.wav");
    if (! file.replaceWithData (data, size))
        return 0;

    RenderRequest request;
    request.input = file;
    RenderInput input;
    std::ostringstream log;
    juce::String error;
    if (! input.open (request, log, error))
    {
        FuzzTargets::check (error.isNotEmpty(), "an input that does not open has no message");
        return 0;
    }
    FuzzTargets::check (input.numChannels == 1 || input.numChannels == 2, "a channel count that cannot be rendered");
    FuzzTargets::check (input.lengthInSamples >= 0, "a negative length");
    FuzzTargets::check (log.str().find ('\n') == log.str().size() - 1 || log.str().empty(), "more than one note");

    const auto* reader = input.getReader();
    const auto fields = WavSizeFields::find (data, size);
    if (fields && reader != nullptr && reader->getFormatName() == juce::WavAudioFormat().getFormatName())
    {
        const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels * reader->bitsPerSample / 8);
        const auto audioBytes = static_cast<juce::int64> (size) - fields->dataStart;
        FuzzTargets::check (input.lengthInSamples * bytesPerFrame <= std::max<juce::int64> (audioBytes, 0),
                            "longer than the audio the file holds");
    }

    // An AIFF file's frames fit into the file too.
    if (reader != nullptr && reader->getFormatName() == juce::AiffAudioFormat().getFormatName())
        FuzzTargets::check (input.lengthInSamples * static_cast<juce::int64> (reader->numChannels * reader->bitsPerSample / 8)
                                <= static_cast<juce::int64> (size),
                            "an AIFF file longer than the file");

    // Other formats may claim any length: a few blocks show that they read.
    constexpr int blockSize = 512;
    constexpr juce::int64 mostSamples = 64 * blockSize;
    juce::AudioBuffer<float> block (input.numChannels, blockSize);
    for (juce::int64 start = 0; start < std::min (input.lengthInSamples, mostSamples); start += blockSize)
    {
        const auto numSamples = static_cast<int> (std::min<juce::int64> (blockSize, input.lengthInSamples - start));
        const bool read = input.read (block, start, numSamples);
        FuzzTargets::check (read || ! fields, "a block of a WAV file's audio did not read");
    }
    return 0;
}

const FuzzTargets::Registration registration { "renderInput", fuzzRenderInput };
} // namespace
