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

/** Everything under the temporary HOME that is not inside the user preset folder. */
juce::Array<juce::File> findFilesOutsidePresetFolder();
} // namespace FuzzEnvironment
