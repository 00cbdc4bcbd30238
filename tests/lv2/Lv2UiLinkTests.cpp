// The plug-ins' side of their UI: what they send it over the message port (the display's mono
// sums, the meters' levels) and what they take from it (that it is open, LISTEN), run as a host
// runs them.
#include "Lv2TestHost.h"
#include "RenderComparison.h"
#include "UiMessages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Lv2TestHost;
using namespace RenderComparison;

namespace
{
/** The signal played twice over: long enough for a UI to fall silent. */
ChannelBuffer longSignal (int channels, int repeats)
{
    const auto once = testSignal (channels);
    ChannelBuffer signal (channels, once.getNumSamples() * repeats);
    // Copy r starts at r times the length of one, so three repeats of N frames start at 0, N and
    // 2N with no gap.
    for (int r = 0; r < repeats; ++r)
        for (int channel = 0; channel < channels; ++channel)
            std::copy_n (once.getReadPointer (channel), once.getNumSamples(),
                         signal.getWritePointer (channel, r * once.getNumSamples()));
    return signal;
}

float monoOf (const ChannelBuffer& buffer, int i)
{
    // With one channel, right is 0 as well and the result is (x + x) * 0.5, which is x itself. The
    // tests compare this value with != against what the plug-in sent, so a change in the
    // arithmetic here, even in rounding, can make them fail.
    const int right = buffer.getNumChannels() - 1;
    return (buffer.getSample (right, i) + buffer.getSample (0, i)) * 0.5f;
}

/** The plug-in's output without any UI, its message ports left unconnected. */
ChannelBuffer withoutUi (const Variant& variant, const ChannelBuffer& signal)
{
    // The reference is always rendered in blocks of 512. A test that runs other block sizes and
    // expects equality with it therefore also requires that the output does not depend on the
    // block size.
    Hosted hosted (world().plugin (variant.uri), variant.channels, hostBlockSize);
    return hosted.process (signal, { hostBlockSize });
}

/** The first frame from which a and b differ nowhere, or -1 when they differ at the end. */
int firstFrameOfAgreementToTheEnd (const ChannelBuffer& a, const ChannelBuffer& b)
{
    // The scan goes backwards and stops at the last difference. If 1000 frames last differ at
    // frame 699 the result is 700; if they differ at 999 it is -1; if they are equal throughout it
    // is 0.
    for (int i = a.getNumSamples() - 1; i >= 0; --i)
        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return i + 1 < a.getNumSamples() ? i + 1 : -1;
    return 0;
}
} // namespace

TEST (Lv2UiLink, WithoutAUiNothingIsSentAndTheSoundIsTheSame)
{
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.uri);
        const auto signal = testSignal (variant.channels);
        Hosted hosted (world().plugin (variant.uri), variant.channels, hostBlockSize);
        UiMessages::Ports ports (hosted.instance, variant.channels);
        UiMessages::Received received;
        // The empty callback means no message ever reaches the plug-in, though its message ports
        // are in place. The reference below leaves them unconnected, so this also shows that
        // connecting them alone changes nothing.
        const auto output = UiMessages::run (hosted.instance, ports, signal, hostBlockSize, {}, received);
        EXPECT_EQ (received.messages, 0);
        EXPECT_EQ (received.malformed, 0); // an empty sequence each run
        EXPECT_EQ (firstDifference (output, withoutUi (variant, signal)), -1);
    }
}

TEST (Lv2UiLink, AnOpenUiGetsEverySampleOfTheMonoSumsAndEveryRunsLevelsWithTheSoundUnchanged)
{
    // 1500 is longer than the declared maximum of 512 and no multiple of it, and 64 is far
    // shorter, so the samples must arrive complete however the runs cut the signal.
    for (const auto& variant : variants)
        for (const int blockSize : { hostBlockSize, 1500, 64 })
        {
            SCOPED_TRACE (std::string (variant.uri) + ", blocks of " + std::to_string (blockSize));
            const auto signal = testSignal (variant.channels);
            Hosted hosted (world().plugin (variant.uri), variant.channels, hostBlockSize);
            UiMessages::Ports ports (hosted.instance, variant.channels);
            UiMessages::Received received;
            // The UI speaks in block 0, so the first run is already served, and then in every
            // eighth block. Even at 1500 frames that is every 12000 frames, or 0.25 s, well within
            // the two seconds after which the LISTEN test takes a UI as silent.
            const auto output = UiMessages::run (
                hosted.instance, ports, signal, blockSize, [&] (int block)
                { if (block % 8 == 0) ports.sayUiState (false); }, received);

            EXPECT_EQ (received.malformed, 0);
            EXPECT_EQ (firstDifference (output, withoutUi (variant, signal)), -1);
            // These sizes are asserted rather than expected because the loop below indexes both
            // vectors by the signal's frames.
            ASSERT_EQ (received.inputSamples.size(), static_cast<size_t> (signal.getNumSamples()));
            ASSERT_EQ (received.outputSamples.size(), received.inputSamples.size());
            int wrongInput = 0, wrongOutput = 0;
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                // Each comparison adds 0 or 1, so a fault gives one failure with a count instead
                // of one for every sample.
                wrongInput += received.inputSamples[(size_t) i] != monoOf (signal, i);
                wrongOutput += received.outputSamples[(size_t) i] != monoOf (output, i);
            }
            EXPECT_EQ (wrongInput, 0);
            EXPECT_EQ (wrongOutput, 0);

            // Rounded up, as the last run may be short: 1000 frames in blocks of 64 make 16 runs.
            const auto runs = (signal.getNumSamples() + blockSize - 1) / blockSize;
            ASSERT_EQ (received.levels.size(), static_cast<size_t> (runs));
            EXPECT_EQ (received.sampleRate, static_cast<float> (sampleRate));
            // The meter ports carry the louder channel of the same RMS levels.
            const auto& last = received.levels.back();
            // Ports 11 and 12 are the last two of the 13 control ports and still hold what the
            // final run wrote, so only the last levels can be compared. A levels entry holds RMS
            // for input in 0 and 1 and output in 2 and 3, then peaks for input in 4 and 5 and
            // output in 6 and 7.
            EXPECT_EQ (hosted.get (11), std::max (last[0], last[1]));
            EXPECT_EQ (hosted.get (12), std::max (last[2], last[3]));
            EXPECT_GT (last[0], -40.0f); // a bass line well above the meters' floor
            // The peaks are the last run's own, in dB.
            const int lastRunStart = (runs - 1) * blockSize;
            for (int channel = 0; channel < 2; ++channel)
            {
                float inputPeak = 0.0f, outputPeak = 0.0f;
                // The mono variant still reports two values for each level, both taken from
                // channel 0.
                const int source = std::min (channel, variant.channels - 1);
                for (int i = lastRunStart; i < signal.getNumSamples(); ++i)
                {
                    inputPeak = std::max (inputPeak, std::abs (signal.getSample (source, i)));
                    outputPeak = std::max (outputPeak, std::abs (output.getSample (source, i)));
                }
                // The logarithm is compared with a few units of rounding allowed, unlike the
                // samples above. A silent last run would make the expected value minus infinity.
                EXPECT_FLOAT_EQ (last[4 + (size_t) channel], 20.0f * std::log10 (inputPeak));
                EXPECT_FLOAT_EQ (last[6 + (size_t) channel], 20.0f * std::log10 (outputPeak));
            }
        }
}

TEST (Lv2UiLink, EveryRunTellsTheUiTheSubsNoteAsTheProcessorReadsIt)
{
    const auto& variant = variants[0];
    const auto signal = testSignal (variant.channels);
    const struct
    {
        const char* what;
        float follow;
    } cases[]{ { "Follow on", 1.0f }, { "Follow off", 0.0f } };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        Hosted hosted (world().plugin (variant.uri), variant.channels, hostBlockSize);
        // Set before the first run, so that every run reported below was made with this value.
        hosted.set ("follow", testCase.follow);
        UiMessages::Ports ports (hosted.instance, variant.channels);
        UiMessages::Received received;
        UiMessages::run (
            hosted.instance, ports, signal, hostBlockSize, [&] (int) { ports.sayUiState (false); }, received);
        // Exactly one note pair is expected for each levels entry, which lets the counts below
        // stand for runs.
        ASSERT_EQ (received.subNotes.size(), received.levels.size());
        int held = 0, fixed = 0, wrong = 0;
        for (const auto& [followed, sub] : received.subNotes)
        {
            // A pair with a followed note above 0 counts as held, and its sub must lie strictly
            // between 0 and that note. A sub without a followed note counts as fixed, and a pair
            // of zeros counts as neither.
            if (followed > 0.0f)
                ++held, wrong += !(sub > 0.0f && sub < followed); // an octave or more below
            else if (sub > 0.0f)
                ++fixed;
        }
        EXPECT_EQ (wrong, 0);
        if (testCase.follow > 0.5f)
        {
            // Half is enough here, which leaves room for runs in which no note is followed. In
            // those the sub must be 0 too, or the count of fixed ones would not be 0.
            EXPECT_GT (held, static_cast<int> (received.subNotes.size()) / 2); // the bass line's notes
            EXPECT_EQ (fixed, 0);
        }
        else
        {
            EXPECT_EQ (held, 0);
            // With Follow off there is no such room: every run, the first included, must report a
            // sub.
            EXPECT_EQ (fixed, static_cast<int> (received.subNotes.size()));
        }
    }
}

TEST (Lv2UiLink, ListenPlaysWhatIsAddedUntilTheUiClosesOrFallsSilent)
{
    // 0.01 s at 48000 Hz is 480 frames, just under one host block.
    const auto crossfadeFrames = static_cast<int> (0.01 * sampleRate);
    for (const auto& variant : variants)
    {
        const auto signal = longSignal (variant.channels, 3); // 4.5 s
        const auto reference = withoutUi (variant, signal);
        const int blocks = (signal.getNumSamples() + hostBlockSize - 1) / hostBlockSize;
        // At 4.5 s there are 422 blocks, so the last word is said in block 104 and about 3.4 s
        // remain. That must stay longer than the two seconds of silence plus the crossfade, or the
        // return to the plug-in's own sound could not be seen.
        const int listenUntil = blocks / 4;

        const struct
        {
            const char* what;
            bool closes; // else it falls silent, its last word LISTEN on
            // The latest frame by which the output must match the reference again. With
            // listenUntil at 105, closing gives 106 * 512 + 480 = 54752. Falling silent adds 96000
            // frames of waiting and one block of slack, which gives 151264.
            int heardAgainBy;
        } cases[]{ { "closed", true, (listenUntil + 1) * hostBlockSize + crossfadeFrames },
                   { "silent", false, (listenUntil + 1) * hostBlockSize + static_cast<int> (2.0 * sampleRate) + hostBlockSize + crossfadeFrames } };
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE (std::string (variant.uri) + ", UI " + testCase.what);
            Hosted hosted (world().plugin (variant.uri), variant.channels, hostBlockSize);
            UiMessages::Ports ports (hosted.instance, variant.channels);
            UiMessages::Received received;
            const auto output = UiMessages::run (
                hosted.instance, ports, signal, hostBlockSize,
                [&] (int block)
                {
                    // LISTEN is repeated in every block up to listenUntil. From there on the
                    // closing UI says one last thing and the silent one says nothing at all.
                    if (block < listenUntil)
                        ports.sayUiState (true);
                    else if (block == listenUntil && testCase.closes)
                        ports.sayUiClosed();
                },
                received);

            // From the end of the crossfade to the last word: the output minus the input (the
            // Output trim at 0 dB), sample for sample.
            int notAdded = 0;
            // The reference comes from an instance that never listened, so an exact match also
            // shows that LISTEN leaves the processing underneath undisturbed.
            for (int i = crossfadeFrames; i < listenUntil * hostBlockSize; ++i)
                for (int channel = 0; channel < variant.channels; ++channel)
                    notAdded += output.getSample (channel, i)
                                != reference.getSample (channel, i) - signal.getSample (channel, i);
            EXPECT_EQ (notAdded, 0);
            // Then the plug-in's own output again, once the crossfade back has ended.
            const int agreesFrom = firstFrameOfAgreementToTheEnd (output, reference);
            // An earlier frame would mean that LISTEN had not been heard up to its end. The result
            // -1, for a difference at the very end, fails here as well.
            EXPECT_GE (agreesFrom, listenUntil * hostBlockSize);
            EXPECT_LE (agreesFrom, testCase.heardAgainBy);
            // Nothing sent once the UI has gone.
            ASSERT_FALSE (received.levels.empty());
            const auto runsServed = static_cast<int> (received.levels.size());
            // One levels entry stands for one served run. With the numbers above, a closed UI may
            // get at most 106 runs and a silent one at most 295; both must get at least the 105 in
            // which it spoke.
            EXPECT_LE (runsServed * hostBlockSize, testCase.heardAgainBy);
            EXPECT_GE (runsServed, listenUntil);
        }
    }
}

TEST (Lv2UiLink, MessagesThatDoNotFitAreLeftOutWholeAndWhatArrivesIsRight)
{
    constexpr int blockSize = 1024; // two pieces of display samples a run
    const Variant& variant = variants[0];
    const auto signal = testSignal (variant.channels);
    const struct
    {
        std::uint32_t capacity;
        // Two mono sums of 512 floats take 4096 bytes, so 1024 bytes hold no piece, 6000 hold one
        // but not two, and 65536 hold both.
        size_t piecesPerRun;
    } cases[]{ { 1024, 0 }, { 6000, 1 }, { 65536, 2 } };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.capacity);
        Hosted hosted (world().plugin (variant.uri), variant.channels, hostBlockSize);
        UiMessages::Ports ports (hosted.instance, variant.channels, testCase.capacity);
        UiMessages::Received received;
        const auto output = UiMessages::run (
            hosted.instance, ports, signal, blockSize, [&] (int) { ports.sayUiState (false); }, received);

        EXPECT_EQ (received.malformed, 0);
        const auto runs = static_cast<size_t> ((signal.getNumSamples() + blockSize - 1) / blockSize);
        EXPECT_EQ (received.levels.size(), runs); // small enough for every run
        size_t expectedPieces = 0;
        // The last run may have fewer pieces to send than would fit: 300 remaining frames make
        // (300 + 511) / 512 = 1 piece, even where the capacity allows two.
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
            expectedPieces += std::min<size_t> (testCase.piecesPerRun, static_cast<size_t> ((std::min (blockSize, signal.getNumSamples() - start) + 511) / 512));
        EXPECT_EQ (received.sampleFrames.size(), expectedPieces);
        // Each piece that came is the input's mono sum at its place; a run's first piece is at its
        // frame 0.
        size_t next = 0;
        int wrong = 0, run = -1;
        for (size_t piece = 0; piece < received.sampleFrames.size(); ++piece)
        {
            // The pieces carry only their frame within the run, so the run is recovered by
            // counting zeros, starting from -1. This works only while a run that sends anything
            // sends its first piece: when one fits, it must be the one at frame 0, not the one at
            // 512.
            run += received.sampleFrames[piece] == 0 ? 1 : 0;
            const int start = run * blockSize + static_cast<int> (received.sampleFrames[piece]);
            // The final piece ends with the signal and may be shorter than 512 frames.
            for (int i = start; i < std::min (start + 512, signal.getNumSamples()); ++i)
                wrong += received.inputSamples[next++] != monoOf (signal, i);
        }
        EXPECT_EQ (wrong, 0);
        // next runs on across all pieces, so this shows that no samples arrived beyond those the
        // pieces account for. With no pieces, the samples must be empty too.
        EXPECT_EQ (next, received.inputSamples.size());
    }
}
