#pragma once

#include <juce_core/juce_core.h>

/** The file work behind the user presets: making and tidying folders, writing a file whole,
    moving and deleting. Every step that fails leaves the folder as it found it. */
namespace PresetFiles
{
/** Makes the folders that a file needs and, unless keep() is called, takes away again those of
    them that are still empty when it goes, so that a failed operation leaves no new folder. */
class FoldersFor
{
public:
    explicit FoldersFor (const juce::File& file);
    ~FoldersFor();

    /** Whether the folder exists now; why not, if it does not. */
    const juce::Result& result() const { return created; }

    /** The operation succeeded: the folders stay. */
    void keep() { topCreated = juce::File(); }

private:
    juce::File file, topCreated;
    juce::Result created = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (FoldersFor)
};

/** Removes the folder and then each parent that is left empty, up to but not including
    `keptFolder`; folders that do not exist are passed over. A folder that holds anything (even a
    hidden file) and a link to a folder end the climb. */
void removeEmptyFolders (juce::File folder, const juce::File& keptFolder);

/** The name of the temporary file that writeWhole writes beside a file called `fileName` before
    it moves it into place: a dot (hidden), the file's name, a dot, the random part as eight hex
    digits, and ".saving". Every one is as long as the longest, so a name rule that measures one
    measures them all. */
juce::String temporaryFileName (const juce::String& fileName, juce::uint32 randomPart);

/** True for a name that writeWhole gives its temporary files, by an earlier version as well
    (which wrote the random part with one to eight digits), beside a preset file. Nothing else
    (another program's ".draft.saving") matches. */
bool isTemporaryFileName (const juce::String& name);

/** Writes the bytes to the file through a temporary file beside it that is moved into place only
    when it was written whole (every byte written, flushed to the disk, closed without an error,
    and as long on disk as the bytes), so a failed write leaves an older file of that name
    untouched and takes its temporary file away. The temporary file is made new: an existing file
    is never written into. It is hidden and does not end in ".xml": the preset list never shows
    it, even when a crash leaves it behind. */
bool writeWhole (const juce::MemoryBlock& bytes, const juce::File& file);

/** True for a regular file with a temporary file's name that writeWhole left behind long enough
    ago that no write can still be under way (a crash during a save, in this or another program). */
bool isAbandonedTemporaryFile (const juce::File& file);

/** Moves the file to a new place, making the folders it needs and removing those the move left
    empty below `topFolder`. */
juce::Result move (const juce::File& source, const juce::File& target, const juce::File& topFolder);

/** Deletes the file and the folders that this leaves empty below `topFolder`. */
bool remove (const juce::File& file, const juce::File& topFolder);
} // namespace PresetFiles
