/*
 * Converts between WAV files and per-channel float samples. The reader loads the whole file into
 * memory, walks its chunks to collect the format fields and the location of the sample data, then
 * decodes the interleaved frames once both are known. The writer builds a complete 32-bit float
 * file in a string and writes it in one go. Both directions go through the little-endian helpers,
 * so header fields do not depend on the host's byte order.
 */
#include "WavFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xfffe;

// Starts at the highest byte and shifts down to the lowest, so 34 12 gives 0x1234. The result
// holds at most four bytes, and shorter values are zero-extended, leaving any sign handling to the
// caller.
uint32_t readLE (const unsigned char* bytes, int numBytes)
{
    uint32_t value = 0;
    for (int i = numBytes - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

void appendLE (std::string& out, uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}
} // namespace

bool readWavFile (const std::string& path, WavData& result, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
    const size_t riffHeaderBytes = 12, chunkHeaderBytes = 8;

    // A file that could not be opened yields an empty string, so it is also rejected here. The
    // size test comes first because the comparison at offset 8 needs those bytes to exist.
    if (bytes.size() < riffHeaderBytes || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
    {
        error = path + ": not a WAV file";
        return false;
    }

    uint16_t format = 0, numChannels = 0, bitsPerSample = 0;
    const unsigned char* samples = nullptr;
    size_t sampleBytes = 0;

    for (size_t pos = riffHeaderBytes; pos + chunkHeaderBytes <= bytes.size();)
    {
        const auto chunkSize = static_cast<size_t> (readLE (data + pos + 4, 4));
        const auto* body = data + pos + chunkHeaderBytes;
        // Limits the chunk to the bytes present, so a truncated file still yields the samples it
        // has.
        const auto available = std::min (chunkSize, bytes.size() - pos - chunkHeaderBytes);

        if (bytes.compare (pos, 4, "fmt ") == 0 && available >= 16)
        {
            format = static_cast<uint16_t> (readLE (body, 2));
            numChannels = static_cast<uint16_t> (readLE (body + 2, 2));
            result.sampleRate = readLE (body + 4, 4);
            bitsPerSample = static_cast<uint16_t> (readLE (body + 14, 2));
            // WAVE_FORMAT_EXTENSIBLE keeps the real format in the first word of its sub-format GUID.
            if (format == formatExtensible && available >= 26)
                format = static_cast<uint16_t> (readLE (body + 24, 2));
        }
        else if (bytes.compare (pos, 4, "data") == 0)
        {
            samples = body;
            sampleBytes = available;
        }
        // Chunks are padded to an even length that the size field leaves out: a size of 5 advances
        // 8 + 5 + 1 = 14 bytes.
        pos += chunkHeaderBytes + chunkSize + (chunkSize & 1);
    }

    const bool supported = (format == formatFloat && bitsPerSample == 32)
                           || (format == formatPcm && (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32));
    // Checked after the walk, so the chunks may come in either order. On this failure
    // result.sampleRate may already have changed, while the channels are untouched.
    if (samples == nullptr || numChannels == 0 || ! supported)
    {
        error = path + ": unsupported WAV format";
        return false;
    }

    const int bytesPerSample = bitsPerSample / 8;
    // Rounds down, dropping an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames.
    const size_t numFrames = sampleBytes / (static_cast<size_t> (bytesPerSample) * numChannels);
    result.channels.assign (numChannels, std::vector<float> (numFrames));

    for (size_t frame = 0; frame < numFrames; ++frame)
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            const auto* sample = samples + (frame * numChannels + channel) * static_cast<size_t> (bytesPerSample);
            const auto raw = readLE (sample, bytesPerSample);
            float value = 0.0f;

            if (format == formatFloat)
                std::memcpy (&value, &raw, sizeof (value));
            else
            {
                // Sign-extend to 32 bits, then scale by the format's full range.
                const int shift = 32 - bitsPerSample;
                // For 24-bit, 0xc00000 shifted up by 8 and back becomes -4194304, which divided by
                // 8388608 gives -0.5.
                const auto signedValue = static_cast<int32_t> (raw << shift) >> shift;
                value = static_cast<float> (static_cast<double> (signedValue) / static_cast<double> (1u << (bitsPerSample - 1)));
            }
            result.channels[channel][frame] = value;
        }
    }
    return true;
}

// The first channel's length sets the frame count, so every other channel must hold at least as
// many samples.
bool writeWavFile (const std::string& path, const WavData& data)
{
    const auto numChannels = static_cast<uint32_t> (data.channels.size());
    const auto numFrames = static_cast<uint32_t> (data.numFrames());
    const uint32_t bytesPerSample = 4;
    const uint32_t dataBytes = numFrames * numChannels * bytesPerSample;

    std::string out = "RIFF";
    // Counts everything after this field: 100 stereo frames take 800 data bytes, giving 836.
    appendLE (out, 4 + (8 + 16) + (8 + dataBytes), 4);
    out += "WAVEfmt ";
    appendLE (out, 16, 4);
    appendLE (out, formatFloat, 2);
    appendLE (out, numChannels, 2);
    appendLE (out, static_cast<uint32_t> (data.sampleRate), 4);
    appendLE (out, static_cast<uint32_t> (data.sampleRate) * numChannels * bytesPerSample, 4);
    appendLE (out, numChannels * bytesPerSample, 2);
    appendLE (out, bytesPerSample * 8, 2);
    out += "data";
    appendLE (out, dataBytes, 4);

    for (uint32_t frame = 0; frame < numFrames; ++frame)
    {
        for (uint32_t channel = 0; channel < numChannels; ++channel)
        {
            uint32_t raw = 0;
            // Copies the float's bit pattern, since a cast would convert the value to an integer.
            std::memcpy (&raw, &data.channels[channel][frame], sizeof (raw));
            appendLE (out, raw, 4);
        }
    }

    std::ofstream file (path, std::ios::binary);
    file.write (out.data(), static_cast<std::streamsize> (out.size()));
    return static_cast<bool> (file);
}
