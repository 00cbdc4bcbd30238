#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The processor's display tap: two lock-free single-producer single-consumer rings carrying the
    mono average of the processor's input and of its output. The audio thread pushes, the mass
    display pulls equal-length runs from both.

    A ring that is not drained fills up and then keeps only what fits: each block keeps its newest
    samples that still fit, whole blocks are dropped once it is full, and nothing is overwritten
    before it is read. */
class AnalysisRing
{
public:
    static constexpr int capacity = 65536; // one slot stays free: 65535 usable

    AnalysisRing();

    /** Audio thread only. */
    void pushInput (const juce::AudioBuffer<float>& buffer) noexcept;
    void pushOutput (const juce::AudioBuffer<float>& buffer) noexcept;
    /** The same from channel pointers (right may equal left, for one channel). */
    void pushInput (const float* left, const float* right, int numSamples) noexcept;
    void pushOutput (const float* left, const float* right, int numSamples) noexcept;

    /** Message thread only: moves up to maxCount of the oldest unread samples of both rings into
        the two arrays and returns how many; 0 when either ring is empty. */
    int pull (float* inputDestination, float* outputDestination, int maxCount) noexcept;

    int getNumUnreadInput() const noexcept { return inputFifo.getNumReady(); }
    int getNumUnreadOutput() const noexcept { return outputFifo.getNumReady(); }

private:
    static void push (juce::AbstractFifo& fifo, float* samples, const juce::AudioBuffer<float>& buffer) noexcept;
    static void push (juce::AbstractFifo& fifo, float* samples, const float* left, const float* right,
                      int numSamples) noexcept;

    juce::AbstractFifo inputFifo { capacity };
    juce::AbstractFifo outputFifo { capacity };
    std::array<float, capacity> inputSamples {};
    std::array<float, capacity> outputSamples {};
};
