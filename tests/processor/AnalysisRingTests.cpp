/*
 * Pushes numbered frames into a ring pair and pulls them back, so that a lost, repeated or shifted
 * sample shows up as a wrong number. Input and output are pushed separately but pulled together,
 * which makes the shorter side limit each pull. The cases cover empty, uneven, full and wrapped
 * rings, each on a fresh ring and on one thread.
 */
#include "processor/AnalysisRing.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace
{
/** A stereo block whose frames carry consecutive numbers (left = right = first + i). */
juce::AudioBuffer<float> countingBlock (int first, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // The largest number used is 119999, far below 2^24, so a float holds each one exactly and the
    // tests can compare with plain equality.
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, static_cast<float> (first + i));
    return buffer;
}

struct RingFixture : ::testing::Test
{
    std::unique_ptr<AnalysisRing> ring = std::make_unique<AnalysisRing>();
    // Room for more than the 4096 frames that the largest pull asks for.
    std::vector<float> input = std::vector<float> (8192), output = std::vector<float> (8192);
};
} // namespace

TEST_F (RingFixture, PullOfZeroConsumesNothing)
{
    ring->pushInput (countingBlock (0, 100));
    ring->pushOutput (countingBlock (0, 100));
    EXPECT_EQ (ring->pull (input.data(), output.data(), 0), 0);
    EXPECT_EQ (ring->getNumUnreadInput(), 100);
    // Getting all 100 frames shows that the zero pull left the output ring untouched too, which
    // the unread input count alone cannot tell.
    EXPECT_EQ (ring->pull (input.data(), output.data(), 4096), 100);
}

TEST_F (RingFixture, PullTakesTheSameCountFromBothRings)
{
    ring->pushInput (countingBlock (0, 300));
    ring->pushOutput (countingBlock (1000, 120));
    ASSERT_EQ (ring->pull (input.data(), output.data(), 4096), 120);
    EXPECT_EQ (input[119], 119.0f);
    EXPECT_EQ (output[0], 1000.0f);
    EXPECT_EQ (ring->getNumUnreadInput(), 180);
    EXPECT_EQ (ring->pull (input.data(), output.data(), 4096), 0); // the output ring is empty
}

TEST_F (RingFixture, AFullRingKeepsTheOldestSamplesAndTheNewestThatFit)
{
    constexpr int usable = AnalysisRing::capacity - 1;
    int written = 0;
    while (written < 65000)
    {
        ring->pushInput (countingBlock (written, 1000));
        written += 1000;
    }
    // 535 slots are left: the block keeps its last 535 frames.
    ring->pushInput (countingBlock (written, 1000));
    EXPECT_EQ (ring->getNumUnreadInput(), usable);
    // Once full, whole blocks are dropped.
    ring->pushInput (countingBlock (written + 1000, 1000));
    EXPECT_EQ (ring->getNumUnreadInput(), usable);

    // A pull is limited by the shorter ring, so the output must be full as well before the loop
    // below can reach all the input.
    for (int i = 0; i < 20; ++i)
        ring->pushOutput (countingBlock (i * 4000, 4000)); // fills and overflows the output ring too

    std::vector<float> all (usable), unused (usable);
    int pulled = 0;
    while (pulled < usable)
    {
        const int count = ring->pull (all.data() + pulled, unused.data() + pulled, 4096);
        // Without this stop, a pull of 0 would keep the loop running forever.
        ASSERT_GT (count, 0);
        if (pulled == 0)
        {
            EXPECT_EQ (count, 4096);
            EXPECT_EQ (all[0], 0.0f); // the oldest sample, not the newest
        }
        pulled += count;
    }

    EXPECT_EQ (all[64999], 64999.0f);
    EXPECT_EQ (all[65000], 65000.0f + 465.0f); // first of the 535 newest frames of the last block that fit
    EXPECT_EQ (all[usable - 1], 65000.0f + 999.0f);
}

TEST_F (RingFixture, BlocksWithoutChannelsWriteNothing)
{
    juce::AudioBuffer<float> noChannels (0, 256);
    ring->pushInput (noChannels);
    EXPECT_EQ (ring->getNumUnreadInput(), 0);
}

TEST_F (RingFixture, WrapsAroundTheEndOfItsStorage)
{
    int next = 0;
    // 40 rounds of 3000 frames make 120000, more than the capacity; emptying both rings each round
    // leaves room for every block.
    for (int round = 0; round < 40; ++round)
    {
        ring->pushInput (countingBlock (next, 3000));
        ring->pushOutput (countingBlock (next, 3000));
        ASSERT_EQ (ring->pull (input.data(), output.data(), 4096), 3000);
        ASSERT_EQ (input[0], static_cast<float> (next));
        ASSERT_EQ (output[2999], static_cast<float> (next + 2999));
        next += 3000;
    }
}
