#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** Where a WAV file's length fields are and what they say. A program that writes WAV to a pipe
    cannot go back to fill them in: it leaves 0 or all ones there, and a file that was cut short
    says more than it holds. Both the render tool's input, whose fields are measured against the
    file, and its output to a pipe, whose fields are filled in before the audio, use this. */
struct WavSizeFields
{
    bool isRf64 = false;
    juce::int64 dataStart = 0;           // the first byte of the audio
    juce::uint64 declaredRiffBytes = 0;  // what the RIFF (or ds64) size says
    juce::uint64 declaredDataBytes = 0;  // what the data chunk's (or ds64) size says
    juce::int64 riffSizeOffset = 0;      // where those two fields are: 4 bytes wide in a RIFF file,
    juce::int64 dataSizeOffset = 0;      // 8 bytes wide (in the ds64 chunk) in an RF64 file

    int fieldBytes() const { return isRf64 ? 8 : 4; }

    /** True when the data size is a placeholder (0 or all ones), or when the RIFF size is one and
        the data size promises more than the file holds: the audio then runs to the end of the file. */
    bool saysLengthUnknown (juce::uint64 bytesAfterDataStart) const;

    /** The audio bytes there are: up to the end of the file for an unknown length, else what the
        header says but no more than the file holds. */
    juce::uint64 dataBytesPresent (juce::uint64 fileBytes) const;

    /** Finds the fields in the first chunks: RIFF or RF64 (with its ds64 chunk), WAVE, then the
        chunks up to the first data chunk. Nothing for anything else, or when an empty chunk comes
        before the data chunk. */
    static std::optional<WavSizeFields> find (juce::InputStream& input);

    /** True for a file that begins as a WAV file does (RIFF or RF64, then WAVE), whether or not
        its chunks can be found. */
    static bool startsLikeWav (juce::InputStream& input);

    /** The same for the first bytes of a file held in memory. */
    static std::optional<WavSizeFields> find (const void* header, size_t numBytes);

    /** One size field as it is to be written: little-endian bytes at an offset in the file. */
    struct Field
    {
        juce::int64 offset = 0;
        juce::uint8 bytes[8] {};
        int numBytes = 0;
    };

    /** The two fields for dataBytes of audio: the RIFF size as the chunks before the audio plus
        dataBytes (and its pad byte), the data size as dataBytes. Sizes beyond a RIFF file's 32 bits
        become the placeholder all ones. */
    std::array<Field, 2> filledIn (juce::uint64 dataBytes) const;

    /** Lays the fields over the part of them that falls into bytes, which hold the file's bytes
        from firstByte on. */
    static void overlay (const std::array<Field, 2>& fields, void* bytes, juce::int64 firstByte, int numBytes);

    static constexpr juce::uint32 unknownLength32 = 0xffffffffu;
};
