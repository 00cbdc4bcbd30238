/*
 * Checks the processor as a host meets it, from bus layouts, names and parameters to the level
 * meters and the analysis ring that processBlock fills. The fixture builds a new processor for
 * each test, and tests that depend on the sample rate call prepare before they process. Audio
 * tests send blocks through processBlock, which overwrites them in place, and then read the
 * meters, the ring or the block itself. The meters hold decibels with -100 as silence; the peak
 * belongs to the latest block, while the RMS is smoothed and so depends on the blocks before it.
 */
#include "support/TestSignals.h"
#include "processor/LowkraftAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;

class Processor : public ::testing::Test
{
protected:
    // The details come first because prepareToPlay alone does not change what JUCE reports as the
    // processor's sample rate and block size.
    void prepare (double rate = sampleRate, int blockSize = 512)
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    // Overwrites the buffer with the output, so a test that needs the input later has to copy it
    // beforehand.
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    float meter (const LowkraftAudioProcessor::MeterValues& values, int channel) const
    {
        return values[(size_t) channel].load();
    }

    // Declared before the processor, so it is constructed first and destroyed last; the processor
    // needs JUCE running for its whole life.
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<LowkraftAudioProcessor> processor = std::make_unique<LowkraftAudioProcessor>();
};

// One bus each way, which is the shape the processor itself has. A disabled set still adds a bus,
// but one without channels.
juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST_F (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // Matching sides are not enough: 5.1, quadraphonic and disabled layouts match on both sides
    // and are still refused. Mono to stereo and back are refused because the sides differ.
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },         { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },          { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::disabled(), Set::disabled(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor->isBusesLayoutSupported (makeLayout (c.input, c.output)), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
}

TEST_F (Processor, PresentsItselfAsAStereoEffectWithoutMidi)
{
    EXPECT_EQ (processor->getName(), "Lowkraft");
    EXPECT_EQ (processor->getBusCount (true), 1);
    EXPECT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0);
    // Without a bypass parameter of the plug-in's own, bypassing is left to the host.
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
}

TEST_F (Processor, TailIsZeroEvenWithTheTrenchFilterOn)
{
    // The filter is off by default, so it has to be switched on for this check to mean anything.
    // For a switch the normalised value 1 is simply on.
    processor->apvts.getParameter (ParameterIds::killTrench)->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
}

TEST_F (Processor, OffersOneUnnamedProgramAndIgnoresProgramChanges)
{
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());

    const float depthBefore = processor->apvts.getRawParameterValue (ParameterIds::sub)->load();
    // Program 3 lies beyond the only program, 0. The request has to be ignored rather than
    // remembered, and no parameter may move.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
    EXPECT_EQ (processor->apvts.getRawParameterValue (ParameterIds::sub)->load(), depthBefore);
}

TEST_F (Processor, ParametersFollowTheTableInHostOrder)
{
    struct Row
    {
        const char* id;
        const char* name;
        bool isSwitch;
        float start, end, interval, defaultValue;
        const char* label;
    };
    // The identifiers are written out here instead of taken from ParameterIds, so a changed
    // constant fails this test. Hosts keep identifiers and order in their projects, so a change to
    // either breaks saved sessions and automation.
    const Row table[] = {
        { "sub", "Depth", false, 0.0f, 1.0f, 0.001f, 0.45f, "" },
        { "body", "Weight", false, 0.0f, 1.0f, 0.001f, 0.35f, "" },
        { "bite", "Bite", false, 0.0f, 1.0f, 0.001f, 0.2f, "" },
        { "movement", "Movement", false, 0.0f, 1.0f, 0.001f, 0.15f, "" },
        { "monoLows", "Mono lows", true, 0.0f, 1.0f, 1.0f, 1.0f, "" },
        { "follow", "Follow", true, 0.0f, 1.0f, 1.0f, 1.0f, "" },
        { "drive", "Drive", true, 0.0f, 1.0f, 1.0f, 0.0f, "" },
        { "killTrench", "Kill trench", true, 0.0f, 1.0f, 1.0f, 0.0f, "" },
        { "mix", "Mix", false, 0.0f, 1.0f, 0.001f, 1.0f, "" },
        { "output", "Output", false, -18.0f, 12.0f, 0.1f, 0.0f, "dB" },
    };

    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 10);
    for (int index = 0; index < 10; ++index)
    {
        const auto& row = table[index];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        // A switch must be a real boolean parameter and the others must not be, so the comparison
        // works in both directions.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr, row.isSwitch);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        // Step and skew are compared for the continuous parameters only; the interval given in a
        // switch's row is not checked.
        if (! row.isSwitch)
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_EQ (range.skew, 1.0f);
        }
        EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
        // JUCE gives the default normalised, so it is converted back first. For the output trim, 0
        // dB is held as 18 / 30 = 0.6.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
    }
}

TEST_F (Processor, MetersReadSilenceBeforeTheFirstBlock)
{
    // Exactly -100 is expected, the same floor that a silent block gives, so a display needs no
    // special case before audio starts.
    for (const auto* values : { &processor->inputRmsDb, &processor->outputRmsDb, &processor->inputPeakDb,
                                &processor->outputPeakDb })
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (meter (*values, channel), -100.0f);
}

TEST_F (Processor, RmsMeterSmoothsWithTheSameTimeConstantForAnyBlockSize)
{
    // A 750 Hz full-scale sine has a whole number of periods in 64 samples at 48 kHz, so every
    // block has an RMS of exactly 1/sqrt 2 and a peak of 1. After 0.16 s (7680 samples) the meter
    // has covered 1 - 1/e of the way from -100 dB to -3.01 dB, whatever the block size.
    const float targetDb = 20.0f * std::log10 (std::sqrt (0.5f));
    // In numbers: -3.01 + 0.368 x (-100 + 3.01) = -38.69 dB. The smoothing works on decibels, not
    // on power, which is why this straight interpolation holds.
    const float expectedDb = targetDb + std::exp (-1.0f) * (-100.0f - targetDb);

    // The same 7680 samples come as 120 blocks, as 15 and as a single one. A smoothing factor
    // fixed per block instead of derived from the block's length would give three different
    // readings.
    for (const int blockSize : { 64, 512, 7680 })
    {
        // The meter has to start from -100 dB for each block size, so the processor is built anew.
        processor = std::make_unique<LowkraftAudioProcessor>();
        prepare (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int start = 0; start < 7680; start += blockSize)
        {
            TestSignals::fillSine (buffer, 750.0, sampleRate, 1.0f, start);
            process (buffer);
            EXPECT_NEAR (meter (processor->inputPeakDb, 0), 0.0f, 1.0e-4f) << blockSize;
        }
        EXPECT_NEAR (meter (processor->inputRmsDb, 0), expectedDb, 0.01f) << blockSize;
        EXPECT_NEAR (meter (processor->inputRmsDb, 1), expectedDb, 0.01f) << blockSize;
    }
}

TEST_F (Processor, SilenceDropsThePeakAtOnceAndTheRmsGradually)
{
    prepare();
    juce::AudioBuffer<float> buffer (2, 512);
    TestSignals::fillSine (buffer, 750.0, sampleRate, 1.0f);
    // 40 blocks are 20480 samples or 0.43 s, about 2.7 time constants. The RMS is still some 7 dB
    // short of its final value by then, which is why it is read here and not assumed.
    for (int i = 0; i < 40; ++i)
        process (buffer);
    const float loudRms = meter (processor->inputRmsDb, 0);

    buffer.clear();
    process (buffer);
    // The peak keeps no history: one silent block takes it from full scale to the floor.
    EXPECT_EQ (meter (processor->inputPeakDb, 0), -100.0f);
    EXPECT_EQ (meter (processor->inputPeakDb, 1), -100.0f);

    // The share of the old distance to the floor that is left after one block: exp(-512 / 7680) =
    // 0.935. The reading thus falls by about 6.5 percent of its height above -100 dB.
    const float k = std::exp (-512.0f / (48000.0f * 0.16f));
    EXPECT_NEAR (meter (processor->inputRmsDb, 0), -100.0f + k * (loudRms + 100.0f), 1.0e-3f);
}

TEST_F (Processor, EmptyBlockChangesNoMeter)
{
    prepare();
    juce::AudioBuffer<float> buffer (2, 512);
    TestSignals::fillSine (buffer, 90.0, sampleRate, 0.5f);
    process (buffer);

    // Puts the eight readings in a fixed order: input RMS at 0 and 1, output RMS at 2 and 3, input
    // peak at 4 and 5, output peak at 6 and 7. The indices used further down rely on this order.
    auto snapshot = [this]
    {
        std::vector<float> values;
        for (const auto* meterValues : { &processor->inputRmsDb, &processor->outputRmsDb, &processor->inputPeakDb,
                                         &processor->outputPeakDb })
            for (int channel = 0; channel < 2; ++channel)
                values.push_back (meter (*meterValues, channel));
        return values;
    };

    const auto before = snapshot();
    // Two channels but no samples. Smoothing or peak code that took this for silence would pull
    // the readings down.
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    EXPECT_EQ (snapshot(), before);

    // A buffer without channels processes nothing and feeds no ring; the peaks repeat the last
    // block's statistics.
    juce::AudioBuffer<float> noChannels (0, 512);
    process (noChannels);
    // Entry 4 is the left input peak and entry 7 the right output peak of the block that did hold
    // audio.
    EXPECT_EQ (meter (processor->inputPeakDb, 0), before[4]);
    EXPECT_EQ (meter (processor->outputPeakDb, 1), before[7]);
    // The 512 samples are those of the first block alone; neither the empty block nor the one
    // without channels added to them.
    EXPECT_EQ (processor->analysisRing.getNumUnreadInput(), 512);
}

TEST_F (Processor, EmptyBlockBeforePrepareKeepsMetersFinite)
{
    // Neither a sample rate nor a block size has been given yet, and the block has no samples to
    // average over. A division by either would leave a value in the smoothed meter that later
    // blocks could not get rid of.
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);
    EXPECT_EQ (meter (processor->inputRmsDb, 0), -100.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    TestSignals::fillSine (buffer, 90.0, 44100.0, 0.5f);
    process (buffer); // runs on the engine's construction defaults
    EXPECT_TRUE (std::isfinite (meter (processor->inputRmsDb, 0)));
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 100)));
}

TEST_F (Processor, MonoBufferFeedsBothRingsAndMirrorsTheMeters)
{
    // The layout is changed before prepare, since JUCE does not expect the buses to change while a
    // processor is prepared.
    processor->setBusesLayout (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    prepare();

    juce::AudioBuffer<float> buffer (1, 1000);
    TestSignals::fillSine (buffer, 65.0, sampleRate, 0.8f);
    const juce::AudioBuffer<float> input (buffer);
    process (buffer);

    std::vector<float> ringInput (1000), ringOutput (1000);
    ASSERT_EQ (processor->analysisRing.pull (ringInput.data(), ringOutput.data(), 4096), 1000);
    // Exact equality shows that a single channel enters the ring at full level, not halved as if
    // it were one side of a stereo pair. The input side must hold the samples from before
    // processing, although the block was overwritten.
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (ringInput[(size_t) i], input.getSample (0, i));
        ASSERT_EQ (ringOutput[(size_t) i], buffer.getSample (0, i));
    }

    // The second meter channel repeats the first, so a stereo display shows no dead side for a
    // mono track.
    for (const auto* values : { &processor->inputRmsDb, &processor->outputRmsDb, &processor->inputPeakDb,
                                &processor->outputPeakDb })
        EXPECT_EQ (meter (*values, 1), meter (*values, 0));
}

TEST_F (Processor, OppositeChannelsCancelInTheInputRing)
{
    prepare();
    juce::AudioBuffer<float> buffer (2, 700);
    TestSignals::fillSine (buffer, 80.0, sampleRate, 0.6f);
    // The right channel becomes the exact negative of the left, so their mono sum is exactly zero
    // at every sample, whatever factor the mix applies.
    buffer.applyGain (1, 0, 700, -1.0f);
    process (buffer);

    std::vector<float> ringInput (700), ringOutput (700);
    ASSERT_EQ (processor->analysisRing.pull (ringInput.data(), ringOutput.data(), 700), 700);
    for (float sample : ringInput)
        ASSERT_EQ (sample, 0.0f);
}

TEST_F (Processor, ReadsEveryParameterIntoTheEngineOncePerBlock)
{
    // Output trim at -100 dB is out of the parameter's range; the lowest reachable trim is -18 dB.
    prepare();
    auto* output = processor->apvts.getParameter (ParameterIds::output);
    auto* mix = processor->apvts.getParameter (ParameterIds::mix);
    // With the mix at 0 only the unprocessed input is left, and the output is then the input times
    // the trim. Both parameters change after prepare, yet the first block must have them from its
    // first sample, without a glide.
    mix->setValueNotifyingHost (0.0f);
    output->setValueNotifyingHost (output->convertTo0to1 (-18.0f));

    juce::AudioBuffer<float> buffer (2, 512);
    TestSignals::fillSine (buffer, 750.0, sampleRate, 1.0f);
    const juce::AudioBuffer<float> input (buffer);
    process (buffer);

    // 10^-0.9 = 0.126, the gain at the lower end of the trim's range.
    const float gain = std::pow (10.0f, -18.0f * 0.05f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i) * gain);
}
