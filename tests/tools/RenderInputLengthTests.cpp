// The render tool reads a WAV file for what it holds: a file cut short ends where its audio ends,
// a streamed one (its sizes left at 0 or all ones) runs to the end of the file, and chunks after
// the audio are not audio.
#include "RenderToolFixture.h"

#include "support/TestSignals.h"

#include <functional>

namespace
{
// Where the framework's writer puts the size fields of a plain (not extensible) WAV file.
constexpr size_t riffSizeAt = 4, dataTagAt = 96, dataSizeAt = 100;
constexpr juce::uint32 allOnes = 0xffffffffu;

juce::uint32 get32 (const juce::MemoryBlock& bytes, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + at);
}

void put32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
{
    auto* destination = static_cast<juce::uint8*> (bytes.getData()) + at;
    for (int i = 0; i < 4; ++i)
        destination[i] = static_cast<juce::uint8> (value >> (8 * i));
}

/** A 12-byte LIST chunk after the audio, with the RIFF size grown to hold it. */
juce::MemoryBlock withTrailingChunk (juce::MemoryBlock bytes)
{
    const char chunk[] = { 'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O' };
    bytes.append (chunk, sizeof (chunk));
    put32 (bytes, riffSizeAt, get32 (bytes, riffSizeAt) + static_cast<juce::uint32> (sizeof (chunk)));
    return bytes;
}

struct HeaderCase
{
    const char* what;
    std::function<void (juce::MemoryBlock&)> change;
    bool promisesMore; // the header says there is more audio than the file holds
};

const HeaderCase headerCases[] = {
    { "streamed: both sizes all ones", [] (auto& b) { put32 (b, riffSizeAt, allOnes), put32 (b, dataSizeAt, allOnes); }, false },
    { "streamed: data size 0", [] (auto& b) { put32 (b, riffSizeAt, allOnes), put32 (b, dataSizeAt, 0); }, false },
    { "streamed: both sizes 0", [] (auto& b) { put32 (b, riffSizeAt, 0), put32 (b, dataSizeAt, 0); }, false },
    { "streamed: RIFF size all ones, data size a guess",
      [] (auto& b) { put32 (b, riffSizeAt, allOnes), put32 (b, dataSizeAt, 0x7ffff000u); }, false },
    { "cut short: the header promises four times the audio",
      [] (auto& b)
      {
          const auto data = get32 (b, dataSizeAt);
          put32 (b, riffSizeAt, get32 (b, riffSizeAt) + 3 * data), put32 (b, dataSizeAt, 4 * data);
      },
      true },
    { "a chunk after the audio", [] (auto& b) { b = withTrailingChunk (b); }, false },
    { "a chunk after the audio, RIFF size all ones",
      [] (auto& b) { b = withTrailingChunk (b), put32 (b, riffSizeAt, allOnes); }, false },
};

struct SourceFormat
{
    const char* what;
    int numChannels, numSamples, bits;
    double sampleRate;
};

// Mono 24-bit with an odd number of samples ends its data with a pad byte.
const SourceFormat sourceFormats[] = { { "stereo float", 2, 24000, 32, 48000.0 }, { "mono 24-bit", 1, 11025, 24, 44100.0 } };
} // namespace

TEST_F (RenderTool, RendersWhatAWavFileHoldsWhateverItsHeaderSays)
{
    RenderTool::Limits timeLimit;
    timeLimit.timeoutSeconds = 60;

    for (const auto& format : sourceFormats)
    {
        SCOPED_TRACE (format.what);
        auto input = TestSignals::bassLine<juce::AudioBuffer<float>> (format.numSamples, format.sampleRate);
        input.setSize (format.numChannels, format.numSamples, true);
        writeWav ("intact.wav", input, format.sampleRate, format.bits);
        const auto intact = bytesOf ("intact.wav");
        ASSERT_EQ (juce::String (static_cast<const char*> (intact.getData()) + dataTagAt, 4), "data");

        const auto reference = run ({ "intact.wav", "reference.wav" });
        ASSERT_EQ (reference.exitCode, 0) << reference.err;
        ASSERT_EQ (readWav ("reference.wav").getNumSamples(), format.numSamples);
        const auto expected = bytesOf ("reference.wav");

        for (const auto& header : headerCases)
        {
            SCOPED_TRACE (header.what);
            auto changed = intact;
            header.change (changed);
            ASSERT_TRUE (folder.getChildFile ("changed.wav").replaceWithData (changed.getData(), changed.getSize()));

            // Before, a streamed file rendered for minutes: its data size was taken for hours of audio.
            const auto result = run ({ "changed.wav", "out.wav" }, timeLimit);
            ASSERT_EQ (result.exitCode, 0) << result.err;
            EXPECT_TRUE (bytesOf ("out.wav") == expected) << "rendered " << readWav ("out.wav").getNumSamples()
                                                           << " samples of " << format.numSamples;
            EXPECT_TRUE (result.out.contains ("duration: " + juce::String (format.numSamples / format.sampleRate, 2) + " s"))
                << result.out;

            if (header.promisesMore)
                EXPECT_TRUE (result.err.contains ("'changed.wav' ends after " + juce::String (format.numSamples / format.sampleRate, 2)
                                                  + " s of the " + juce::String (4 * format.numSamples / format.sampleRate, 2)
                                                  + " s its header promises"))
                    << result.err;
            else
                EXPECT_EQ (result.err, "");
            EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << result.err;
        }
    }
}

TEST_F (RenderTool, AnAiffFileCutShortEndsWhereItsAudioEnds)
{
    constexpr int numSamples = 24000, cutAt = 9000;
    const auto signal = TestSignals::bassLine<juce::AudioBuffer<float>> (numSamples, 48000.0);
    const auto writeAiff = [this] (const char* name, const juce::AudioBuffer<float>& buffer, int length)
    {
        const auto file = folder.getChildFile (name);
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::AiffAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
    };
    writeAiff ("whole.aiff", signal, numSamples);
    writeAiff ("first-part.aiff", signal, cutAt);
    ASSERT_EQ (run ({ "first-part.aiff", "reference.wav" }).exitCode, 0);

    // The whole file's header, and only as much audio as the shorter one holds.
    const auto wholeBytes = bytesOf ("whole.aiff");
    const auto audioStart = wholeBytes.getSize() - static_cast<size_t> (numSamples) * 2 * 3;
    ASSERT_TRUE (folder.getChildFile ("cut.aiff").replaceWithData (wholeBytes.getData(), audioStart + cutAt * 2 * 3));

    const auto result = run ({ "cut.aiff", "out.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (bytesOf ("out.wav") == bytesOf ("reference.wav")) << readWav ("out.wav").getNumSamples() << " samples";
    EXPECT_EQ (result.err.trim(), "note: 'cut.aiff' ends after 0.19 s of the 0.50 s its header promises; rendering what is there");
}

TEST_F (RenderTool, AFileWhoseAudioCannotBeFoundIsRefused)
{
    // Both have a readable format, and the framework's reader would give a length with no place to
    // read it from: the WAV reader stops at the empty chunk and reads from the file's start.
    const auto bigEndian32 = [] (juce::uint32 value)
    { return std::string { char (value >> 24), char (value >> 16), char (value >> 8), char (value) }; };
    const auto littleEndian32 = [] (juce::uint32 value)
    { return std::string { char (value), char (value >> 8), char (value >> 16), char (value >> 24) }; };
    const std::string audio (400, '\x11');

    const auto wavBody = std::string ("WAVE") + "fmt " + littleEndian32 (16)
                         + std::string ("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16)
                         + "LIST" + littleEndian32 (0) + "data" + littleEndian32 (400) + audio;
    const auto wav = "RIFF" + littleEndian32 (static_cast<juce::uint32> (wavBody.size())) + wavBody;

    // 8000 Hz as an 80-bit float: exponent 16383 + 12, mantissa 8000 / 4096.
    const auto comm = "COMM" + bigEndian32 (18) + std::string ("\x00\x01", 2) + bigEndian32 (200)
                      + std::string ("\x00\x10\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00", 12);
    const auto aiffBody = "AIFF" + comm + "JUNK" + bigEndian32 (400) + audio;
    const auto aiff = "FORM" + bigEndian32 (static_cast<juce::uint32> (aiffBody.size())) + aiffBody;

    for (const auto& [name, bytes] : { std::pair { "empty-chunk.wav", wav }, std::pair { "no-sound-data.aiff", aiff } })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
        const auto result = run ({ name, "out.wav" });
        EXPECT_EQ (result.exitCode, 1) << result.out;
        EXPECT_TRUE (result.err.contains ("not an audio file in a known format")) << result.err;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}
