#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

/** The audio ports' buffers as the host connected them, and an in-place process run over them.

    LV2 lets a host give any output port the buffer of any input port (and two ports of a kind one
    buffer). The process works in place, so each input is first copied to its output. That is safe
    when no output holds an input that a later copy still reads and every output has a buffer of
    its own: the usual cases, separate buffers and each output on its own input, cost no more than
    those copies. Any other arrangement (outputs crossed, an output on the other channel's input,
    both outputs on one buffer) runs through scratch buffers allocated here, in pieces of their
    length, so that run never allocates. */
class PortBuffers
{
public:
    static constexpr int maxChannels = 2;
    /** The scratch length when the host does not say how long its blocks are at most. */
    static constexpr std::uint32_t defaultScratchFrames = 4096;
    /** A host's largest block length is taken up to this; longer runs go in pieces. */
    static constexpr std::uint32_t largestScratchFrames = 65536;

    /** hostMaxBlockLength is 0 where the host did not say it. Allocates. */
    PortBuffers (int channels, std::uint32_t hostMaxBlockLength)
        : numChannels (std::clamp (channels, 1, maxChannels)),
          scratchFrames (hostMaxBlockLength > 0 ? std::min (hostMaxBlockLength, largestScratchFrames) : defaultScratchFrames),
          scratch (static_cast<size_t> (numChannels) * scratchFrames)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            scratchChannels[(size_t) channel] = scratch.data() + static_cast<size_t> (channel) * scratchFrames;
    }

    int getNumChannels() const noexcept { return numChannels; }
    std::uint32_t getScratchFrames() const noexcept { return scratchFrames; }

    void connectInput (int channel, const float* data) noexcept { inputs[(size_t) channel] = data; }
    void connectOutput (int channel, float* data) noexcept { outputs[(size_t) channel] = data; }

    /** True when copying each input to its output in channel order and processing the outputs in
        place gives what separate buffers give. */
    bool outputsCanWorkInPlace() const noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            for (int d = c + 1; d < numChannels; ++d)
            {
                if (outputs[(size_t) c] == outputs[(size_t) d])
                    return false;
                // Copying channel c over input d, which channel d has yet to read.
                if (outputs[(size_t) c] == inputs[(size_t) d] && inputs[(size_t) c] != inputs[(size_t) d])
                    return false;
            }
        return true;
    }

    /** Gives the outputs the inputs processed by process (float* const* channels, int numSamples),
        which works in place and may be called for several consecutive pieces of the run. Nothing
        happens for no frames or a port left unconnected. */
    template <typename Process>
    void run (std::uint32_t numFrames, Process&& process) noexcept
    {
        if (numFrames == 0 || ! allConnected())
            return;

        if (outputsCanWorkInPlace())
        {
            for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
                if (outputs[channel] != inputs[channel])
                    std::memmove (outputs[channel], inputs[channel], numFrames * sizeof (float));
            process (outputs.data(), static_cast<int> (numFrames));
            return;
        }

        for (std::uint32_t start = 0; start < numFrames; start += scratchFrames)
        {
            const std::uint32_t length = std::min (scratchFrames, numFrames - start);
            for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
                std::memcpy (scratchChannels[channel], inputs[channel] + start, length * sizeof (float));
            process (scratchChannels.data(), static_cast<int> (length));
            // Outputs that share a buffer end up with the last channel's samples, as when a
            // plug-in writes its outputs one after the other.
            for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
                std::memcpy (outputs[channel] + start, scratchChannels[channel], length * sizeof (float));
        }
    }

private:
    bool allConnected() const noexcept
    {
        for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
            if (inputs[channel] == nullptr || outputs[channel] == nullptr)
                return false;
        return true;
    }

    const int numChannels;
    const std::uint32_t scratchFrames;
    std::vector<float> scratch;
    std::array<float*, maxChannels> scratchChannels{};
    std::array<const float*, maxChannels> inputs{};
    std::array<float*, maxChannels> outputs{};
};
