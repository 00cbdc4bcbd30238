// The framework-free parameter table's arithmetic, which the LV2 plug-ins use to take a value as
// the processor's parameters take it from a host, against the parameters themselves.
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

TEST (ParameterTable, ValueAfterHostSetsIsTheValueTheParameterHolds)
{
    LowkraftAudioProcessor processor;
    for (const auto& entry : ParameterTable::parameters)
    {
        if (entry.kind == ParameterTable::Kind::toggle)
            continue;
        SCOPED_TRACE (entry.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (entry.id));
        ASSERT_NE (parameter, nullptr);

        // Every step of the range, the points halfway between steps, and values beyond both ends.
        const float span = entry.end - entry.start;
        for (int i = -20; i <= 2 * static_cast<int> (std::lround (span / entry.interval)) + 20; ++i)
        {
            const float value = entry.start + 0.5f * entry.interval * static_cast<float> (i) + 1.0e-4f * entry.interval;
            for (const float v : { value, entry.start + 0.5f * entry.interval * static_cast<float> (i) })
            {
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
                ASSERT_EQ (ParameterTable::valueAfterHostSets (entry, v), processor.apvts.getRawParameterValue (entry.id)->load())
                    << v;
            }
        }
    }
}
