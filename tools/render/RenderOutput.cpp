#include "RenderOutput.h"

#include "WavSizeFields.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#if JUCE_WINDOWS
    #include <fcntl.h>
    #include <io.h>
    #include <sys/stat.h>
#else
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
// The few system calls, by platform: a file descriptor, written, positioned, synced and closed.
#if JUCE_WINDOWS
using FileStatus = struct _stati64;
int createNewFile (const juce::File& file)
{
    return _wopen (file.getFullPathName().toWideCharPointer(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
}
long long writeSome (int fd, const char* bytes, size_t numBytes)
{
    return _write (fd, bytes, static_cast<unsigned int> (std::min<size_t> (numBytes, 1u << 30)));
}
bool seekTo (int fd, juce::int64 position) { return _lseeki64 (fd, position, SEEK_SET) == position; }
bool statusOf (int fd, FileStatus& status) { return _fstati64 (fd, &status) == 0; }
bool syncToDisk (int fd) { return _commit (fd) == 0; }
bool closeFile (int fd) { return _close (fd) == 0; }
bool replaceWith (const juce::File& temporary, const juce::File& target) { return temporary.moveFileTo (target); }
int openExisting (const juce::File& file)
{
    return _wopen (file.getFullPathName().toWideCharPointer(), _O_WRONLY | _O_BINARY);
}
void keepModeOf (const juce::File&, int) {}
bool isStandardOutputOfTheTool (int) { return false; }
#else
using FileStatus = struct stat;
int createNewFile (const juce::File& file)
{
    return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long long writeSome (int fd, const char* bytes, size_t numBytes) { return ::write (fd, bytes, numBytes); }
bool seekTo (int fd, juce::int64 position) { return ::lseek (fd, static_cast<off_t> (position), SEEK_SET) == position; }
bool statusOf (int fd, FileStatus& status) { return ::fstat (fd, &status) == 0; }
bool syncToDisk (int fd) { return ::fsync (fd) == 0; }
bool closeFile (int fd) { return ::close (fd) == 0; }
// In one step: the target's name always names either the old file or the new one.
bool replaceWith (const juce::File& temporary, const juce::File& target)
{
    return ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}
int openExisting (const juce::File& file) { return ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC); }
void keepModeOf (const juce::File& target, int fd)
{
    struct stat status {};
    if (::stat (target.getFullPathName().toRawUTF8(), &status) == 0)
        (void) ::fchmod (fd, status.st_mode & 07777);
}
bool isStandardOutputOfTheTool (int fd)
{
    struct stat output {}, standardOutput {};
    return ::fstat (fd, &output) == 0 && ::fstat (STDOUT_FILENO, &standardOutput) == 0
           && output.st_dev == standardOutput.st_dev && output.st_ino == standardOutput.st_ino;
}
#endif

/** What the output path names, after following links. */
enum class Kind
{
    newFile,     // nothing yet (or a link to nothing)
    regularFile, // replaced by the rendered file
    device,      // a character device or a FIFO: written as it is
    folder,
    other        // a block device, a socket
};

#if JUCE_WINDOWS
Kind classify (const juce::File& given, juce::File& resolved)
{
    resolved = given;
    return given.isDirectory() ? Kind::folder : given.exists() ? Kind::regularFile : Kind::newFile;
}
#else
/** Where a chain of links ends, for a path that names nothing (yet). */
juce::File followLinks (juce::File file)
{
    constexpr int mostLinks = 40; // as the system allows
    for (int i = 0; i < mostLinks; ++i)
    {
        char text[4096];
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
        if (length < 0)
            break;
        text[length] = '\0';
        file = file.getParentDirectory().getChildFile (juce::String::fromUTF8 (text));
    }
    return file;
}

Kind classify (const juce::File& given, juce::File& resolved)
{
    resolved = given;
    struct stat status {};
    if (::stat (given.getFullPathName().toRawUTF8(), &status) != 0)
    {
        resolved = followLinks (given); // the new file is made where the links lead, keeping them
        return Kind::newFile;
    }
    if (S_ISDIR (status.st_mode))
        return Kind::folder;
    if (S_ISCHR (status.st_mode) || S_ISFIFO (status.st_mode))
        return Kind::device;
    if (! S_ISREG (status.st_mode))
        return Kind::other;

    // A link to a file stays a link: the file it leads to is replaced.
    if (char* real = ::realpath (given.getFullPathName().toRawUTF8(), nullptr))
    {
        resolved = juce::File (juce::String::fromUTF8 (real));
        std::free (real);
    }
    return Kind::regularFile;
}
#endif

/** The temporary file of the render in progress, for the signal handler, which may only read it. */
char pendingTemporaryPath[4096];
std::atomic<bool> hasPendingTemporary { false };

void setPendingTemporary (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= sizeof (pendingTemporaryPath))
        return; // too long to keep: an interrupted render leaves this one behind
    std::memcpy (pendingTemporaryPath, path.c_str(), path.size() + 1);
    hasPendingTemporary = true;
}

/** `.NAME.lowkraft-render-XXXXXXXX` beside the target, the name cut (at a whole character) so that
    the whole stays within the 255 bytes that a file name may have. */
juce::File temporaryNameFor (const juce::File& target, juce::Random& random)
{
    constexpr size_t mostNameBytes = 255;
    const juce::String suffix = ".lowkraft-render-" + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
    auto name = target.getFileName();
    while (name.isNotEmpty() && 1 + name.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8() > mostNameBytes)
        name = name.dropLastCharacters (1);
    return target.getSiblingFile ("." + name + suffix);
}
} // namespace

/** An open output file whose every write, seek, flush, sync and close is checked; the first
    failure is kept, and every later write refuses. */
class RenderOutput::File
{
public:
    /** inOrder: a pipe or a device, which cannot go back to the header. It gets the header once its
        sizes are filled in (fillInHeader); the header that a writer writes again at the end is
        dropped, and the bytes that follow it must be just the ones its sizes promised. */
    File (int descriptor, bool inOrder, juce::String shownPath)
        : fd (descriptor), isInOrder (inOrder), holdingHeader (inOrder), path (std::move (shownPath))
    {
    }

    ~File()
    {
        if (fd >= 0)
            closeFile (fd);
    }

    bool write (const void* data, size_t numBytes)
    {
        if (failure.isNotEmpty())
            return false;
        if (rewritingHeader)
        {
            position += static_cast<juce::int64> (numBytes);
            return true;
        }
        const auto* bytes = static_cast<const char*> (data);
        if (holdingHeader)
        {
            if (bufferedBytes + numBytes > buffer.getSize())
                buffer.ensureSize (bufferedBytes + numBytes); // the header is small: the audio comes after it
        }
        else if (bufferedBytes + numBytes > buffer.getSize() && ! flush())
        {
            return false;
        }
        if (numBytes >= buffer.getSize() && ! holdingHeader)
        {
            if (! writeFully (bytes, numBytes))
                return false;
        }
        else
        {
            std::memcpy (static_cast<char*> (buffer.getData()) + bufferedBytes, bytes, numBytes);
            bufferedBytes += numBytes;
        }
        position += static_cast<juce::int64> (numBytes);
        end = std::max (end, position);
        return true;
    }

    bool setPosition (juce::int64 newPosition)
    {
        if (newPosition == position)
            return true;
        if (! flush())
            return false;
        if (isInOrder)
        {
            // Only back to the header, which was sent with its final sizes already.
            if (newPosition > position || holdingHeader)
                return fail ("it cannot seek");
            rewritingHeader = true;
            position = newPosition;
            return true;
        }
        if (! seekTo (fd, newPosition))
            return fail (errno);
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() const { return position; }

    bool flush()
    {
        if (failure.isNotEmpty())
            return false;
        if (holdingHeader)
            return true;
        const bool written = writeFully (static_cast<const char*> (buffer.getData()), bufferedBytes);
        bufferedBytes = 0;
        return written;
    }

    /** Fills in the sizes of the header written so far for audioBytes of audio that are to follow. */
    void fillInHeader (juce::uint64 audioBytes)
    {
        if (! holdingHeader)
            return;
        holdingHeader = false;
        const auto fields = WavSizeFields::find (buffer.getData(), bufferedBytes);
        if (! fields || fields->dataStart != position)
        {
            fail ("its header is not a WAV header");
            return;
        }
        WavSizeFields::overlay (fields->filledIn (audioBytes), buffer.getData(), 0, static_cast<int> (bufferedBytes));
        promisedEnd = position + static_cast<juce::int64> (audioBytes + (audioBytes & 1));
    }

    /** Flushes, checks that the file holds every byte written (or, in order, every byte the header
        promised), syncs and closes it. */
    bool finish()
    {
        if (isInOrder)
        {
            fillInHeader (0);
            bool done = flush();
            if (done && end != promisedEnd)
                done = fail ("it got " + juce::String (end) + " of the " + juce::String (promisedEnd)
                             + " bytes its header gives");
            const bool closed = closeFile (fd);
            fd = -1;
            return (done && ! closed) ? fail (errno) : done;
        }

        bool done = flush();
        FileStatus status {};
        if (done && ! statusOf (fd, status))
            done = fail (errno);
        if (done && static_cast<juce::int64> (status.st_size) != end)
            done = fail ("it holds " + juce::String (static_cast<juce::int64> (status.st_size)) + " of the "
                         + juce::String (end) + " bytes written");
        if (done && ! syncToDisk (fd))
            done = fail (errno);
        const bool closed = closeFile (fd);
        fd = -1;
        if (done && ! closed)
            done = fail (errno);
        return done;
    }

    juce::String getFailure() const { return "cannot write '" + path + "': " + failure; }

private:
    bool writeFully (const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = writeSome (fd, bytes, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail (written < 0 ? errno : ENOSPC);
            bytes += written;
            numBytes -= static_cast<size_t> (written);
        }
        return true;
    }

    bool fail (int errorNumber) { return fail (juce::String (std::strerror (errorNumber))); }

    bool fail (const juce::String& reason)
    {
        if (failure.isEmpty())
            failure = reason;
        return false;
    }

    static constexpr size_t bufferBytes = 1 << 16;
    int fd;
    const bool isInOrder;
    bool holdingHeader, rewritingHeader = false;
    juce::int64 promisedEnd = 0;
    juce::String path;
    juce::MemoryBlock buffer { bufferBytes, false }; // not cleared: only what was written is read
    size_t bufferedBytes = 0;
    juce::int64 position = 0, end = 0;
    juce::String failure;
};

namespace
{
/** What a writer owns and deletes: it passes everything on to the output's file. */
class ForwardingStream : public juce::OutputStream
{
public:
    explicit ForwardingStream (RenderOutput::File& fileToWrite) : file (fileToWrite) {}

    void flush() override { file.flush(); }
    bool setPosition (juce::int64 newPosition) override { return file.setPosition (newPosition); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return file.write (data, numBytes); }

private:
    RenderOutput::File& file;
};
} // namespace

RenderOutput::RenderOutput() = default;

RenderOutput::~RenderOutput()
{
    file.reset();
    if (temporary != juce::File())
    {
        temporary.deleteFile();
        hasPendingTemporary = false;
    }
}

bool RenderOutput::open (const juce::File& targetFile, juce::String& error)
{
    const auto refuse = [&error, &targetFile] (const juce::String& reason)
    {
        error = "cannot write '" + targetFile.getFullPathName() + "': " + reason;
        return false;
    };

    target = targetFile;
    switch (classify (targetFile, target))
    {
        case Kind::newFile:
        case Kind::regularFile:
            break;
        case Kind::device:
        {
            // A character device or a FIFO is written as it is (/dev/null, a pipe to a player).
            const int fd = openExisting (target);
            if (fd < 0)
                return refuse (std::strerror (errno));
            file = std::make_unique<File> (fd, true, targetFile.getFullPathName());
            writesToStandardOutput = isStandardOutputOfTheTool (fd);
            return true;
        }
        case Kind::folder:
            return refuse ("it is a folder");
        case Kind::other:
            return refuse ("it is neither a file, a character device nor a FIFO");
    }

    if (! target.getParentDirectory().createDirectory())
    {
        error = "cannot create the folder of '" + targetFile.getFullPathName() + "'";
        return false;
    }

    juce::Random random;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = temporaryNameFor (target, random);
        fd = createNewFile (temporary);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        temporary = juce::File();
        return refuse (std::strerror (errno));
    }
    setPendingTemporary (temporary);
    keepModeOf (target, fd);
    file = std::make_unique<File> (fd, false, targetFile.getFullPathName());
    return true;
}

void RenderOutput::startAudio (juce::uint64 audioBytes) { file->fillInHeader (audioBytes); }

std::unique_ptr<juce::OutputStream> RenderOutput::createStream() { return std::make_unique<ForwardingStream> (*file); }

bool RenderOutput::commit (juce::String& error)
{
    if (! file->finish())
    {
        error = file->getFailure();
        return false;
    }
    if (temporary == juce::File())
        return true; // a device or a FIFO, written as it is
    if (! replaceWith (temporary, target))
    {
        error = "cannot move the rendered file to '" + target.getFullPathName() + "': " + juce::String (std::strerror (errno));
        return false;
    }
    temporary = juce::File();
    hasPendingTemporary = false;
    return true;
}

void RenderOutput::removeTemporaryFileOnSignals()
{
#if ! JUCE_WINDOWS
    struct sigaction action {};
    action.sa_handler = [] (int signalNumber)
    {
        if (hasPendingTemporary)
            ::unlink (pendingTemporaryPath);
        ::raise (signalNumber); // the handler was reset on entry: this ends the tool as the signal would
    };
    action.sa_flags = static_cast<int> (SA_RESETHAND);
    sigemptyset (&action.sa_mask);
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaction (signalNumber, &action, nullptr);
#endif
}
