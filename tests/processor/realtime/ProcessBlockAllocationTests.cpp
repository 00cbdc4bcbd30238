/*
 * Checks that processBlock makes no allocator calls on the calling thread, over channel counts,
 * pitch trackers, settings and block sizes, and while settings change between blocks. The first
 * test shows that the tracker does count, without which a zero elsewhere would prove nothing. The
 * others prepare buffers and parameters before the watch starts, so that only processBlock is
 * measured. Each start zeroes the tracker's count, so the totals are added up in a local variable.
 */
#include "AllocationTracker.h"
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using Settings = std::map<juce::String, float>;

// Values are in each parameter's own units and converted to the 0 to 1 range that
// setValueNotifyingHost takes. Parameters missing from the map are left as they are. Every id must
// exist, as the pointer is used unchecked.
void apply (LowkraftAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

// A sine of peak 0.8, about 53 Hz at 48 kHz (0.0069 * 48000 / 2 pi). The offset is the number of
// samples already played, so the wave runs on across blocks without a jump.
void fillBass (juce::AudioBuffer<float>& buffer, int offset)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.8f * std::sin (0.0069f * static_cast<float> (offset + i)));
}
} // namespace

TEST (RealTime, TheTrackerSeesAnAllocation)
{
    AllocationTracker::startWatchingThisThread();
    auto* vector = new std::vector<float> (16);
    delete vector;
    // Written out, there are four calls: the vector object, its 16 floats, and the release of
    // both. The test asks for only two because C++ lets a compiler drop some new and delete pairs.
    EXPECT_GE (AllocationTracker::stopWatching(), 2);
}

TEST (RealTime, ProcessBlockNeverAllocatesOrFrees)
{
    juce::ScopedJuceInitialiser_GUI framework;

    const std::vector<Settings> settingsTable = {
        {},
        { { ParameterIds::drive, 1.0f }, { ParameterIds::killTrench, 1.0f }, { ParameterIds::movement, 1.0f } },
        { { ParameterIds::sub, 1.0f }, { ParameterIds::body, 1.0f }, { ParameterIds::bite, 1.0f },
          { ParameterIds::follow, 0.0f }, { ParameterIds::monoLows, 0.0f }, { ParameterIds::mix, 0.5f },
          { ParameterIds::output, 12.0f } },
        { { ParameterIds::sub, 0.0f }, { ParameterIds::mix, 0.0f }, { ParameterIds::output, -18.0f } },
    };
    const int blockSizes[] = { 1, 64, 512, 4096 };

    for (const int numChannels : { 1, 2 })
    {
        auto processor = std::make_unique<LowkraftAudioProcessor>();
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // Stops the test here if the layout is refused, since the runs below would not have the
        // intended channel count.
        ASSERT_TRUE (processor->setBusesLayout (layout));

        for (const auto tracking : { PitchTracking::classic, PitchTracking::precise })
            for (const auto& settings : settingsTable)
            {
                processor->setPitchTracking (tracking);
                for (const int blockSize : blockSizes)
                {
                    processor->setRateAndBufferSizeDetails (48000.0, blockSize);
                    processor->prepareToPlay (48000.0, blockSize);
                    apply (*processor, settings);

                    juce::AudioBuffer<float> buffer (numChannels, blockSize);
                    // A block of no samples, processed after each full one, so the zero-length
                    // path is measured too.
                    juce::AudioBuffer<float> empty (numChannels, 0);
                    juce::MidiBuffer midi;

                    int calls = 0;
                    for (int block = 0; block < 40; ++block)
                    {
                        fillBass (buffer, block * blockSize);
                        AllocationTracker::startWatchingThisThread();
                        processor->processBlock (buffer, midi);
                        processor->processBlock (empty, midi);
                        calls += AllocationTracker::stopWatching();
                    }
                    // The message is built after the watch has stopped, so its strings are not
                    // counted. The settings number is a pointer difference, which needs the loop
                    // to hold references into settingsTable, not copies.
                    EXPECT_EQ (calls, 0) << numChannels << " channels, block " << blockSize << ", settings #"
                                         << (&settings - settingsTable.data()) << ", precise "
                                         << (tracking == PitchTracking::precise);
                }
            }
    }
}

// Settings that change every block keep the glides running; listening to what is added switches
// on and off (crossfading), and the host sends blocks larger than it announced.
TEST (RealTime, NoAllocationWhileGlidingListeningOrInPieces)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<LowkraftAudioProcessor>();
    const int announced = 256;
    processor->setRateAndBufferSizeDetails (48000.0, announced);
    processor->prepareToPlay (48000.0, announced);

    juce::MidiBuffer midi;
    int calls = 0, offset = 0, glidingBlocks = 0;
    for (int block = 0; block < 60; ++block)
    {
        // Climbs from 0 to 1 in sixths, then drops back. Block 9 gives 2 / 6, so sub is 0.33, mix
        // 0.83 and output -4.
        const float turn = static_cast<float> (block % 7) / 6.0f;
        apply (*processor, { { ParameterIds::sub, turn }, { ParameterIds::mix, 1.0f - 0.5f * turn },
                             { ParameterIds::output, -12.0f * turn }, { ParameterIds::drive, (float) (block % 2) },
                             { ParameterIds::killTrench, (float) (block / 3 % 2) },
                             { ParameterIds::monoLows, (float) (block / 5 % 2) } });
        // On for six blocks, off for four.
        processor->setListeningToAdded (block % 10 < 6);
        // Every third block has 4 * 256 + 17 = 1041 samples, over the announced 256 and not a
        // multiple of it.
        const int blockSize = block % 3 == 0 ? 4 * announced + 17 : announced;
        juce::AudioBuffer<float> buffer (2, blockSize);
        fillBass (buffer, offset);
        offset += blockSize;

        AllocationTracker::startWatchingThisThread();
        processor->processBlock (buffer, midi);
        calls += AllocationTracker::stopWatching();
        glidingBlocks += processor->engine.isGliding() ? 1 : 0;
    }
    // More than half of the blocks must end with a glide still running, or the zero below would
    // say little about gliding.
    EXPECT_GT (glidingBlocks, 30);
    EXPECT_EQ (calls, 0);
}
