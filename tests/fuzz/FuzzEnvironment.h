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

/** Whether the text inside a wrapped-XML state block is valid UTF-8 (true when it has no text):
    the plug-in refuses cut sequences, which the framework would read past. */
bool isValidStateText (const void* data, std::size_t size);

/** Everything under the temporary HOME that is not inside the user preset folder. */
juce::Array<juce::File> findFilesOutsidePresetFolder();
} // namespace FuzzEnvironment
