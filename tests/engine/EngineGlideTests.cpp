#include "EngineTestSupport.h"
#include "support/TestSignals.h"

#include "engine/ImpactEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using engine_tests::processPart;

constexpr double sampleRate = 48000.0;

/** Runs the buffer through the engine block by block, asking for each block's settings. */
void processBlocks (ImpactEngine& engine, ChannelBuffer& buffer, int blockSize,
                    const std::function<EngineSettings (int blockStart)>& settingsAt)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        processPart (engine, buffer, start, std::min (blockSize, buffer.getNumSamples() - start), settingsAt (start));
}

/** Every stage but the trench on, at middling amounts. (The trench's 20 Hz poles lie so close to 1
    that a difference in the last bit of its input changes its rounding noise by far more.) */
EngineSettings busySettings()
{
    EngineSettings settings;
    settings.sub = 0.5f;
    settings.body = 0.5f;
    settings.bite = 0.5f;
    settings.movement = 0.5f;
    settings.monoLows = true;
    settings.drive = true;
    settings.killTrench = false;
    settings.mix = 0.8f;
    settings.outputDb = -3.0f;
    return settings;
}

float outputGainOf (float outputDb)
{
    return std::pow (10.0f, outputDb * 0.05f);
}

/** A continuous setting swept from one value to another (in its own unit: Output in dB). The
    engine glides the amount itself, or for Output the linear gain. */
struct ContinuousSetting
{
    float EngineSettings::*field;
    float from, to;

    bool isOutput() const { return field == &EngineSettings::outputDb; }
    double glided (float value) const { return isOutput() ? outputGainOf (value) : value; }
    void setGlided (EngineSettings& settings, double value) const
    {
        settings.*field = isOutput() ? 20.0f * std::log10 (static_cast<float> (value)) : static_cast<float> (value);
    }
};

const ContinuousSetting continuousSettings[]{
    { &EngineSettings::sub, 0.0f, 1.0f },  { &EngineSettings::body, 0.0f, 1.0f },
    { &EngineSettings::bite, 1.0f, 0.0f }, { &EngineSettings::movement, 0.0f, 1.0f },
    { &EngineSettings::mix, 1.0f, 0.0f },  { &EngineSettings::outputDb, -24.0f, 0.0f },
};

/** The largest sample-to-sample step of both channels in [from, to). */
float largestStep (const ChannelBuffer& buffer, int from, int to)
{
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = std::max (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
    return largest;
}

void expectSameSamples (const ChannelBuffer& a, const ChannelBuffer& b, int from, const std::string& what)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = from; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i))
                << what << ", channel " << channel << ", " << i;
}
} // namespace

// A host's automation arrives as one value a block. Whatever the block size, each continuous
// setting glides from the value it has reached to the newest one in a straight line over the ramp
// time, sample by sample. The reference engine takes each sample's glided value at once.
TEST (EngineGlides, ASteppedSweepGlidesSampleBySampleWhateverTheBlockSize)
{
    const int sweepStart = 2400, sweepFrames = 12000, length = 19200; // 0.25 s sweep
    const auto input = TestSignals::bassLine (length, sampleRate);

    for (const auto& setting : continuousSettings)
        for (const int blockSize : { 64, 512, 4096 })
        {
            auto valueAt = [&] (int frame)
            {
                const float position = std::clamp (static_cast<float> (frame - sweepStart) / sweepFrames, 0.0f, 1.0f);
                return setting.from + (setting.to - setting.from) * position;
            };

            ImpactEngine engine;
            engine.prepare (sampleRate);
            const int rampFrames = engine.getRampFrames();
            ASSERT_EQ (rampFrames, 960); // 20 ms

            auto output = input;
            processBlocks (engine, output, blockSize,
                           [&] (int start)
                           {
                               auto settings = busySettings();
                               settings.*setting.field = valueAt (start);
                               return settings;
                           });

            // The glided value of each frame: a new line from the value reached whenever a block
            // brings a new target; the reference engine jumps to it for every single frame.
            ImpactEngine reference;
            reference.prepare (sampleRate);
            auto expected = input;
            double lineStart = setting.glided (valueAt (0)), target = lineStart, value = lineStart;
            int lineFrame = rampFrames;
            float largestGlideStep = 0.0f, largestStepAllowed = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                if (i % blockSize == 0 && setting.glided (valueAt (i)) != target)
                {
                    lineStart = value;
                    target = setting.glided (valueAt (i));
                    lineFrame = 0;
                    largestStepAllowed =
                        std::max (largestStepAllowed, static_cast<float> (std::abs (target - lineStart) / rampFrames));
                }
                const double previous = value;
                if (lineFrame < rampFrames)
                    value = lineStart + (target - lineStart) * ++lineFrame / rampFrames;
                largestGlideStep = std::max (largestGlideStep, static_cast<float> (std::abs (value - previous)));

                auto settings = busySettings();
                setting.setGlided (settings, value);
                reference.skipGlides();
                processPart (reference, expected, i, 1, settings);
            }
            ASSERT_LE (largestGlideStep, largestStepAllowed * 1.0001f);

            float largestDifference = 0.0f;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    largestDifference = std::max (
                        largestDifference, std::abs (output.getSample (channel, i) - expected.getSample (channel, i)));
            const auto name = "setting #" + std::to_string (&setting - continuousSettings);
            EXPECT_LT (largestDifference, 2.0e-5f) << name << " in blocks of " << blockSize;
            EXPECT_FALSE (engine.isGliding()) << name;
        }
}

// Switching Mono lows, Drive or Kill trench during a sustained note crossfades the two paths: no
// sample-to-sample step beyond what the note itself has, with the switch off or on.
TEST (EngineGlides, SwitchesCrossfadeWithoutAJump)
{
    const int blockSize = 512, switchBlock = 12, length = 20 * blockSize;
    // A low note with harmonics, the right channel shifted so that mono lows changes it.
    ChannelBuffer note (2, length);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
        {
            const double phase = TestSignals::twoPi * 55.0 * i / sampleRate + channel * 1.3;
            note.setSample (channel, i, static_cast<float> (0.5 * std::sin (phase) + 0.1 * std::sin (2.0 * phase)));
        }

    using Switch = bool EngineSettings::*;
    for (const Switch field : { &EngineSettings::monoLows, &EngineSettings::drive, &EngineSettings::killTrench })
        for (const bool switchedOn : { true, false })
        {
            auto settingsWith = [&] (bool on)
            {
                auto settings = engine_tests::neutralSettings();
                settings.sub = 0.6f;
                settings.body = 0.4f;
                settings.bite = 0.4f;
                settings.*field = on;
                return settings;
            };
            auto run = [&] (std::function<bool (int)> onAt)
            {
                ImpactEngine engine;
                engine.prepare (sampleRate);
                auto output = note;
                processBlocks (engine, output, blockSize, [&] (int start) { return settingsWith (onAt (start)); });
                return output;
            };

            const int switchFrame = switchBlock * blockSize;
            const auto before = run ([&] (int) { return !switchedOn; });
            const auto after = run ([&] (int) { return switchedOn; });
            const auto toggled = run ([&] (int start) { return start >= switchFrame ? switchedOn : !switchedOn; });

            // The note's own steps, settled (the first blocks hold the envelope's attack).
            const int settled = 4 * blockSize;
            const float ownStep =
                std::max (largestStep (before, settled, length), largestStep (after, settled, length));
            const float stepAtSwitch = largestStep (toggled, switchFrame - 1, switchFrame + 2 * blockSize);
            const auto name = std::string (field == &EngineSettings::monoLows ? "mono lows"
                                           : field == &EngineSettings::drive  ? "drive"
                                                                              : "kill trench") +
                              (switchedOn ? " on" : " off");
            // A cut from one path to the other would jump by their difference, well beyond the steps.
            float cut = 0.0f;
            for (int channel = 0; channel < 2; ++channel)
                cut = std::max (
                    cut, std::abs (after.getSample (channel, switchFrame) - before.getSample (channel, switchFrame)));
            EXPECT_GT (cut, 2.0f * ownStep) << name;
            EXPECT_LE (stepAtSwitch, ownStep) << name;
        }
}

// Once a glide has arrived, the chain is the exact one again: an engine whose stateless settings
// (everything but Movement and Kill trench, which shape the chain's memory) changed gives the very
// samples of one that had the new settings all along, from the end of the glide on, whether the
// glide ends inside a block or on its edge.
TEST (EngineGlides, AnArrivedGlideGivesExactlyTheSettledChain)
{
    const auto first = busySettings();
    auto second = first;
    second.sub = 0.9f;
    second.body = 0.1f;
    second.bite = 0.8f;
    second.mix = 0.3f;
    second.outputDb = 4.0f;
    second.monoLows = false;
    second.drive = false;

    for (const int blockSize : { 100, 480, 4096 })
    {
        const int length = 24000, changeFrame = 3 * 4096;
        const auto input = TestSignals::bassLine (length, sampleRate);

        ImpactEngine changed, settled;
        changed.prepare (sampleRate);
        settled.prepare (sampleRate);
        auto changedOutput = input, settledOutput = input;
        // The change comes with the first block that starts at or after changeFrame.
        int firstNew = 0;
        while (firstNew < changeFrame)
            firstNew += blockSize;
        processBlocks (changed, changedOutput, blockSize,
                       [&] (int start) { return start >= firstNew ? second : first; });
        processBlocks (settled, settledOutput, blockSize, [&] (int) { return second; });

        const int arrived = firstNew + changed.getRampFrames();
        expectSameSamples (changedOutput, settledOutput, arrived, "blocks of " + std::to_string (blockSize));

        // Still on the way one frame earlier: the output differs there.
        bool differsBefore = false;
        for (int channel = 0; channel < 2; ++channel)
            differsBefore |=
                changedOutput.getSample (channel, arrived - 2) != settledOutput.getSample (channel, arrived - 2);
        EXPECT_TRUE (differsBefore) << blockSize;
    }
}

// prepare, reset and skipGlides make the next block take its settings at once.
TEST (EngineGlides, PrepareResetAndSkipGlidesJumpToTheSettings)
{
    const auto first = busySettings();
    auto second = first;
    second.sub = 0.1f;
    second.mix = 0.4f;
    second.outputDb = -12.0f;
    second.drive = false;

    const auto warmUp = TestSignals::bassLine (6000, sampleRate, 3);
    const auto input = TestSignals::bassLine (6000, sampleRate, 5);

    for (const char* how : { "prepare", "reset" })
    {
        ImpactEngine engine, fresh;
        engine.prepare (sampleRate);
        fresh.prepare (sampleRate);
        auto scratch = warmUp;
        processBlocks (engine, scratch, 512, [&] (int) { return first; });
        std::string (how) == "prepare" ? engine.prepare (sampleRate) : engine.reset();
        EXPECT_FALSE (engine.isGliding());

        auto output = input, expected = input;
        processBlocks (engine, output, 512, [&] (int) { return second; });
        processBlocks (fresh, expected, 512, [&] (int) { return second; });
        expectSameSamples (output, expected, 0, how);
    }

    // skipGlides keeps the chain's memory: only stateless settings differ, so the result equals an
    // engine that had the second settings all along.
    ImpactEngine skipped, settled;
    skipped.prepare (sampleRate);
    settled.prepare (sampleRate);
    auto skippedOutput = warmUp, settledOutput = warmUp;
    processBlocks (skipped, skippedOutput, 512, [&] (int) { return first; });
    processBlocks (settled, settledOutput, 512, [&] (int) { return second; });
    skipped.skipGlides();
    skippedOutput = input;
    settledOutput = input;
    processBlocks (skipped, skippedOutput, 512, [&] (int) { return second; });
    processBlocks (settled, settledOutput, 512, [&] (int) { return second; });
    EXPECT_FALSE (skipped.isGliding());
    expectSameSamples (skippedOutput, settledOutput, 0, "skipGlides");
}
