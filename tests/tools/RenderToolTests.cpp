/*
 * Checks the renderer from the outside, by its exit codes, its messages and the files it leaves.
 * The usual pattern is to write an input into the scratch folder, run the tool with a list of
 * arguments, then read the output back and compare samples or format. An exit code is asserted
 * before the output is opened, so a failed render stops the test with the tool's own error text.
 * Several tests set mix or output to known values, so that the expected samples can be calculated
 * from the input.
 */
#include "RenderToolFixture.h"

#include "support/TestSignals.h"

TEST_F (RenderTool, BadInvocationsFailWithAOneLineError)
{
    // A valid input, so that the cases naming it can fail only because of their options.
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (4800, 48000.0), 48000.0);
    folder.getChildFile ("text.wav").replaceWithText ("this is not audio");
    juce::AudioBuffer<float> threeChannels (3, 1000);
    // A newly sized AudioBuffer holds undefined samples until it is cleared.
    threeChannels.clear();
    writeWav ("three.wav", threeChannels, 48000.0);

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* messagePart;
    };
    // Code 2 stands for a command line that can't be understood, 1 for a well-formed one whose
    // input can't be used. messagePart need only occur somewhere in the error text.
    const Case cases[] = {
        { { "--frobnicate", "in.wav", "out.wav" }, 2, "unknown option" },
        { { "in.wav" }, 2, "expected an input and an output" },
        { {}, 2, "expected an input and an output" },
        { { "--set", "depth=1", "in.wav", "out.wav" }, 2, "unknown parameter ID 'depth'" },
        { { "--set", "sub=lots", "in.wav", "out.wav" }, 2, "not a number" },
        { { "--set", "sub", "in.wav", "out.wav" }, 2, "ID=VALUE" },
        { { "--set" }, 2, "needs a value" },
        { { "--block", "0", "in.wav", "out.wav" }, 2, "--block" },
        { { "--bits", "20", "in.wav", "out.wav" }, 2, "--bits" },
        { { "missing.wav", "out.wav" }, 1, "no such file" },
        { { "text.wav", "out.wav" }, 1, "not an audio file" },
        { { "three.wav", "out.wav" }, 1, "3 channels" },
    };

    // The cases share one folder, so an out.wav left by one would also fail those after it. EXPECT
    // rather than ASSERT lets the remaining cases run, and the trace names the arguments at fault.
    for (const auto& c : cases)
    {
        const auto result = run (c.arguments);
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_TRUE (result.err.contains (c.messagePart)) << result.err;
        // trim takes off the final line break, so any newline still found means a second line.
        EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << result.err;
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }
}

TEST_F (RenderTool, RendersAFileAsAHostWouldAndSummarises)
{
    const auto input = TestSignals::bassLine<juce::AudioBuffer<float>> (12000, 44100.0);
    writeWav ("in.wav", input, 44100.0);

    // Mix 0 returns the input unchanged, in 32-bit float, whatever the block size.
    auto result = run ({ "--block", "100", "--set", "mix=0", "in.wav", "dry.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto dry = readWav ("dry.wav");
    ASSERT_EQ (dry.getNumChannels(), 2);
    ASSERT_EQ (dry.getNumSamples(), input.getNumSamples());
    // Exact equality is possible because input and output are both stored as 32-bit float, so
    // nothing is rounded on the way. The duration checked below is 12000 / 44100 = 0.272 s,
    // printed as 0.27.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (dry.getSample (channel, i), input.getSample (channel, i));
    EXPECT_TRUE (result.out.contains ("duration: 0.27 s at 44100 Hz"));
    EXPECT_TRUE (result.out.contains ("left: input peak"));
    EXPECT_TRUE (result.out.contains ("x real time"));

    // The default settings change the sound; 16-bit output is written as asked.
    result = run ({ "--bits", "16", "in.wav", "wet.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    auto reader = openWav ("wet.wav");
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    const auto wet = readWav ("wet.wav");
    float difference = 0.0f;
    for (int i = 0; i < input.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (wet.getSample (0, i) - input.getSample (0, i)));
    // One 16-bit step is about 0.00003, so rounding alone could not reach 0.01.
    EXPECT_GT (difference, 0.01f);
}

TEST_F (RenderTool, MonoFilesStayMono)
{
    juce::AudioBuffer<float> mono (1, 4800);
    TestSignals::fillSine (mono, 55.0, 48000.0, 0.5f);
    // The input has 24 bits while the output is expected to have 32, which shows that the default
    // depth does not follow the input.
    writeWav ("mono.wav", mono, 48000.0, 24);

    const auto result = run ({ "--set", "output=-6", "--set", "killTrench=on", "mono.wav", "out.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    auto reader = openWav ("out.wav");
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_EQ (reader->lengthInSamples, 4800);
    EXPECT_TRUE (result.out.contains ("mono: input peak"));
}

TEST_F (RenderTool, ValuesOutsideTheRangeAreClampedWithANote)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (2000, 48000.0), 48000.0);
    const auto result = run ({ "--set", "output=40", "--set", "mix=0", "in.wav", "out.wav" });
    // A value out of range is no error: the run succeeds and the note goes to standard error.
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.contains ("output=40 is outside -18 to 12; using 12")) << result.err;

    // +12 dB of trim on the unprocessed input.
    const auto input = readWav ("in.wav");
    const auto output = readWav ("out.wav");
    // 12 dB is a factor of 10^(12/20) = 10^0.6, about 3.98. With mix at 0 nothing but this gain
    // separates the two files.
    EXPECT_NEAR (output.getSample (0, 1000), input.getSample (0, 1000) * std::pow (10.0f, 0.6f), 1.0e-5f);
}

TEST_F (RenderTool, TheDemoRiffRendersWithoutAnInputFile)
{
    const auto result = run ({ "--demo", "demo.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    auto reader = openWav ("demo.wav");
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // Eight seconds at 48000 Hz, 384000 samples per channel. The level check below rules out a
    // silent file of the right length.
    EXPECT_EQ (reader->lengthInSamples, 8 * 48000);
    EXPECT_GT (readWav ("demo.wav").getRMSLevel (0, 0, 8 * 48000), 0.05f);
}

TEST_F (RenderTool, AFailedRenderLeavesNoOutputBehind)
{
    writeWav ("in.wav", TestSignals::bassLine<juce::AudioBuffer<float>> (2000, 48000.0), 48000.0);
    // A plain file can't contain another, so creating blocker/out.wav fails whatever the user's
    // permissions.
    folder.getChildFile ("blocker").replaceWithText ("a file where a folder should be");
    folder.getChildFile ("existing.wav").replaceWithText ("keep me");

    auto result = run ({ "in.wav", "blocker/out.wav" });
    EXPECT_EQ (result.exitCode, 1);
    // Comparing the whole listing also catches temporary files under other names; it works because
    // filesInFolder sorts its result.
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "blocker", "existing.wav", "in.wav" }));

    // A bad input never touches an existing output.
    result = run ({ "missing.wav", "existing.wav" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (folder.getChildFile ("existing.wav").loadFileAsString(), "keep me");
}

TEST_F (RenderTool, AddedOnlyWritesTheOutputLessTheInputAtTheTrimsGain)
{
    const auto input = TestSignals::bassLine<juce::AudioBuffer<float>> (12000, 48000.0);
    writeWav ("in.wav", input, 48000.0);

    // The ordinary render with the same trim is the reference for the difference below.
    ASSERT_EQ (run ({ "--set", "output=-6", "in.wav", "full.wav" }).exitCode, 0);
    const auto result = run ({ "--added-only", "--set", "output=-6", "in.wav", "added.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto full = readWav ("full.wav");
    const auto added = readWav ("added.wav");
    ASSERT_EQ (added.getNumSamples(), input.getNumSamples());
    // -6 dB as a factor: 10^(-0.3), about 0.501. An input sample of 0.5 rendered to 0.4 in
    // full.wav should thus give 0.4 - 0.2506 = 0.1494 in added.wav.
    const float gain = std::pow (10.0f, -6.0f * 0.05f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (added.getSample (channel, i),
                         full.getSample (channel, i) - gain * input.getSample (channel, i), 1.0e-6f)
                << channel << " " << i; // from the very first sample: no crossfade at the start
    // Without this, a tool that added nothing would pass: full would equal the scaled input and
    // added would be silence.
    EXPECT_GT (added.getMagnitude (0, input.getNumSamples()), 0.01f);
}
