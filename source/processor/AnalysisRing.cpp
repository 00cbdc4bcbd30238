/*
 * Mixes audio blocks down to mono and queues them in two rings, input and output, from which pull
 * takes equal counts. Every push ends in the pointer overload. Each fifo tracks positions only and
 * allows one writing and one reading thread; the samples sit in separate arrays.
 */
#include "AnalysisRing.h"

AnalysisRing::AnalysisRing() = default;

void AnalysisRing::pushInput (const juce::AudioBuffer<float>& buffer) noexcept
{
    push (inputFifo, inputSamples.data(), buffer);
}

void AnalysisRing::pushOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    push (outputFifo, outputSamples.data(), buffer);
}

void AnalysisRing::pushInput (const float* left, const float* right, int numSamples) noexcept
{
    push (inputFifo, inputSamples.data(), left, right, numSamples);
}

void AnalysisRing::pushOutput (const float* left, const float* right, int numSamples) noexcept
{
    push (outputFifo, outputSamples.data(), left, right, numSamples);
}

void AnalysisRing::push (juce::AbstractFifo& fifo, float* samples, const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() <= 0)
        return;
    const float* left = buffer.getReadPointer (0);
    // A mono buffer passes its channel as both sides, so the average below gives the sample back
    // unchanged.
    push (fifo, samples, left, buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : left, buffer.getNumSamples());
}

void AnalysisRing::push (juce::AbstractFifo& fifo, float* samples, const float* left, const float* right,
                         int numSamples) noexcept
{
    // Unread samples are not overwritten: with 512 frames and room for 200, frames 312 to 511 go
    // in and the older ones are dropped.
    const int numWritable = std::min (numSamples, fifo.getFreeSpace());
    if (numWritable <= 0)
        return;

    const int firstFrame = numSamples - numWritable; // the newest frames that still fit

    // The scope publishes the samples when it is destroyed, so it must outlive both loops. The
    // second block is non-empty only when the write wraps around the array's end.
    const auto scope = fifo.write (numWritable);
    int frame = firstFrame;
    for (int i = 0; i < scope.blockSize1; ++i, ++frame)
        samples[scope.startIndex1 + i] = (right[frame] + left[frame]) * 0.5f;
    for (int i = 0; i < scope.blockSize2; ++i, ++frame)
        samples[scope.startIndex2 + i] = (right[frame] + left[frame]) * 0.5f;
}

int AnalysisRing::pull (float* inputDestination, float* outputDestination, int maxCount) noexcept
{
    // With 300 input and 256 output samples ready, at most 256 of each are taken; the 44 left over
    // stay queued.
    const int count = std::min ({ inputFifo.getNumReady(), outputFifo.getNumReady(), maxCount });
    if (count <= 0)
        return 0;

    auto readFrom = [count] (juce::AbstractFifo& fifo, const float* samples, float* destination)
    {
        const auto scope = fifo.read (count); // finishes the read when it goes out of scope
        std::copy_n (samples + scope.startIndex1, scope.blockSize1, destination);
        std::copy_n (samples + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);
    };

    readFrom (inputFifo, inputSamples.data(), inputDestination);
    readFrom (outputFifo, outputSamples.data(), outputDestination);
    return count;
}
