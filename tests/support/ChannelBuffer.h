#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

/** Audio channels of equal length in plain vectors, for tests that run without the framework.
    Copies are deep. The member names follow the framework's audio buffer, so that the signal
    generators fill either kind. */
class ChannelBuffer
{
public:
    ChannelBuffer (int numChannels, int numSamples)
        : channels (std::max (numChannels, 0))
        , length (std::max (numSamples, 0))
        , samples (static_cast<size_t> (channels) * static_cast<size_t> (length), 0.0f)
    {
    }

    int getNumChannels() const noexcept { return channels; }
    int getNumSamples() const noexcept { return length; }

    float getSample (int channel, int index) const { return samples[checkedOffset (channel, index)]; }
    void setSample (int channel, int index, float value) { samples[checkedOffset (channel, index)] = value; }

    const float* getReadPointer (int channel, int start = 0) const { return samples.data() + offset (channel, start); }
    float* getWritePointer (int channel, int start = 0) { return samples.data() + offset (channel, start); }

    /** One pointer per channel, each `start` samples in: what the engine processes in place. */
    std::vector<float*> getWritePointers (int start = 0)
    {
        std::vector<float*> pointers;
        for (int channel = 0; channel < channels; ++channel)
            pointers.push_back (getWritePointer (channel, start));
        return pointers;
    }

    void clear() { std::fill (samples.begin(), samples.end(), 0.0f); }

    /** Zeroes [start, start + count) of every channel. */
    void clear (int start, int count)
    {
        for (int channel = 0; channel < channels; ++channel)
            std::fill_n (getWritePointer (channel, start), count, 0.0f);
    }

    void applyGain (float gain)
    {
        for (auto& sample : samples)
            sample *= gain;
    }

    /** Multiplies [start, start + count) of one channel by gain. */
    void applyGain (int channel, int start, int count, float gain)
    {
        auto* data = getWritePointer (channel, start);
        for (int i = 0; i < count; ++i)
            data[i] *= gain;
    }

    /** Copies count samples of another buffer's channel into one of this buffer's. */
    void copyFrom (int channel, int start, const ChannelBuffer& source, int sourceChannel, int sourceStart, int count)
    {
        std::copy_n (source.getReadPointer (sourceChannel, sourceStart), count, getWritePointer (channel, start));
    }

    void copyFrom (int channel, int start, const float* source, int count)
    {
        std::copy_n (source, count, getWritePointer (channel, start));
    }

    /** The largest absolute sample in [start, start + count) of all channels. */
    float getMagnitude (int start, int count) const
    {
        float magnitude = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            for (int i = start; i < start + count; ++i)
                magnitude = std::max (magnitude, std::abs (getSample (channel, i)));
        return magnitude;
    }

    /** Root mean square of [start, start + count) of one channel, the squares summed in double. */
    float getRMSLevel (int channel, int start, int count) const
    {
        if (count <= 0)
            return 0.0f;
        double sum = 0.0;
        for (int i = start; i < start + count; ++i)
        {
            const float sample = getSample (channel, i);
            sum += sample * sample;
        }
        return static_cast<float> (std::sqrt (sum / count));
    }

private:
    size_t checkedOffset (int channel, int index) const
    {
        if (channel < 0 || channel >= channels || index < 0 || index >= length)
            throw std::out_of_range ("no sample " + std::to_string (index) + " in channel " + std::to_string (channel));
        return offset (channel, index);
    }

    /** Channel after channel in one block of memory. */
    size_t offset (int channel, int index) const
    {
        return static_cast<size_t> (channel) * static_cast<size_t> (length) + static_cast<size_t> (index);
    }

    int channels;
    int length;
    std::vector<float> samples;
};
