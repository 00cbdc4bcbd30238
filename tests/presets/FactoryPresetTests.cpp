/*
 * Checks the built-in presets against a table of expected values. The first test compares the
 * parameters' defaults with the table's first preset; the others load presets by name through the
 * fixture's preset manager and read the parameters back. A listener on the processor stands in for
 * the host and records what it is told during a load. Unknown names have to leave the values, the
 * current name and the modified mark alone.
 */
#include "PresetTestSupport.h"

#include "presets/FactoryPresets.h"
#include "support/FactoryPresetTable.h"

namespace
{
/** Counts the parameter changes that a host would be told about. */
struct HostListener : juce::AudioProcessorListener
{
    // Normalised values by parameter index. A missing index means the host was told nothing of
    // that parameter.
    std::map<int, float> lastValues;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        lastValues[index] = newValue;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

using FactoryPresetTest = PresetFixture;
} // namespace

TEST_F (FactoryPresetTest, FirstPresetHoldsEveryDefaultValue)
{
    const auto& first = FactoryPresetTable::presets.front();
    EXPECT_STREQ (defaultPresetName, first.name);

    for (size_t i = 0; i < FactoryPresetTable::parameterIds.size(); ++i)
    {
        const auto* id = FactoryPresetTable::parameterIds[i];
        const auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The default is stored normalised from 0 to 1, while the table holds real units, so it is
        // converted first.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), first.values[i], 1.0e-6f) << id;
    }
}

TEST_F (FactoryPresetTest, EveryPresetAppliesThePublishedValuesAndTellsTheHost)
{
    for (const auto& preset : FactoryPresetTable::presets)
    {
        // Start from values that differ from every preset so that each parameter has to move.
        for (const auto* id : ParameterIds::all)
            set (id, processor->apvts.getParameter (id)->getNormalisableRange().end);
        // At the end of its range this switch would match a preset that turns it on, and would not
        // move.
        set (ParameterIds::monoLows, 0.0f);

        HostListener host;
        // Added after the starting values are set, so only the load is recorded.
        processor->addListener (&host);
        ASSERT_TRUE (presets.loadFactoryPreset (preset.name));
        processor->removeListener (&host);

        EXPECT_EQ (presets.getCurrentPresetName(), preset.name);
        for (size_t i = 0; i < FactoryPresetTable::parameterIds.size(); ++i)
        {
            const auto* id = FactoryPresetTable::parameterIds[i];
            // Float parameters sit on a 0.001 (output: 0.1 dB) grid, so the table values survive
            // to within float rounding of the normalisation.
            EXPECT_NEAR (value (id), preset.values[i], 1.0e-5f) << preset.name << " " << id;

            const auto* parameter = processor->apvts.getParameter (id);
            ASSERT_EQ (host.lastValues.count (parameter->getParameterIndex()), 1u) << preset.name << " " << id;
            EXPECT_NEAR (host.lastValues[parameter->getParameterIndex()], parameter->getValue(), 1.0e-6f);
        }
    }
}

TEST_F (FactoryPresetTest, SmallSpeakerSwitchesAndOutput)
{
    presets.loadFactoryPreset ("Factory/03 Small Speaker");
    EXPECT_EQ (value (ParameterIds::follow), 0.0f);
    EXPECT_EQ (value (ParameterIds::drive), 1.0f);
    EXPECT_EQ (value (ParameterIds::killTrench), 1.0f);
    EXPECT_FLOAT_EQ (value (ParameterIds::output), -2.5f);
}

TEST_F (FactoryPresetTest, UnknownNamesChangeNothing)
{
    // Makes the preset modified, so a refused load that cleared the mark would show.
    set (ParameterIds::bite, 0.9f);
    const auto before = allValues();

    // Near misses in case, a trailing space and a missing folder: names have to match exactly.
    for (const juce::String name :
         { "", "Factory/05 Nothing", "factory/01 deep foundation", "Factory/01 Deep Foundation ", "Deep Foundation" })
    {
        EXPECT_FALSE (presets.loadFactoryPreset (name)) << name;
        EXPECT_EQ (allValues(), before) << name;
        EXPECT_EQ (presets.getCurrentPresetName(), defaultPresetName) << name;
        EXPECT_TRUE (presets.isModified()) << name;
    }
}
