#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** What one run of lowkraft-render is asked to do. */
struct RenderRequest
{
    struct ParameterSetting
    {
        juce::String id;
        float value = 0.0f;
    };

    bool showHelp = false;
    bool listPresets = false; // print every preset name and render nothing
    bool useDemo = false;
    std::optional<juce::File> stateFile;    // a saved state block, restored first
    std::optional<juce::String> presetName; // a factory or user preset, applied after the state
    std::optional<juce::String> pitchTracking; // "classic" or "precise", after the preset; else as stored
    juce::File input;
    juce::File output;
    int blockSize = 512;
    int bitsPerSample = 32;
    bool addedOnly = false; // write only what Lowkraft adds to the signal
    std::vector<ParameterSetting> settings;     // in command-line order, applied after everything else
    std::optional<juce::String> savePresetName; // store the resulting settings as this user preset
    bool overwritePreset = false;               // ... even if a preset of that name exists
    bool rendersAudio = true;                   // false for a --save-preset run without audio files
};

/** Reads the arguments (without the program name). On failure returns nothing and puts a one-line
    message into error. Parameter IDs are checked against the processor's parameter table; values
    are taken as given (the processor's ranges clamp them when applied). */
std::optional<RenderRequest> parseRenderCommandLine (const juce::StringArray& arguments, juce::String& error);

/** Exit codes of lowkraft-render. */
namespace RenderExitCode
{
inline constexpr int success = 0;
inline constexpr int failure = 1; // a file that cannot be read or written
inline constexpr int usage = 2;   // the command line asks for something that does not exist
} // namespace RenderExitCode

/** The text printed for --help and after a usage error. */
juce::String getRenderUsage();
