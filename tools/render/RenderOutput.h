#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Where the render tool writes its WAV file, with every write checked to its end.

    A regular file (or a new name) is written as a hidden temporary file beside it, named
    `.NAME.lowkraft-render-XXXXXXXX`, and moved into place only once all of it, flushed, synced and
    closed, has the size that was written: a failed or interrupted render leaves the earlier file
    of that name as it was and no temporary file behind. A link to a file stays: the file it leads
    to is replaced. A character device or a FIFO is written as it is; a folder, or anything else,
    is refused. Every failure is one line in error. */
class RenderOutput
{
public:
    RenderOutput();
    ~RenderOutput(); // removes the temporary file unless commit() moved it into place

    /** Opens the output; false with error set. */
    bool open (const juce::File& target, juce::String& error);

    /** A stream onto the output for a writer to own; writing through it after this object is gone
        is not allowed. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Says, once the writer has written its WAV header, how many bytes of audio follow. A device
        or a FIFO gets the header then, with its sizes filled in, since the writer cannot go back
        to it at the end; a file on disk needs nothing. */
    void startAudio (juce::uint64 audioBytes);

    /** Flushes, syncs and closes what was written, checks its size and moves it into place. False
        with error set, and the temporary file removed, when any step fails or any write did. */
    bool commit (juce::String& error);

    /** True when the output is the tool's own standard output (/dev/stdout into a pipe), where
        nothing else may be printed. */
    bool isStandardOutput() const { return writesToStandardOutput; }

    /** Removes the temporary file of a render in progress when the tool is interrupted or
        terminated, then ends the tool as the signal would have. Call once at start-up. */
    static void removeTemporaryFileOnSignals();

    class File;

private:
    std::unique_ptr<File> file;
    juce::File target, temporary;
    bool writesToStandardOutput = false;
};
