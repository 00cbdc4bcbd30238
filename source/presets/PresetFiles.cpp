#include "PresetFiles.h"

namespace
{
/** A temporary file's name: a dot (hidden), the target's name, a random part and this ending. */
const juce::String temporaryFileEnding (".saving");

/** Far longer than any save takes: an older temporary file belongs to a write that never ended. */
constexpr juce::int64 abandonedAfterMs = 10 * 60 * 1000;

juce::File temporaryFileBeside (const juce::File& file)
{
    return file.getSiblingFile ("." + file.getFileName() + "." +
                                juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) +
                                temporaryFileEnding);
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

bool writeWhole (const juce::MemoryBlock& bytes, const juce::File& file)
{
    const auto temporary = temporaryFileBeside (file);
    auto written = [&]
    {
        {
            juce::FileOutputStream out (temporary);
            if (!out.openedOk() || !out.write (bytes.getData(), bytes.getSize()))
                return false;
            out.flush();
            if (out.getStatus().failed())
                return false;
        }
        // A short write (a full disk, a file size limit) is not reported by the stream's flush, so
        // the length on disk is what tells a whole file from a cut one.
        return temporary.getSize() == (juce::int64) bytes.getSize() && temporary.replaceFileIn (file);
    }();

    if (!written)
        temporary.deleteFile();
    return written;
}

bool isAbandonedTemporaryFile (const juce::File& file)
{
    const auto name = file.getFileName();
    return name.startsWithChar ('.') && name.endsWith (temporaryFileEnding) && file.existsAsFile() &&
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
