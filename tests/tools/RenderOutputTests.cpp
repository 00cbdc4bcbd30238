// The render tool's output: every write is checked to its end, and a failed or interrupted render
// leaves the earlier file of that name as it was, with no temporary file beside it.
#include "RenderToolFixture.h"

#include "support/TestSignals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <vector>

namespace
{
// Tests put this text into out.wav before a render that must not succeed, and read it back
// afterwards. It is not audio, so even a partial render written in place would show as a
// difference.
constexpr const char* earlierContent = "an earlier render, to be kept";

/** A WAV header whose sizes say "unknown" (as a program streaming it writes), then silence up to
    numBytes as a sparse file: long to render, cheap to make. */
bool writeLongStreamedSilence (const juce::File& file, juce::int64 numBytes)
{
    juce::AudioBuffer<float> nothing (2, 0);
    {
        // The inner block ends the life of the writer, and with it the stream, before the file is
        // read back below. Only then is the header sure to be complete on disk.
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        if (writer == nullptr)
            return false;
        // Once createWriterFor succeeds, the writer owns the stream. Releasing it earlier would
        // leak it when no writer is made; not releasing it would delete it twice.
        stream.release();
    }
    juce::MemoryBlock header;
    // The two offsets patched below hold only for a header of exactly this form: the data size is
    // its last field, at bytes 100 to 103, so the header is 104 bytes long. With any other length
    // the function gives up instead of overwriting unrelated bytes.
    if (! file.loadFileAsData (header) || header.getSize() != 104)
        return false;
    for (size_t at : { size_t { 4 }, size_t { 100 } })
        for (size_t i = 0; i < 4; ++i)
            header[at + i] = static_cast<char> (0xff);
    // The order matters: replaceWithData leaves a file of just the header, and truncate then
    // stretches it to numBytes, header included. The added range reads as zeros, which are silent
    // samples, and takes up next to no disk space.
    return file.replaceWithData (header.getData(), header.getSize())
           && truncate (file.getFullPathName().toRawUTF8(), static_cast<off_t> (numBytes)) == 0;
}
} // namespace

TEST_F (RenderTool, AFullDiskFailsTheRenderAndKeepsTheEarlierFile)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (24000, 48000.0), 48000.0);
    ASSERT_EQ (run ({ "in.wav", "measure.wav" }).exitCode, 0);
    // The limits below come from the size of a real render, so they follow any change in the
    // output format. The measured file is then deleted, because the folder listing in the loop
    // allows only in.wav and out.wav.
    const auto neededBytes = static_cast<rlim_t> (folder.getChildFile ("measure.wav").getSize());
    ASSERT_TRUE (folder.getChildFile ("measure.wav").deleteFile());

    // The tool gets SIGXFSZ beyond the limit, as a full disk refuses the last bytes.
    for (const rlim_t limit : { rlim_t { 0 }, rlim_t { 1 }, rlim_t { 104 }, neededBytes / 2, neededBytes - 104, neededBytes - 1 })
    {
        SCOPED_TRACE ("file size limit " + juce::String (static_cast<juce::int64> (limit)) + " of "
                      + juce::String (static_cast<juce::int64> (neededBytes)) + " bytes");
        ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText (earlierContent));
        // The limits move the failure through the file: at the very first byte, after one byte,
        // just after a 104-byte header, halfway, near the end, and with only the last byte
        // missing. The last one fails only if the tool checks its writes right to the end.
        RenderTool::Limits limits;
        limits.fileSizeBytes = limit;

        const auto result = run ({ "in.wav", "out.wav" }, limits);
        // The default action of SIGXFSZ is to kill the process. Zero here, with exit code 1 below,
        // means the tool outlived the signal and reported the failed write itself.
        EXPECT_EQ (result.killedBy, 0);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.err.startsWith ("lowkraft-render: cannot write '" + folder.getChildFile ("out.wav").getFullPathName() + "': "))
            << result.err;
        // trim drops the final line break, so any line break still found would mean a second line
        // of messages.
        EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << result.err;
        EXPECT_EQ (result.out, ""); // no summary of a render that failed
        EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), earlierContent);
        EXPECT_EQ (filesInFolder(), juce::StringArray ({ "in.wav", "out.wav" }));
    }

    // Room for every byte: the same render succeeds.
    RenderTool::Limits enough;
    // Exactly the needed size must be enough. Together with the case one byte short, this shows
    // that the failures above come from the limit and not from some other fault in the render.
    enough.fileSizeBytes = neededBytes;
    EXPECT_EQ (run ({ "in.wav", "out.wav" }, enough).exitCode, 0);
    EXPECT_EQ (readWav ("out.wav").getNumSamples(), 24000);
}

TEST_F (RenderTool, AnInterruptedRenderLeavesNoTemporaryFile)
{
    // About 1 GB of streamed silence: seconds to render, time enough to interrupt it.
    ASSERT_TRUE (writeLongStreamedSilence (folder.getChildFile ("in.wav"), juce::int64 { 1 } << 30));

    // At 8 bytes per stereo frame, 2^30 bytes are about 134 million frames, or some 46 minutes at
    // 48 kHz, so the render is still under way when the signal arrives. Each signal gets a fresh
    // child and a restored out.wav.
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText (earlierContent));
        int outPipe = -1, errPipe = -1;
        const auto child = start ({ "in.wav", "out.wav" }, {}, outPipe, errPipe);
        ASSERT_GT (child, 0);

        // Interrupted as soon as its temporary file is there.
        juce::String temporaryName;
        // The deadline turns a tool that never makes a temporary file into a failed test instead
        // of an endless loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (temporaryName.isEmpty() && std::chrono::steady_clock::now() < deadline)
        {
            for (const auto& name : filesInFolder())
                if (name != "in.wav" && name != "out.wav")
                    temporaryName = name;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // The child is signalled and collected before the first assertion on the name. A failed
        // ASSERT leaves the test at once, and in the other order it would leave the long render
        // running.
        kill (child, signalNumber);
        const auto result = finish (child, outPipe, errPipe, 60);

        ASSERT_TRUE (temporaryName.isNotEmpty()) << "no temporary file appeared";
        EXPECT_TRUE (temporaryName.startsWith (".out.wav.lowkraft-render-")) << temporaryName;
        // The process has to end by the signal itself and not with an exit code, although it must
        // first remove its temporary file. Whoever started it can then tell an interruption from a
        // failed render.
        EXPECT_EQ (result.killedBy, signalNumber);
        EXPECT_EQ (filesInFolder(), juce::StringArray ({ "in.wav", "out.wav" }));
        EXPECT_EQ (folder.getChildFile ("out.wav").loadFileAsString(), earlierContent);
    }
}

TEST_F (RenderTool, AFifoGetsTheSameBytesAsAFile)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (24000, 48000.0), 48000.0);
    ASSERT_EQ (run ({ "in.wav", "reference.wav" }).exitCode, 0);
    const auto expected = bytesOf ("reference.wav");

    const auto fifo = folder.getChildFile ("fifo.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Opened before the tool runs, without waiting, so that neither side blocks the other for ever.
    const int reader = open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    int outPipe = -1, errPipe = -1;
    const auto child = start ({ "in.wav", "fifo.wav" }, {}, outPipe, errPipe);
    ASSERT_GT (child, 0);

    juce::MemoryOutputStream received;
    // Tells whether the child has exited without collecting it: WNOWAIT leaves its status for
    // finish to fetch later. With WNOHANG, waitid also returns 0 while the child is still running,
    // and only si_pid, zero from the initialisation, tells the two apart.
    const auto hasEnded = [child]
    {
        siginfo_t info {};
        return waitid (P_PID, static_cast<id_t> (child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // A read of 0 bytes means that no writer has the fifo open, which is also true before the tool
    // opens it. It therefore counts as the end only once data has arrived. A negative result
    // usually means the pipe is empty for the moment, so the loop sleeps and tries again unless
    // the child has gone.
    for (bool writerLeft = false; ! writerLeft && std::chrono::steady_clock::now() < deadline;)
    {
        char bytes[1 << 16];
        const auto got = read (reader, bytes, sizeof (bytes));
        if (got > 0)
            received.write (bytes, static_cast<size_t> (got));
        else if (got == 0 && received.getDataSize() > 0)
            writerLeft = true; // the tool has closed its end
        else if (hasEnded())
            writerLeft = read (reader, bytes, sizeof (bytes)) <= 0; // without having written
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Closed before waiting for the child: if the deadline passed with the tool still writing, its
    // next write fails, where an open but unread fifo would block it once full.
    close (reader);
    const auto result = finish (child, outPipe, errPipe, 60);

    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("duration: 0.50 s")) << result.out;
    EXPECT_EQ (received.getDataSize(), expected.getSize());
    EXPECT_TRUE (received.getMemoryBlock() == expected); // the header's sizes filled in before the audio
    struct stat status {};
    // lstat looks at the name itself. Had the tool renamed a finished file over the fifo, as it
    // may for an ordinary output, a regular file would stand here.
    ASSERT_EQ (lstat (fifo.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "fifo.wav", "in.wav", "reference.wav" }));
}

TEST_F (RenderTool, ACharacterDeviceIsWrittenAsItIs)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (4800, 48000.0), 48000.0);

    // Devices of this test's own, made in its folder: the machine's /dev is never named.
    struct Case
    {
        const char* name;
        unsigned int major, minor;
        int exitCode;
        const char* messagePart;
    };
    const Case cases[] = {
        { "null", 1, 3, 0, "" },                        // takes everything
        { "full", 1, 7, 1, "No space left on device" }, // refuses every write
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto device = folder.getChildFile (c.name);
        if (mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (c.major, c.minor)) != 0)
            GTEST_SKIP() << "making a device needs root";
        // Making the node can succeed where opening it does not, for example on a file system
        // mounted without device support. Either way the skip ends the whole test, not just this
        // case.
        if (const int fd = open (device.getFullPathName().toRawUTF8(), O_WRONLY); fd >= 0)
            close (fd);
        else
            GTEST_SKIP() << "devices cannot be opened on this file system";

        const auto result = run ({ "in.wav", c.name });
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE (result.err.contains (c.messagePart)) << result.err;
        EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << result.err;
        struct stat status {};
        ASSERT_EQ (lstat (device.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_TRUE (S_ISCHR (status.st_mode));
        // The same type and the same device numbers: the node was written through, not replaced by
        // another.
        EXPECT_EQ (status.st_rdev, makedev (c.major, c.minor));
        // c is a reference into the array, so the difference is the case's index. In the first
        // round in.wav and null make 2; in the second full joins them and makes 3.
        EXPECT_EQ (filesInFolder().size(), 2 + (&c - cases)); // nothing beside the devices
    }
}

TEST_F (RenderTool, AFolderIsRefused)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (4800, 48000.0), 48000.0);
    ASSERT_TRUE (folder.getChildFile ("empty").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("full").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("full/kept.txt").replaceWithText ("kept"));
    // The link's target is relative, so it is resolved from the folder that holds the link.
    ASSERT_EQ (symlink ("empty", folder.getChildFile ("link-to-folder").getFullPathName().toRawUTF8()), 0);

    for (const auto* name : { "empty", "full", "link-to-folder" })
    {
        SCOPED_TRACE (name);
        const auto result = run ({ "in.wav", name });
        EXPECT_EQ (result.exitCode, 1);
        // For the link, the message gives the path as the user named it, not the folder it leads
        // to.
        EXPECT_EQ (result.err.trim(), "lowkraft-render: cannot write '" + folder.getChildFile (name).getFullPathName() + "': it is a folder");
        EXPECT_TRUE (folder.getChildFile (name).isDirectory());
        EXPECT_EQ (filesInFolder(), juce::StringArray ({ "empty", "full", "in.wav", "link-to-folder" }));
        // Neither the empty folder nor the link to it may be taken as a place to put the render
        // in.
        EXPECT_EQ (folder.getChildFile ("empty").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (folder.getChildFile ("full/kept.txt").loadFileAsString(), "kept");
    }
}

TEST_F (RenderTool, ALinkStaysAndTheFileItLeadsToGetsTheRender)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (4800, 48000.0), 48000.0);
    ASSERT_EQ (run ({ "in.wav", "reference.wav" }).exitCode, 0);
    const auto expected = bytesOf ("reference.wav");
    ASSERT_TRUE (folder.getChildFile ("files").createDirectory());

    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links; // name, where it leads
        const char* fileReached;
        bool fileExists;
    };
    const Case cases[] = {
        { "a link to a file", { { "link.wav", "files/a.wav" } }, "files/a.wav", true },
        { "a link to a link to a file", { { "link.wav", "second.wav" }, { "second.wav", "files/b.wav" } }, "files/b.wav", true },
        { "a link to nothing yet", { { "link.wav", "files/c.wav" } }, "files/c.wav", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without this file the link dangles, and the tool has to create the target where the link
        // points instead of putting a file in the link's place.
        if (c.fileExists)
        {
            ASSERT_TRUE (folder.getChildFile (c.fileReached).replaceWithText (earlierContent));
        }
        for (const auto& [name, leadsTo] : c.links)
            ASSERT_EQ (symlink (leadsTo, folder.getChildFile (name).getFullPathName().toRawUTF8()), 0);

        const auto result = run ({ "in.wav", "link.wav" });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        for (const auto& [name, leadsTo] : c.links)
        {
            EXPECT_TRUE (folder.getChildFile (name).isSymbolicLink()) << name;
            // Each link must still lead to its own next step: in the chain, link.wav to second.wav
            // and not straight to files/b.wav.
            EXPECT_EQ (folder.getChildFile (name).getLinkedTarget(), folder.getChildFile (leadsTo)) << name;
        }
        EXPECT_TRUE (bytesOf (c.fileReached) == expected);
        // Rendered files stay from case to case, so the expected count grows with the index: a.wav
        // alone is 1, with b.wav 2, with c.wav 3.
        EXPECT_EQ (folder.getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                   1 + (&c - cases)); // and no temporary file beside it

        // Every case makes link.wav anew, and symlink fails on a name that exists. Deleting a link
        // leaves its target, which the count above relies on.
        for (const auto& [name, leadsTo] : c.links)
            ASSERT_TRUE (folder.getChildFile (name).deleteFile());
    }
}
