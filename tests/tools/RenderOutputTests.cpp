// The render tool's output: every write is checked to its end, and a failed or interrupted render
// leaves the earlier file of that name as it was, with no temporary file beside it.
#include "RenderToolFixture.h"

#include "support/TestSignals.h"

#include <fcntl.h>
#include <thread>

namespace
{
constexpr const char* earlierContent = "an earlier render, to be kept";

/** A WAV header whose sizes say "unknown" (as a program streaming it writes), then silence up to
    numBytes as a sparse file: long to render, cheap to make. */
bool writeLongStreamedSilence (const juce::File& file, juce::int64 numBytes)
{
    juce::AudioBuffer<float> nothing (2, 0);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
    }
    juce::MemoryBlock header;
    if (! file.loadFileAsData (header) || header.getSize() != 104)
        return false;
    for (size_t at : { size_t { 4 }, size_t { 100 } })
        for (size_t i = 0; i < 4; ++i)
            header[at + i] = static_cast<char> (0xff);
    return file.replaceWithData (header.getData(), header.getSize())
           && truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (numBytes)) == 0;
}
} // namespace

TEST_F (RenderTool, AFullDiskFailsTheRenderAndKeepsTheEarlierFile)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (24000, 48000.0), 48000.0);
    ASSERT_EQ (run ({ "in.wav", "measure.wav" }).exitCode, 0);
    const auto neededBytes = static_cast<rlim_t> (folder.getChildFile ("measure.wav").getSize());
    ASSERT_TRUE (folder.getChildFile ("measure.wav").deleteFile());

    // The tool gets SIGXFSZ beyond the limit, as a full disk refuses the last bytes.
    for (const rlim_t limit : { rlim_t { 0 }, rlim_t { 1 }, rlim_t { 104 }, neededBytes / 2, neededBytes - 104, neededBytes - 1 })
    {
        SCOPED_TRACE ("file size limit " + juce::String (static_cast<juce::int64> (limit)) + " of "
                      + juce::String (static_cast<juce::int64> (neededBytes)) + " bytes");
        ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText (earlierContent));
        RenderTool::Limits limits;
        limits.fileSizeBytes = limit;

        const auto result = run ({ "in.wav", "out.wav" }, limits);
        EXPECT_EQ (result.killedBy, 0);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.err.startsWith ("lowkraft-render: cannot write '" + folder.getChildFile ("out.wav").getFullPathName() + "': "))
            << result.err;
        EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << result.err;
        EXPECT_EQ (result.out, ""); // no summary of a render that failed
        EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), earlierContent);
        EXPECT_EQ (filesInFolder(), juce::StringArray ({ "in.wav", "out.wav" }));
    }

    // Room for every byte: the same render succeeds.
    RenderTool::Limits enough;
    enough.fileSizeBytes = neededBytes;
    EXPECT_EQ (run ({ "in.wav", "out.wav" }, enough).exitCode, 0);
    EXPECT_EQ (readWav ("out.wav").getNumSamples(), 24000);
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNoTemporaryFile)
{
    // About 1 GB of streamed silence: seconds to render, time enough to interrupt it.
    ASSERT_TRUE (writeLongStreamedSilence (folder.getChildFile ("in.wav"), juce::int64 { 1 } << 30));

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText (earlierContent));
        int outPipe = -1, errPipe = -1;
        const auto child = start ({ "in.wav", "out.wav" }, {}, outPipe, errPipe);
        ASSERT_GT (child, 0);

        // Interrupted as soon as its temporary file is there.
        juce::String temporaryName;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (temporaryName.isEmpty() && std::chrono::steady_clock::now() < deadline)
        {
            for (const auto& name : filesInFolder())
                if (name != "in.wav" && name != "out.wav")
                    temporaryName = name;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        kill (child, signalNumber);
        const auto result = finish (child, outPipe, errPipe, 60);

        ASSERT_TRUE (temporaryName.isNotEmpty()) << "no temporary file appeared";
        EXPECT_TRUE (temporaryName.startsWith (".out.wav.lowkraft-render-")) << temporaryName;
        EXPECT_EQ (result.killedBy, signalNumber);
        EXPECT_EQ (filesInFolder(), juce::StringArray ({ "in.wav", "out.wav" }));
        EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), earlierContent);
    }
}
