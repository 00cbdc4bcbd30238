/*
 * Checks the processor's listening mode, where the output is the normal processed signal less the
 * input scaled by the output trim's gain. Most tests feed the same bass line to two processors,
 * one plain and one in the mode or switched into it, and compare them sample by sample, so the
 * plain one supplies the expected signal. The others follow the flag through saving, restoring and
 * closing the editor, and check that a restored trim applies from the next block's first sample.
 * Trim and flag are set before prepareToPlay, so that the first block already has them in full.
 */
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

class ListenToAdded : public ::testing::Test
{
protected:
    // Calling setListeningToAdded between blocks starts a crossfade, so the flag is given before
    // prepareToPlay here; the comparisons can then begin at sample 0. The announced block size is
    // only a promise to the processor: process() may pass larger blocks, and one test does so on
    // purpose.
    std::unique_ptr<LowkraftAudioProcessor> makeProcessor (float outputDb, bool listening, int announcedBlock = 512)
    {
        auto processor = std::make_unique<LowkraftAudioProcessor>();
        setOutput (*processor, outputDb);
        processor->setListeningToAdded (listening);
        processor->setRateAndBufferSizeDetails (sampleRate, announcedBlock);
        processor->prepareToPlay (sampleRate, announcedBlock);
        return processor;
    }

    static void setOutput (LowkraftAudioProcessor& processor, float outputDb)
    {
        auto* parameter = processor.apvts.getParameter (ParameterIds::output);
        // The host interface takes a value normalised to 0..1, hence the conversion. With the
        // trim's range of -18 to 12 dB, 0 dB becomes 18 / 30 = 0.6 and -12 dB becomes 0.2.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (outputDb));
    }

    /** Processes a copy of the input block by block and returns it. */
    static juce::AudioBuffer<float> process (LowkraftAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                             int blockSize)
    {
        auto buffer = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // The block refers to the buffer's own memory, so processBlock writes its result
            // straight into the buffer that is returned. The last block is cut to what is left:
            // 9600 samples in blocks of 512 give 18 full blocks and one of 384.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            std::min (blockSize, buffer.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
        return buffer;
    }

    // JUCE must be running while a processor exists. The processors are locals of the test bodies,
    // so they are gone before the fixture destroys this.
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::AudioBuffer<float> input = TestSignals::bassLine<juce::AudioBuffer<float>> (9600, sampleRate);
};
} // namespace

TEST_F (ListenToAdded, OutputIsTheProcessedOutputLessTheInputAtTheTrimsGain)
{
    // One trim below unity, one at it and one above. At 0 dB alone the gain is 1, and a
    // subtraction that left the gain out would pass.
    for (const float outputDb : { -12.0f, 0.0f, 6.0f })
    {
        auto normal = makeProcessor (outputDb, false);
        auto listening = makeProcessor (outputDb, true);
        const auto full = process (*normal, input, 512);
        const auto added = process (*listening, input, 512);

        // Decibels to linear gain: -12 dB gives 10^-0.6 = 0.251, and 6 dB gives 10^0.3 = 1.995.
        const float gain = std::pow (10.0f, outputDb * 0.05f);
        float lastBlockPeak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                ASSERT_NEAR (added.getSample (channel, i),
                             full.getSample (channel, i) - gain * input.getSample (channel, i), 2.0e-6f)
                    << outputDb << " dB, channel " << channel << ", " << i;
                if (i >= input.getNumSamples() - 512)
                    lastBlockPeak = std::max (lastBlockPeak, std::abs (added.getSample (channel, i)));
            }

        // The meters show what is heard, well below the full output's level.
        EXPECT_NEAR (std::max (listening->outputPeakDb[0].load(), listening->outputPeakDb[1].load()),
                     LowkraftAudioProcessor::toDb (lastBlockPeak), 1.0e-4f);
        EXPECT_LT (listening->outputRmsDb[0].load(), normal->outputRmsDb[0].load() - 3.0f);
        // Listening changes what is heard, not what comes in, so the input meters of both
        // processors must agree exactly.
        EXPECT_EQ (listening->inputRmsDb[0].load(), normal->inputRmsDb[0].load());
    }
}

TEST_F (ListenToAdded, BlocksLargerThanAnnouncedAreHandledInPieces)
{
    // The plain processor is announced at the 4800 samples it gets and serves as the reference.
    // The listening one is announced at 64 and gets blocks 75 times as long, so nothing in it may
    // rely on the announced size as an upper limit.
    auto normal = makeProcessor (-3.0f, false, 4800);
    auto listening = makeProcessor (-3.0f, true, 64);
    const auto full = process (*normal, input, 4800);
    const auto added = process (*listening, input, 4800);
    const float gain = std::pow (10.0f, -3.0f * 0.05f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (added.getSample (channel, i),
                         full.getSample (channel, i) - gain * input.getSample (channel, i), 2.0e-6f)
                << channel << " " << i;
}

TEST_F (ListenToAdded, SwitchingCrossfadesBothWays)
{
    auto normal = makeProcessor (0.0f, false);
    auto switched = makeProcessor (0.0f, false);
    // Read from the engine after it was prepared, so the expected ramp below follows the length in
    // use instead of repeating a number.
    const int crossfadeFrames = switched->engine.getCrossfadeFrames();
    const auto full = process (*normal, input, 480);

    auto output = input;
    juce::MidiBuffer midi;
    // 2400 is 5 x 480 and 6240 is 13 x 480. The ramp on - off falls from a full 1 only if the
    // crossfade fits into the 3840 samples between them.
    const int switchOn = 2400, switchOff = 6240; // block edges
    for (int start = 0; start < output.getNumSamples(); start += 480)
    {
        // This runs before every block, mostly with the value already set. The expected ramp
        // therefore also demands that repeating a value does not restart the crossfade.
        switched->setListeningToAdded (start >= switchOn && start < switchOff);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 480);
        switched->processBlock (block, midi);
    }

    // heard = full - w x, with w rising from 0 to 1 over the crossfade and falling back.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The + 1 makes the first sample after the switch already one step up the ramp, 1 /
            // crossfadeFrames, and the ramp reaches 1 at sample switchOn + crossfadeFrames - 1.
            const float on = std::clamp (static_cast<float> (i - switchOn + 1) / crossfadeFrames, 0.0f, 1.0f);
            const float off = std::clamp (static_cast<float> (i - switchOff + 1) / crossfadeFrames, 0.0f, 1.0f);
            const float w = on - off;
            ASSERT_NEAR (output.getSample (channel, i), full.getSample (channel, i) - w * input.getSample (channel, i),
                         2.0e-6f)
                << channel << " " << i;
        }
}

TEST_F (ListenToAdded, IsOffAtCreationNotInTheStateAndOffWhenTheEditorCloses)
{
    auto processor = makeProcessor (0.0f, false);
    EXPECT_FALSE (processor->isListeningToAdded());
    EXPECT_EQ (processor->getParameters().size(), 10);

    // Two saves that differ only in the flag must be equal byte for byte, so the flag leaves no
    // trace in what the host stores.
    juce::MemoryBlock off, on;
    processor->getStateInformation (off);
    processor->setListeningToAdded (true);
    processor->getStateInformation (on);
    EXPECT_EQ (on, off);

    processor->setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_TRUE (processor->isListeningToAdded()); // a restored state leaves the aid as it is

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (processor->isListeningToAdded());
    // JUCE wants to be told of an editor's end while the editor still exists, so this call has to
    // come before the reset.
    processor->editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_FALSE (processor->isListeningToAdded());
}

// A restored state is heard at once: the next block equals a processor that had it all along.
TEST_F (ListenToAdded, ARestoredStateIsNotGlidedInto)
{
    // The two start 12 dB apart in trim and are otherwise alike, so the restored state has a clear
    // change to bring about.
    auto restoring = makeProcessor (0.0f, false);
    auto settled = makeProcessor (-12.0f, false);
    juce::MemoryBlock state;
    settled->getStateInformation (state);

    auto first = input, second = input;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> firstHalf (first.getArrayOfWritePointers(), 2, 0, 4800);
    juce::AudioBuffer<float> secondHalf (second.getArrayOfWritePointers(), 2, 0, 4800);
    // Both run the first half of the input, so the state arrives in the middle of playing with the
    // same signal behind both chains.
    restoring->processBlock (firstHalf, midi);
    settled->processBlock (secondHalf, midi);

    restoring->setStateInformation (state.getData(), (int) state.getSize());
    juce::AudioBuffer<float> restoredBlock (first.getArrayOfWritePointers(), 2, 4800, 4800);
    juce::AudioBuffer<float> settledBlock (second.getArrayOfWritePointers(), 2, 4800, 4800);
    restoring->processBlock (restoredBlock, midi);
    settled->processBlock (settledBlock, midi);
    // Exact equality from sample 4800 on: a trim that moved smoothly from 0 to -12 dB would
    // already differ in the first samples of the block.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 4800; i < 9600; ++i)
            ASSERT_EQ (first.getSample (channel, i), second.getSample (channel, i)) << channel << " " << i;
}
