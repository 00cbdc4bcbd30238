// The pitch tracking setting: not a host parameter, stored as <Options tracking="precise"/> beside
// the PARAM children of the state block and of user preset files; absent means Classic.

#include "presets/PresetTestSupport.h"

#include "presets/FactoryPresets.h"

namespace
{
// Adds to the preset fixture two ways of looking at the setting: what the processor reports, and
// what its engine was last given. The tests compare both, since a setting that is stored correctly
// could still fail to reach the audio.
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
};
} // namespace

TEST_F (PitchTrackingSettingTest, StartsClassicAndIsNoHostParameter)
{
    EXPECT_EQ (tracking(), PitchTracking::classic);
    // The count is taken before and after the change, so the setting neither is one of the ten
    // parameters nor becomes an eleventh.
    EXPECT_EQ (processor->getParameters().size(), 10);
    processor->setPitchTracking (PitchTracking::precise);
    EXPECT_EQ (processor->getParameters().size(), 10);
    EXPECT_EQ (tracking(), PitchTracking::precise);
    EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::precise);
    processor->setPitchTracking (PitchTracking::classic);
    EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::classic);
}

TEST_F (PitchTrackingSettingTest, StateRoundTripCarriesTheOptionsElement)
{
    const auto classicText = stateText (saveState());
    EXPECT_FALSE (classicText.contains ("Options")) << "Classic writes the state as before: " << classicText;

    processor->setPitchTracking (PitchTracking::precise);
    const auto block = saveState();
    EXPECT_TRUE (stateText (block).contains ("<Options tracking=\"precise\"/>")) << stateText (block);

    // A new processor starts as Classic, so Precise can only have come from the block.
    auto other = std::make_unique<LowkraftAudioProcessor>();
    other->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (other->getPitchTracking(), PitchTracking::precise);
    EXPECT_FALSE (other->presetManager.isModified());

    // Back to Classic removes the element again: the state equals the one before.
    processor->setPitchTracking (PitchTracking::classic);
    // Comparing the whole text also shows that no empty Options element stays behind.
    EXPECT_EQ (stateText (saveState()), classicText);
}

TEST_F (PitchTrackingSettingTest, StatesWithoutTheElementOrWithOtherValuesMeanClassic)
{
    const juce::String withoutOptions =
        "<Lowkraft currentPreset=\"Live/Club\"><PARAM id=\"sub\" value=\"0.7\"/></Lowkraft>";
    // Four ways to mean Classic: no element at all, the value spelled out, a value in the wrong
    // case (so the comparison is case-sensitive), and an element without the tracking attribute.
    for (const juce::String& text :
         { withoutOptions, juce::String ("<Lowkraft><Options tracking=\"classic\"/></Lowkraft>"),
           juce::String ("<Lowkraft><Options tracking=\"PRECISE\"/></Lowkraft>"),
           juce::String ("<Lowkraft><Options other=\"1\"/></Lowkraft>") })
    {
        SCOPED_TRACE (text);
        // Starts from Precise each time; otherwise a restore that ignored the setting would pass
        // as well.
        processor->setPitchTracking (PitchTracking::precise);
        restoreState (wrapAsStateBlock (text));
        EXPECT_EQ (tracking(), PitchTracking::classic);
        EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::classic);
    }
    EXPECT_FALSE (presets.isModified());

    // An option the program does not know is kept and saved again, beside the tracking.
    restoreState (wrapAsStateBlock ("<Lowkraft><Options other=\"1\"/></Lowkraft>"));
    // The attribute joins the Options element that is already there instead of adding a second
    // one. On the way back to Classic only the attribute goes, and the element stays because it
    // still holds the other option.
    processor->setPitchTracking (PitchTracking::precise);
    EXPECT_TRUE (stateText (saveState()).contains ("<Options other=\"1\" tracking=\"precise\"/>"))
        << stateText (saveState());
    processor->setPitchTracking (PitchTracking::classic);
    EXPECT_TRUE (stateText (saveState()).contains ("<Options other=\"1\"/>")) << stateText (saveState());
}

TEST_F (PitchTrackingSettingTest, UserPresetsStoreItFactoryPresetsAndInitMeanClassic)
{
    processor->setPitchTracking (PitchTracking::precise);
    EXPECT_TRUE (presets.isModified()); // a changed setting is a change of the preset
    presets.savePresetAs ("Live/Tight", true);
    EXPECT_FALSE (presets.isModified());
    // Looks at the file itself, since loading the preset back could hide a setting that was kept
    // only in memory.
    const auto file = PresetManager::getPresetFile ("Live/Tight");
    EXPECT_TRUE (file.loadFileAsString().contains ("<Options tracking=\"precise\"/>")) << file.loadFileAsString();

    // Precise is still set at this point, so the factory preset has to reset it actively. The same
    // holds for the default preset further down, which follows a user preset stored with Precise.
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    EXPECT_EQ (tracking(), PitchTracking::classic);

    presets.loadPreset ("Live/Tight");
    EXPECT_EQ (tracking(), PitchTracking::precise);
    EXPECT_EQ (trackingOfTheNextBlock(), PitchTracking::precise);

    presets.loadDefaultPreset();
    EXPECT_EQ (tracking(), PitchTracking::classic);

    // A user file of the older kind (no element) loads as Classic.
    processor->setPitchTracking (PitchTracking::precise);
    // The file holds only one parameter and no Options element. Precise was set just before, so
    // Classic afterwards shows that a missing element resets the setting instead of keeping the
    // current one.
    writePresetFile ("Old.xml", "<Lowkraft><PARAM id=\"sub\" value=\"0.6\"/></Lowkraft>");
    presets.loadPreset ("Old");
    EXPECT_EQ (tracking(), PitchTracking::classic);
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.6f);
}
