#pragma once

#include "RenderCommandLine.h"

#include "processor/LowkraftAudioProcessor.h"

#include <iosfwd>

/** Runs audio through the processor exactly as a host does: bus layout and play configuration for
    the file, prepareToPlay with its sample rate and the block size, then processBlock block by
    block (the last block shorter). */
namespace FileRenderer
{
/** Restores a state block file as a host would (the raw bytes of getStateInformation). Returns
    false with error set, changing nothing, when the file cannot be read or holds no readable
    state block. */
bool restoreState (LowkraftAudioProcessor& processor, const juce::File& stateFile, juce::String& error);

/** Loads a preset by name as the editor's preset menu does. Returns RenderExitCode::usage for a
    name that is not in the preset list, RenderExitCode::failure for a user preset whose file
    cannot be read (and is no factory preset either), with error set and nothing changed. */
int applyPreset (LowkraftAudioProcessor& processor, const juce::String& name, juce::String& error);

/** Checks the --save-preset name before any work is done: RenderExitCode::usage with error set
    for a name that no user preset can have, or for an existing preset without `overwrite`. */
int checkPresetToSave (const juce::String& name, bool overwrite, juce::String& error);

/** Stores the processor's settings as a user preset by the preset manager's rules. Returns
    RenderExitCode::usage for a refused name or an existing preset without `overwrite`,
    RenderExitCode::failure when the file cannot be written, with error set and nothing changed. */
int savePreset (LowkraftAudioProcessor& processor, const juce::String& name, bool overwrite, juce::String& error);

/** Applies --set values through each parameter's own range, with host notification; a value
    outside the range is clamped, and the clamp is reported on the log. */
void applySettings (LowkraftAudioProcessor& processor, const std::vector<RenderRequest::ParameterSetting>& settings,
                    std::ostream& log);

/** Renders the request's input (or the demo) into its output file. The output appears only when
    the whole render succeeded: the file is written beside it and then moved into place. Prints
    progress for long files on the log and a summary on out. Returns 0, or 1 with error set. */
int render (const RenderRequest& request, LowkraftAudioProcessor& processor, std::ostream& out, std::ostream& log,
            juce::String& error);
} // namespace FileRenderer
