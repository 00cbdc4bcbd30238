#include "PresetFiles.h"

#include "PresetNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
const juce::String temporaryFileEnding (".saving");

/** The random part's digits: every temporary name is as long as the longest. */
constexpr int randomPartDigits = 8;

/** Far longer than any save takes: an older temporary file belongs to a write that never ended. */
constexpr juce::int64 abandonedAfterMs = 10 * 60 * 1000;

/** How often a save draws another random part when a file of its temporary name exists already. */
constexpr int temporaryNameAttempts = 8;

enum class NewFileWrite
{
    written,
    nameTaken,  // a file of that name exists: nothing was opened
    notCreated, // no file was made
    failed      // the file was made, but not written whole
};

/** Creates the file, which must not exist yet (an existing one, whatever it is, is never opened),
    and writes the bytes to it, every step checked to its end: a write that takes fewer bytes goes
    on with the rest, the data is flushed to the disk, and a failed close (a network file system
    reports a lost write only there) fails the write. The framework's file stream reports neither
    a short write nor a failed close. */
NewFileWrite writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    auto remaining = bytes.getSize();
#if JUCE_WINDOWS
    const int fd = ::_wopen (file.getFullPathName().toWideCharPointer(),
                             _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return errno == EEXIST ? NewFileWrite::nameTaken : NewFileWrite::notCreated;

    constexpr size_t largestWrite = 1 << 30;
    bool ok = true;
    while (ok && remaining > 0)
    {
        const int written = ::_write (fd, data, (unsigned int) juce::jmin (remaining, largestWrite));
        ok = written > 0;
        if (ok)
        {
            data += written;
            remaining -= (size_t) written;
        }
    }
    ok = ok && ::_commit (fd) == 0;
    ok = ::_close (fd) == 0 && ok;
#else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? NewFileWrite::nameTaken : NewFileWrite::notCreated;

    bool ok = true;
    while (ok && remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
        {
            data += written;
            remaining -= (size_t) written;
        }
    }
    ok = ok && ::fsync (fd) == 0;
    ok = ::close (fd) == 0 && ok;
#endif
    return ok ? NewFileWrite::written : NewFileWrite::failed;
}

bool isLowerCaseHexDigit (juce::juce_wchar character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
}
} // namespace

namespace PresetFiles
{
FoldersFor::FoldersFor (const juce::File& fileToPlace) : file (fileToPlace)
{
    const auto folder = file.getParentDirectory();
    for (auto missing = folder; !missing.exists() && missing != missing.getParentDirectory();
         missing = missing.getParentDirectory())
        topCreated = missing;
    created = folder.createDirectory();
}

FoldersFor::~FoldersFor()
{
    if (topCreated != juce::File())
        removeEmptyFolders (file.getParentDirectory(), topCreated.getParentDirectory());
}

void removeEmptyFolders (juce::File folder, const juce::File& keptFolder)
{
    for (; folder.isAChildOf (keptFolder); folder = folder.getParentDirectory())
    {
        if (folder.isSymbolicLink())
            return;
        if (!folder.exists())
            continue;
        if (!folder.isDirectory() || !folder.deleteFile())
            return;
    }
}

juce::String temporaryFileName (const juce::String& fileName, juce::uint32 randomPart)
{
    return "." + fileName + "." +
           juce::String::toHexString ((juce::int64) randomPart).paddedLeft ('0', randomPartDigits) +
           temporaryFileEnding;
}

bool isTemporaryFileName (const juce::String& name)
{
    if (!name.startsWithChar ('.') || !name.endsWith (temporaryFileEnding))
        return false;

    // "." + a preset file's name + "." + one to eight hex digits + ".saving"
    const auto inner = name.substring (1, name.length() - temporaryFileEnding.length());
    const auto lastDot = inner.lastIndexOfChar ('.');
    const auto randomPart = inner.substring (lastDot + 1);
    const auto target = inner.substring (0, juce::jmax (lastDot, 0));
    const auto extension = juce::String (PresetNames::fileExtension);
    if (lastDot < 0 || randomPart.isEmpty() || randomPart.length() > randomPartDigits ||
        target.length() <= extension.length() || !target.endsWith (extension))
        return false;
    for (const auto character : randomPart)
        if (!isLowerCaseHexDigit (character))
            return false;
    return true;
}

bool writeWhole (const juce::MemoryBlock& bytes, const juce::File& file)
{
    auto& random = juce::Random::getSystemRandom();
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt)
    {
        const auto temporary =
            file.getSiblingFile (temporaryFileName (file.getFileName(), (juce::uint32) random.nextInt()));
        const auto outcome = writeNewFile (temporary, bytes);
        if (outcome == NewFileWrite::nameTaken)
            continue;

        if (outcome == NewFileWrite::notCreated)
            return false;

        // The length on disk is checked as well: what the system says it wrote is what it holds.
        const bool written = outcome == NewFileWrite::written && temporary.getSize() == (juce::int64) bytes.getSize() &&
                             temporary.replaceFileIn (file);
        if (!written)
            temporary.deleteFile();
        return written;
    }
    return false;
}

bool isAbandonedTemporaryFile (const juce::File& file)
{
    return isTemporaryFileName (file.getFileName()) && file.existsAsFile() && !file.isSymbolicLink() &&
           juce::Time::getCurrentTime().toMilliseconds() - file.getLastModificationTime().toMilliseconds() >
               abandonedAfterMs;
}

juce::Result move (const juce::File& source, const juce::File& target, const juce::File& topFolder)
{
    FoldersFor folders (target);
    if (folders.result().failed())
        return folders.result();
    if (!source.moveFileTo (target))
        return juce::Result::fail ("the file could not be moved");

    folders.keep();
    removeEmptyFolders (source.getParentDirectory(), topFolder);
    return juce::Result::ok();
}

bool remove (const juce::File& file, const juce::File& topFolder)
{
    if (!file.deleteFile())
        return false;
    removeEmptyFolders (file.getParentDirectory(), topFolder);
    return true;
}
} // namespace PresetFiles
