// The pitch tracking setting: not a host parameter, stored as <Options tracking="precise"/> or
// <Options tracking="classic"/> beside the PARAM children of the state block and of user preset
// files. New instances, INIT and the factory presets are Precise; what was stored before the
// choice was stored at all (no element) is Classic.

#include "presets/PresetTestSupport.h"

#include "presets/FactoryPresets.h"
#include "support/FactoryPresetTable.h"

namespace
{
const juce::File fixtures{ LOWKRAFT_TEST_FIXTURES };

class PitchTrackingSettingTest : public PresetFixture
{
protected:
    PitchTracking tracking() const { return processor->getPitchTracking(); }

    static juce::String stateText (const juce::MemoryBlock& block)
    {
        // Skips the 8 header bytes and leaves out the closing zero byte, which makes 9 bytes that
        // are not text. The block must be at least that long.
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    /** The Options element as the stored text shows it. */
    static juce::String optionsElement (PitchTracking choice)
    {
        return choice == PitchTracking::precise ? "<Options tracking=\"precise\"/>" : "<Options tracking=\"classic\"/>";
    }

    /** What the engine gets for the next block. */
    PitchTracking trackingOfTheNextBlock()
    {
        // The engine is asked only after a block has run, because the setting reaches it with the
        // block. 64 samples of silence are enough, as the audio itself is not looked at.
        processor->prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        return processor->engine.getLastPitchTracking();
    }

    static juce::MemoryBlock fixtureBlock (const char* name)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (fixtures.getChildFile (name).loadFileAsData (block)) << name;
        return block;
    }
};

constexpr PitchTracking bothChoices[]{ PitchTracking::classic, PitchTracking::precise };

constexpr PitchTracking otherThan (PitchTracking choice)
{
    return choice == PitchTracking::precise ? PitchTracking::classic : PitchTracking::precise;
}
} // namespace

TEST_F (PitchTrackingSettingTest, StartsPreciseAndIsNoHostParameter)
{
    EXPECT_EQ (tracking(), PitchTracking::precise);
    EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::precise);
    EXPECT_FALSE (presets.isModified());
    EXPECT_EQ (processor->getParameters().size(), 10);
    processor->setPitchTracking (PitchTracking::classic);
    EXPECT_EQ (processor->getParameters().size(), 10);
    EXPECT_EQ (tracking(), PitchTracking::classic);
    EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::classic);
    processor->setPitchTracking (PitchTracking::precise);
    EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::precise);
}

TEST_F (PitchTrackingSettingTest, StateStoresEitherChoiceExplicitlyAndRestoresIt)
{
    EXPECT_TRUE (stateText (saveState()).contains (optionsElement (PitchTracking::precise)))
        << "a new instance stores its choice: " << stateText (saveState());

    for (const auto choice : bothChoices)
    {
        processor->setPitchTracking (choice);
        const auto block = saveState();
        const auto text = stateText (block);
        EXPECT_EQ (text.indexOf ("<Options"), text.lastIndexOf ("<Options")) << text;
        EXPECT_TRUE (text.contains (optionsElement (choice))) << text;

        // Into an instance that holds the other choice, so that a restore that did nothing shows.
        for (const auto before : bothChoices)
        {
            auto other = std::make_unique<LowkraftAudioProcessor>();
            other->setPitchTracking (before);
            other->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (other->getPitchTracking(), choice);
            EXPECT_FALSE (other->presetManager.isModified());

            // Restored twice gives the same block again, with one element.
            juce::MemoryBlock again;
            other->getStateInformation (again);
            EXPECT_EQ (stateText (again), text);
        }
    }
}

TEST_F (PitchTrackingSettingTest, StatesWithoutTheElementOrWithOtherValuesMeanClassic)
{
    const juce::String withoutOptions =
        "<Lowkraft currentPreset=\"Live/Club\"><PARAM id=\"sub\" value=\"0.7\"/></Lowkraft>";
    for (const juce::String& text :
         { withoutOptions, juce::String ("<Lowkraft><Options tracking=\"classic\"/></Lowkraft>"),
           juce::String ("<Lowkraft><Options tracking=\"PRECISE\"/></Lowkraft>"),
           juce::String ("<Lowkraft><Options tracking=\"\"/></Lowkraft>"),
           juce::String ("<Lowkraft><Options other=\"1\"/></Lowkraft>") })
    {
        SCOPED_TRACE (text);
        processor->setPitchTracking (PitchTracking::precise);
        restoreState (wrapAsStateBlock (text));
        EXPECT_EQ (tracking(), PitchTracking::classic);
        EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::classic);
        EXPECT_FALSE (presets.isModified());
    }

    // From then on the choice is stored explicitly.
    restoreState (wrapAsStateBlock (withoutOptions));
    EXPECT_TRUE (stateText (saveState()).contains (optionsElement (PitchTracking::classic))) << stateText (saveState());

    // An option the program does not know is kept and saved again, beside the tracking.
    restoreState (wrapAsStateBlock ("<Lowkraft><Options other=\"1\"/></Lowkraft>"));
    EXPECT_TRUE (stateText (saveState()).contains ("<Options other=\"1\" tracking=\"classic\"/>"))
        << stateText (saveState());
    processor->setPitchTracking (PitchTracking::precise);
    EXPECT_TRUE (stateText (saveState()).contains ("<Options other=\"1\" tracking=\"precise\"/>"))
        << stateText (saveState());
}

TEST_F (PitchTrackingSettingTest, AStateStoredBeforeTheChoiceWasStoredRestoresClassic)
{
    // Written by the program when Classic was the only default and was stored as no element.
    const auto block = fixtureBlock ("state-from-before-stored-tracking.bin");
    ASSERT_FALSE (stateText (block).contains ("Options")) << stateText (block);

    restoreState (block);
    EXPECT_EQ (tracking(), PitchTracking::classic);
    EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::classic);
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Older Club");
    EXPECT_FALSE (presets.isModified());
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.7f);
    EXPECT_FLOAT_EQ (value (ParameterIds::mix), 0.75f);
    EXPECT_FLOAT_EQ (value (ParameterIds::output), -2.5f);
    EXPECT_EQ (value (ParameterIds::follow), 1.0f);

    // Saved again, it says Classic in so many words, and reads back the same everywhere.
    const auto saved = saveState();
    EXPECT_TRUE (stateText (saved).contains (optionsElement (PitchTracking::classic))) << stateText (saved);
    auto fresh = std::make_unique<LowkraftAudioProcessor>();
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (fresh->getPitchTracking(), PitchTracking::classic);
}

TEST_F (PitchTrackingSettingTest, UserPresetsStoreEitherChoiceAndOlderFilesMeanClassic)
{
    for (const auto choice : bothChoices)
    {
        processor->setPitchTracking (otherThan (choice));
        presets.markClean();
        processor->setPitchTracking (choice);
        EXPECT_TRUE (presets.isModified()); // a changed setting is a change of the preset
        presets.savePresetAs ("Live/Tight", true);
        EXPECT_FALSE (presets.isModified());
        const auto file = PresetManager::getPresetFile ("Live/Tight");
        EXPECT_TRUE (file.loadFileAsString().contains (optionsElement (choice))) << file.loadFileAsString();

        processor->setPitchTracking (otherThan (choice));
        presets.loadPreset ("Live/Tight");
        EXPECT_EQ (tracking(), choice);
        EXPECT_EQ (trackingOfTheNextBlock(), choice);
        EXPECT_FALSE (presets.isModified());
    }

    // A user file of the older kind (no element), hand-made and as the older program wrote it.
    writePresetFile ("Old.xml", "<Lowkraft><PARAM id=\"sub\" value=\"0.6\"/></Lowkraft>");
    ASSERT_TRUE (fixtures.getChildFile ("user-preset-from-before-stored-tracking.xml")
                     .copyFileTo (presetFolder.getChildFile ("Live/Older Club.xml")));
    for (const auto& [name, sub] : { std::pair{ "Old", 0.6f }, std::pair{ "Live/Older Club", 0.7f } })
    {
        SCOPED_TRACE (name);
        processor->setPitchTracking (PitchTracking::precise);
        presets.loadPreset (name);
        EXPECT_EQ (tracking(), PitchTracking::classic);
        EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::classic);
        EXPECT_FLOAT_EQ (value (ParameterIds::sub), sub);
        EXPECT_FALSE (presets.isModified());
        EXPECT_TRUE (stateText (saveState()).contains (optionsElement (PitchTracking::classic)));
    }
}

TEST_F (PitchTrackingSettingTest, InitAndEveryFactoryPresetGivePrecise)
{
    for (const auto& preset : FactoryPresetTable::presets)
    {
        SCOPED_TRACE (preset.name);
        processor->setPitchTracking (PitchTracking::classic);
        presets.loadPreset (preset.name);
        EXPECT_EQ (tracking(), PitchTracking::precise);
        EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::precise);
        EXPECT_FALSE (presets.isModified());

        processor->setPitchTracking (PitchTracking::classic);
        presets.loadDefaultPreset();
        EXPECT_EQ (tracking(), PitchTracking::precise);
        EXPECT_EQ (presets.getCurrentPresetName(), defaultPresetName);
        EXPECT_FALSE (presets.isModified());
    }

    // After a state or a user file of the older kind, too.
    restoreState (fixtureBlock ("state-from-before-stored-tracking.bin"));
    ASSERT_EQ (tracking(), PitchTracking::classic);
    presets.loadDefaultPreset();
    EXPECT_EQ (tracking(), PitchTracking::precise);
}
