#pragma once

#include <string>
#include <vector>

/** A WAV file's samples as floats, one vector per channel. */
struct WavData
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;

    size_t numFrames() const { return channels.empty() ? 0 : channels.front().size(); }
};

/** Reads 16-bit, 24-bit or 32-bit integer PCM and 32-bit float WAV files; false if unreadable. */
bool readWavFile (const std::string& path, WavData& result, std::string& error);

/** Writes 32-bit float WAV. */
bool writeWavFile (const std::string& path, const WavData& data);
