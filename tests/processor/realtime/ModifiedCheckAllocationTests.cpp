// The modified mark is read whenever the editor's label may change: it compares the values in
// place, so it allocates nothing (a copy of the parameter tree would allocate every node).
#include "AllocationTracker.h"
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

TEST (ModifiedCheck, ComparesWithoutCopyingTheTree)
{
    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    auto& presets = processor.presetManager;
    processor.setPitchTracking (PitchTracking::precise); // an Options element to compare as well
    presets.markClean();

    auto* bite = processor.apvts.getParameter (ParameterIds::bite);
    const auto cleanValue = bite->getValue();
    for (const float value : { cleanValue, 0.9f, cleanValue })
    {
        bite->setValueNotifyingHost (value);
        AllocationTracker::startWatchingThisThread();
        const bool modified = presets.isModified();
        EXPECT_EQ (AllocationTracker::stopWatching(), 0) << value;
        EXPECT_EQ (modified, value != cleanValue) << value;
    }
}
