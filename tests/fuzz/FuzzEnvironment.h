#pragma once

#include <juce_core/juce_core.h>

class LowkraftAudioProcessor;

/** What every target shares: the framework, a temporary HOME with its own user preset folder (the
    real one is never touched), and one processor. Set up once, on first use. */
namespace FuzzEnvironment
{
juce::File getHome();
juce::File getUserPresetFolder();
LowkraftAudioProcessor& getProcessor();

/** What a stored document must do to the plug-in, judged from the text alone. */
enum class Verdict
{
    readable,   // must be installed
    unreadable, // must change nothing
    undecided   // too many elements to parse safely here: either outcome, but a whole one
};

/** The plug-in's rules for stored text (a preset file, or the text of a state block): it must be
    valid UTF-8 (the framework would read past a cut sequence), hold no processing instruction after
    the root's start (the framework's parser would loop forever on one), nest no deeper than 256
    elements, be well-formed, and carry no attribute twice on one element. The text is parsed here
    only when these checks make that safe. */
Verdict judgeDocument (const char* bytes, std::size_t size);

/** The same for a host state block: the framework's wrapped-XML header (more than 8 bytes, the
    magic number, a positive length) around text that judgeDocument reads. */
Verdict judgeStateBlock (const void* data, std::size_t size);

/** Everything under the temporary HOME that is not inside the user preset folder. */
juce::Array<juce::File> findFilesOutsidePresetFolder();
} // namespace FuzzEnvironment
