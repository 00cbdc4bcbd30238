// Audio and settings: arbitrary sample values (NaN, infinities, huge numbers), parameter values as
// a host might send them (any normalised float), channel counts and block sizes. The output stays
// finite and within +-16, channels beyond the second are untouched, the meters stay finite, and a
// switch reads exactly 0 or 1 whatever value it was given.
#include "FuzzEnvironment.h"
#include "FuzzTargets.h"

#include "processor/LowkraftAudioProcessor.h"

#include <cstring>

namespace
{
// Consumes the fuzz input from front to back, and yields zeros once it runs out, so any input
// length is usable.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;

    template <typename Value>
    Value next()
    {
        // Zeroed first because the copy may be partial: a float read with 2 bytes left fills its
        // first two bytes and keeps the others zero.
        Value value {};
        const auto count = std::min (sizeof (Value), size);
        std::memcpy (&value, data, count);
        data += count;
        size -= count;
        return value;
    }
};

// The input layout is one byte for channels, two for block size, one for the rate, then a float
// per parameter, then the samples channel by channel. Changing the order of these reads gives
// every stored input a different meaning.
int fuzzProcessBlock (const std::uint8_t* data, std::size_t size)
{
    auto& processor = FuzzEnvironment::getProcessor();
    Reader reader { data, size };

    // The remainders keep values in range: 0 to 3 channels, and below, 0 to 2048 samples. A
    // channel byte of 7 gives 3.
    const int numChannels = reader.next<std::uint8_t>() % 4;
    const int blockSize = reader.next<std::uint16_t>() % 2049;
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 8000.0, 192000.0 };
    const double sampleRate = sampleRates[reader.next<std::uint8_t>() % 5];

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    for (auto* parameter : processor.getParameters())
    {
        // The four bytes are passed on unfiltered, so NaN, infinities and values outside 0 to 1
        // all reach the parameter.
        parameter->setValueNotifyingHost (reader.next<float>());
        if (parameter->isBoolean())
            FuzzTargets::check (parameter->getValue() == 0.0f || parameter->getValue() == 1.0f,
                                "a switch holds a value between 0 and 1");
    }

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, reader.next<float>());
    // A separate copy, since processBlock overwrites its buffer: it refills each pass and is the
    // reference for untouched channels.
    const juce::AudioBuffer<float> input (buffer);

    juce::MidiBuffer midi;
    // Repeating the same block lets whatever the processor kept from one pass show up in the next.
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        buffer.makeCopyOf (input);
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = buffer.getSample (channel, i);
                // Extra channels are compared by bytes because an untouched NaN would fail an
                // ordinary equality test.
                if (channel < 2)
                    FuzzTargets::check (std::isfinite (sample) && std::abs (sample) <= 16.0f, "output out of bounds");
                else
                    FuzzTargets::check (std::memcmp (&sample, input.getReadPointer (channel, i), sizeof (float)) == 0,
                                        "a channel beyond the second was changed");
            }

        for (const auto* meter : { &processor.inputRmsDb, &processor.outputRmsDb, &processor.inputPeakDb,
                                   &processor.outputPeakDb })
            for (const auto& value : *meter)
                FuzzTargets::check (std::isfinite (value.load()), "a meter value is not finite");
    }

    // After the hostile block, ordinary settings and audio sound again.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // 4800 samples is more than the 2048 at most announced to prepareToPlay, so this also covers a
    // block longer than promised.
    juce::AudioBuffer<float> tone (2, 4800);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            tone.setSample (channel, i, 0.5f * std::sin (0.0065f * static_cast<float> (i)));
    processor.processBlock (tone, midi);
    // Only the second half is measured, leaving 2400 samples to settle. The input sine's own level
    // is about 0.35, well above the 0.05 floor.
    FuzzTargets::check (tone.getRMSLevel (0, 2400, 2400) > 0.05f, "the processor stays silent after a hostile block");
    processor.releaseResources();
    return 0;
}

const FuzzTargets::Registration registration { "processBlock", fuzzProcessBlock };
} // namespace
