#pragma once

#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

/** Points the framework's user application-data folder at a fresh temporary folder while it
    lives, so that no test reads or writes the real user presets. On Linux the framework takes
    "~/.config" with "~" from HOME (it reads XDG_CONFIG_HOME only from ~/.config/user-dirs.dirs);
    XDG_CONFIG_HOME is set as well so that a later framework that reads it still lands here. */
class TemporaryUserFolder
{
public:
    TemporaryUserFolder()
        // A name no other test process can pick at the same moment (ctest runs them side by side).
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("lowkraft-test-home-" + juce::Uuid().toString()))
        , previousHome (read ("HOME"))
        , previousConfigHome (read ("XDG_CONFIG_HOME"))
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryUserFolder()
    {
        restore ("HOME", previousHome);
        restore ("XDG_CONFIG_HOME", previousConfigHome);
        home.deleteRecursively();
    }

    const juce::File home;

private:
    static std::optional<std::string> read (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }

    const std::optional<std::string> previousHome, previousConfigHome;
};

/** A processor in its own temporary user folder, with helpers to read and set parameters. */
class PresetFixture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    TemporaryUserFolder userFolder;
    const juce::File presetFolder = PresetManager::getUserPresetDirectory();
    std::unique_ptr<LowkraftAudioProcessor> processor = std::make_unique<LowkraftAudioProcessor>();
    PresetManager& presets = processor->presetManager;

    float value (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float realValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    std::map<juce::String, float> allValues() const
    {
        std::map<juce::String, float> values;
        for (const auto* id : ParameterIds::all)
            values[id] = value (id);
        return values;
    }

    /** Writes text to a file below the user preset folder, creating its folders. */
    juce::File writePresetFile (const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = presetFolder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::MemoryBlock saveState() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void restoreState (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    /** A state block as the framework wraps XML text: magic, length = size - 9, text, zero. */
    static juce::MemoryBlock wrapAsStateBlock (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        if (auto xml = juce::parseXML (xmlText))
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }
};

namespace juce
{
/** Lets test failures show string lists as text. */
inline void PrintTo (const StringArray& strings, std::ostream* out)
{
    *out << "{ \"" << strings.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce
