#include "RenderInput.h"

#include "DemoRiff.h"
#include "WavSizeFields.h"

#include <cstring>
#include <optional>
#include <ostream>

/** A WAV file as far as its audio goes, with its size fields saying so: the framework's reader
    takes the data chunk's size as the length and reads silence for whatever is missing, and
    after a data size of 0 it would take the audio itself for more chunks. It remembers when the
    file gave fewer bytes than it has (a file that shrinks or fails while it is read). */
class RenderInput::WavDataView : public juce::InputStream
{
public:
    WavDataView (std::unique_ptr<juce::FileInputStream> fileToRead, const WavSizeFields& fields, juce::uint64 dataBytes)
        : file (std::move (fileToRead)),
          length (fields.dataStart + static_cast<juce::int64> (dataBytes)),
          headerBytes (fields.dataStart),
          sizes (fields.filledIn (dataBytes))
    {
    }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64> (0, length, newPosition);
        return file->setPosition (position);
    }

    int read (void* destination, int maxBytes) override
    {
        const auto wanted = static_cast<int> (std::min<juce::int64> (std::max (maxBytes, 0), length - position));
        const auto got = wanted > 0 ? file->read (destination, wanted) : 0;
        if (got < wanted)
            failed = true;
        if (got > 0)
        {
            if (position < headerBytes) // the size fields lie before the audio
                WavSizeFields::overlay (sizes, destination, position, got);
            position += got;
        }
        return std::max (got, 0);
    }

    bool failed = false;

private:
    std::unique_ptr<juce::FileInputStream> file;
    const juce::int64 length, headerBytes;
    const std::array<WavSizeFields::Field, 2> sizes;
    juce::int64 position = 0;
};

namespace
{
/** Where an AIFF file's sound data starts: FORM, AIFF or AIFC, then the chunks (big-endian sizes,
    each padded to an even length); the audio starts after the SSND chunk's offset and block size
    fields and its offset's bytes. The last SSND chunk counts, as it does for the framework. */
std::optional<juce::int64> findAiffSoundStart (juce::InputStream& input)
{
    char tag[4];
    if (! input.setPosition (0) || input.read (tag, 4) != 4 || std::memcmp (tag, "FORM", 4) != 0)
        return std::nullopt;
    input.skipNextBytes (4);
    if (input.read (tag, 4) != 4 || (std::memcmp (tag, "AIFF", 4) != 0 && std::memcmp (tag, "AIFC", 4) != 0))
        return std::nullopt;

    std::optional<juce::int64> soundStart;
    while (input.read (tag, 4) == 4)
    {
        const auto chunkBytes = static_cast<juce::uint32> (input.readIntBigEndian());
        const auto chunkStart = input.getPosition();
        if (std::memcmp (tag, "SSND", 4) == 0)
            soundStart = chunkStart + 8 + static_cast<juce::uint32> (input.readIntBigEndian());
        if (! input.setPosition (chunkStart + chunkBytes + (chunkBytes & 1)) || input.isExhausted())
            break;
    }
    return soundStart;
}

void noteShortFile (std::ostream& log, const juce::File& file, juce::uint64 framesThere, juce::uint64 framesPromised,
                    double sampleRate)
{
    const auto seconds = [sampleRate] (juce::uint64 frames) { return juce::String (static_cast<double> (frames) / sampleRate, 2); };
    log << "note: '" << file.getFileName() << "' ends after " << seconds (framesThere) << " s of the "
        << seconds (framesPromised) << " s its header promises; rendering what is there\n";
}
} // namespace

bool RenderInput::open (const RenderRequest& request, std::ostream& log, juce::String& error)
{
    if (request.useDemo)
    {
        demo = DemoRiff::render();
        sampleRate = DemoRiff::sampleRate;
        numChannels = demo.getNumChannels();
        lengthInSamples = demo.getNumSamples();
        return true;
    }

    if (! request.input.existsAsFile())
    {
        error = "cannot read '" + request.input.getFullPathName() + "': no such file";
        return false;
    }

    if (! openWav (request.input, log))
    {
        formats.registerBasicFormats();
        reader.reset (formats.createReaderFor (request.input));
        if (reader != nullptr && reader->getFormatName() == juce::AiffAudioFormat().getFormatName()
            && ! endAiffWithItsAudio (request.input, log))
            reader.reset();
    }
    if (reader == nullptr)
    {
        error = "cannot read '" + request.input.getFullPathName() + "': not an audio file in a known format";
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "'" + request.input.getFileName() + "' has " + juce::String (reader->numChannels)
                + " channels; only mono and stereo files can be rendered";
        return false;
    }
    if (reader->sampleRate <= 0.0)
    {
        error = "'" + request.input.getFileName() + "' has no valid sample rate";
        return false;
    }

    sampleRate = reader->sampleRate;
    numChannels = static_cast<int> (reader->numChannels);
    lengthInSamples = reader->lengthInSamples;
    return true;
}

bool RenderInput::openWav (const juce::File& file, std::ostream& log)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
        return false;
    const auto fields = WavSizeFields::find (*stream);
    if (! fields)
        return WavSizeFields::startsLikeWav (*stream); // a WAV file whose audio cannot be found is not read

    // From here on it is a WAV file: one that this view cannot read (its format chunk after the
    // audio, say) is not read as the header alone would have it either.
    const auto fileBytes = static_cast<juce::uint64> (stream->getTotalLength());
    const auto dataBytes = fields->dataBytesPresent (fileBytes);
    auto view = std::make_unique<WavDataView> (std::move (stream), *fields, dataBytes);
    auto* viewPointer = view.get();
    if (! view->setPosition (0))
        return true;
    reader.reset (juce::WavAudioFormat().createReaderFor (view.release(), true));
    if (reader == nullptr)
        return true;
    wavView = viewPointer;
    wavView->failed = false; // the header's last chunk may stop short of what the framework asks for

    // A WAV file may wrap another format (Ogg Vorbis), whose reader knows its own length.
    if (reader->getFormatName() != juce::WavAudioFormat().getFormatName())
        return true;

    // The framework's 32-bit data size cannot say how long an unknown-length file beyond 4 GiB is.
    const auto bytesPerFrame = static_cast<juce::uint64> (reader->numChannels * reader->bitsPerSample / 8);
    if (bytesPerFrame == 0) // a format chunk whose sizes do not fit together
    {
        reader.reset();
        return true;
    }
    reader->lengthInSamples = static_cast<juce::int64> (dataBytes / bytesPerFrame);

    const auto bytesThere = fileBytes - std::min (fileBytes, static_cast<juce::uint64> (fields->dataStart));
    if (! fields->saysLengthUnknown (bytesThere) && dataBytes < fields->declaredDataBytes && reader->sampleRate > 0.0)
    {
        noteShortFile (log, file, dataBytes / bytesPerFrame, fields->declaredDataBytes / bytesPerFrame, reader->sampleRate);
    }
    return true;
}

bool RenderInput::endAiffWithItsAudio (const juce::File& file, std::ostream& log)
{
    // Without a sound data chunk the framework's reader still has the COMM chunk's length, but no
    // place to read it from.
    juce::FileInputStream stream (file);
    const auto soundStart = stream.openedOk() ? findAiffSoundStart (stream) : std::nullopt;
    const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels * reader->bitsPerSample / 8);
    if (! soundStart || bytesPerFrame <= 0)
        return false;

    // The framework takes the smaller of the two lengths that the header gives, and reads silence
    // for whatever the file does not hold.
    const auto framesThere = std::max<juce::int64> (0, stream.getTotalLength() - *soundStart) / bytesPerFrame;
    if (reader->lengthInSamples < 0) // the framework reads a count beyond 2^31 frames as negative
        reader->lengthInSamples = framesThere;
    if (framesThere < reader->lengthInSamples)
    {
        noteShortFile (log, file, static_cast<juce::uint64> (framesThere), static_cast<juce::uint64> (reader->lengthInSamples),
                       reader->sampleRate);
        reader->lengthInSamples = framesThere;
    }
    return true;
}

bool RenderInput::read (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples)
{
    if (reader != nullptr)
        return reader->read (&block, 0, numSamples, start, true, numChannels > 1)
               && (wavView == nullptr || ! wavView->failed);

    for (int channel = 0; channel < numChannels; ++channel)
        block.copyFrom (channel, 0, demo, channel, static_cast<int> (start), numSamples);
    return true;
}
