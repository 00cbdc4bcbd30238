/*
 * Passes audio between the tests and the render tool as WAV files. The writer puts out a fixed
 * 44-byte header and then the samples; the reader walks the chunks, takes the channel count from
 * "fmt " and returns the first "data" chunk that follows it. Both copy numbers in the machine's
 * own byte order, which matches the format on a little-endian host.
 */
#pragma once

#include "support/ChannelBuffer.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

/** 32-bit float WAV files, the render tool's default output, written and read without the
    framework: plain "fmt " (IEEE float or extensible) and "data" chunks, interleaved samples. */
namespace FloatWav
{
inline void write (const std::string& path, const ChannelBuffer& audio, int sampleRate)
{
    const auto channels = static_cast<std::uint16_t> (audio.getNumChannels());
    const auto frames = static_cast<std::uint32_t> (audio.getNumSamples());
    const std::uint32_t dataBytes = frames * channels * 4u;
    std::ofstream file (path, std::ios::binary);
    auto put32 = [&file] (std::uint32_t v) { file.write (reinterpret_cast<const char*> (&v), 4); };
    auto put16 = [&file] (std::uint16_t v) { file.write (reinterpret_cast<const char*> (&v), 2); };
    file.write ("RIFF", 4);
    // The RIFF size leaves out the file's first 8 bytes, so it is the 44-byte header less 8, plus
    // the data. 100 stereo frames make 800 data bytes and a size of 836.
    put32 (36u + dataBytes);
    file.write ("WAVEfmt ", 8);
    put32 (16);
    put16 (3); // IEEE float
    put16 (channels);
    put32 (static_cast<std::uint32_t> (sampleRate));
    // Bytes per second, then bytes per frame: stereo at 48000 Hz gives 384000 and 8.
    put32 (static_cast<std::uint32_t> (sampleRate) * channels * 4u);
    put16 (static_cast<std::uint16_t> (channels * 4u));
    put16 (32);
    file.write ("data", 4);
    put32 (dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int channel = 0; channel < channels; ++channel)
        {
            const float sample = audio.getSample (channel, static_cast<int> (i));
            file.write (reinterpret_cast<const char*> (&sample), 4);
        }
}

/** The file's audio, or nothing when it is not a 32-bit float WAV file. */
inline std::optional<ChannelBuffer> read (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    auto u32 = [&bytes] (size_t at) { std::uint32_t v; std::memcpy (&v, bytes.data() + at, 4); return v; };
    auto u16 = [&bytes] (size_t at) { std::uint16_t v; std::memcpy (&v, bytes.data() + at, 2); return v; };
    // A file that can't be opened leaves no bytes and ends here too; the size is tested first so
    // that the comparisons stay inside the buffer.
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;

    int channels = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::uint32_t size = u32 (at + 4);
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0)
        {
            // Offsets count from the chunk's start, whose first 8 bytes are its name and size:
            // format at 8, channels at 10, bits per sample at 22.
            const auto format = u16 (at + 8);
            if ((format != 3 && format != 0xfffe) || u16 (at + 22) != 32)
                return std::nullopt;
            channels = u16 (at + 10);
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0 && channels > 0)
        {
            // A size larger than what is left of the file is cut to what is there, and an
            // incomplete last frame is dropped.
            const auto available = std::min<size_t> (size, bytes.size() - at - 8);
            const auto frames = static_cast<int> (available / (4u * static_cast<unsigned> (channels)));
            ChannelBuffer audio (channels, frames);
            const char* data = bytes.data() + at + 8;
            for (int i = 0; i < frames; ++i)
                for (int channel = 0; channel < channels; ++channel)
                {
                    float sample;
                    std::memcpy (&sample, data + 4 * (static_cast<size_t> (i) * static_cast<size_t> (channels) + static_cast<size_t> (channel)), 4);
                    audio.setSample (channel, i, sample);
                }
            return audio;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: 5 bytes of
        // content advance by 14.
        at += 8 + size + (size & 1u);
    }
    return std::nullopt;
}
} // namespace FloatWav
