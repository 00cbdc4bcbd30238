/*
 * Finds the two length fields of a WAV header, judges whether the sizes in them can be believed,
 * and makes the bytes that fill them in. Both find overloads feed the same chunk walk through a
 * small read callback, one over a stream and one over memory. The offsets and dataStart stored by
 * the walk are what the later calls compute from, so those need a result that find returned. For
 * writing, filledIn makes the two fields and overlay copies them into a block of the file's bytes.
 */
#include "WavSizeFields.h"

#include <algorithm>
#include <cstring>

namespace
{
bool isTag (const juce::uint8* bytes, const char* tag) { return std::memcmp (bytes, tag, 4) == 0; }

juce::uint32 read32 (const juce::uint8* bytes) { return juce::ByteOrder::littleEndianInt (bytes); }
juce::uint64 read64 (const juce::uint8* bytes) { return juce::ByteOrder::littleEndianInt64 (bytes); }

/** Walks the chunks through `readAt (position, destination, numBytes)`, which says whether all of
    those bytes were there. Each step moves forward by at least a chunk header, so the walk ends
    at the end of the bytes. */
template <typename ReadAt>
std::optional<WavSizeFields> walkChunks (ReadAt&& readAt)
{
    juce::uint8 bytes[28];
    if (! readAt (0, bytes, 12) || ! isTag (bytes + 8, "WAVE"))
        return std::nullopt;

    WavSizeFields fields;
    fields.isRf64 = isTag (bytes, "RF64");
    if (! fields.isRf64 && ! isTag (bytes, "RIFF"))
        return std::nullopt;

    juce::int64 position = 12;
    if (fields.isRf64)
    {
        // The real sizes are in the ds64 chunk that comes first; the 32-bit fields hold all ones.
        if (! readAt (position, bytes, 8 + 16) || ! isTag (bytes, "ds64") || read32 (bytes + 4) < 28)
            return std::nullopt;
        // With ds64 at byte 12, its 64-bit RIFF size lies at byte 20 and its data size at byte 28.
        fields.riffSizeOffset = position + 8;
        fields.dataSizeOffset = position + 16;
        fields.declaredRiffBytes = read64 (bytes + 8);
        fields.declaredDataBytes = read64 (bytes + 16);
        position += 8 + read32 (bytes + 4) + (read32 (bytes + 4) & 1);
    }
    else
    {
        fields.riffSizeOffset = 4;
        fields.declaredRiffBytes = read32 (bytes + 4);
    }

    while (readAt (position, bytes, 8))
    {
        const auto chunkBytes = read32 (bytes + 4);
        if (isTag (bytes, "data"))
        {
            fields.dataStart = position + 8;
            // An RF64 file keeps the ds64 values read above; the 32-bit size in this chunk's
            // header is ignored.
            if (! fields.isRf64)
            {
                fields.dataSizeOffset = position + 4;
                fields.declaredDataBytes = chunkBytes;
            }
            return fields;
        }
        // The framework's reader stops at an empty chunk before the audio, and would then read
        // from the file's start: such a file has no audio to find.
        if (chunkBytes == 0)
            return std::nullopt;
        // An odd chunk is followed by a pad byte that its size leaves out: 5 bytes advance the
        // walk by 8 + 5 + 1 = 14. Widening to 64 bits first keeps a size near 4 GiB from wrapping.
        position += 8 + static_cast<juce::int64> (chunkBytes) + (chunkBytes & 1);
    }
    return std::nullopt;
}

void writeLittleEndian (juce::uint8* destination, juce::uint64 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        destination[i] = static_cast<juce::uint8> (value >> (8 * i));
}
} // namespace

bool WavSizeFields::saysLengthUnknown (juce::uint64 bytesAfterDataStart) const
{
    // A placeholder RIFF size alone does not decide it: if the data size says 400 and 600 bytes
    // follow, the 400 stand, so that chunks after the audio are not taken for sound.
    const juce::uint64 allOnes = isRf64 ? ~juce::uint64 (0) : unknownLength32;
    const auto isPlaceholder = [allOnes] (juce::uint64 size) { return size == 0 || size == allOnes; };
    return isPlaceholder (declaredDataBytes)
           || (isPlaceholder (declaredRiffBytes) && declaredDataBytes > bytesAfterDataStart);
}

juce::uint64 WavSizeFields::dataBytesPresent (juce::uint64 fileBytes) const
{
    // Compared before subtracting, since a file that ends before dataStart would wrap the unsigned
    // difference to a huge count.
    const auto there = fileBytes > static_cast<juce::uint64> (dataStart) ? fileBytes - static_cast<juce::uint64> (dataStart) : 0;
    return saysLengthUnknown (there) ? there : std::min (declaredDataBytes, there);
}

bool WavSizeFields::startsLikeWav (juce::InputStream& input)
{
    juce::uint8 bytes[12];
    return input.setPosition (0) && input.read (bytes, 12) == 12 && (isTag (bytes, "RIFF") || isTag (bytes, "RF64"))
           && isTag (bytes + 8, "WAVE");
}

std::optional<WavSizeFields> WavSizeFields::find (juce::InputStream& input)
{
    // A short read counts as a failure. The stream's position is moved and not restored.
    return walkChunks ([&input] (juce::int64 position, void* destination, int numBytes)
                       { return input.setPosition (position) && input.read (destination, numBytes) == numBytes; });
}

std::optional<WavSizeFields> WavSizeFields::find (const void* header, size_t numBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (header);
    return walkChunks (
        [bytes, numBytes] (juce::int64 position, void* destination, int count)
        {
            if (position < 0 || static_cast<juce::uint64> (position) + static_cast<juce::uint64> (count) > numBytes)
                return false;
            std::memcpy (destination, bytes + position, static_cast<size_t> (count));
            return true;
        });
}

std::array<WavSizeFields::Field, 2> WavSizeFields::filledIn (juce::uint64 dataBytes) const
{
    // The RIFF size leaves out its own 8-byte header: with dataStart 44 and 1001 bytes of audio it
    // is 36 + 1001 + 1 = 1038, while the data size stays 1001.
    const auto riffBytes = static_cast<juce::uint64> (dataStart) - 8 + dataBytes + (dataBytes & 1);
    // Applied to each field separately, so the RIFF size can become all ones while a slightly
    // smaller data size still fits.
    const auto fit = [this] (juce::uint64 size) { return isRf64 || size <= unknownLength32 ? size : unknownLength32; };

    std::array<Field, 2> fields;
    fields[0].offset = riffSizeOffset;
    fields[1].offset = dataSizeOffset;
    writeLittleEndian (fields[0].bytes, fit (riffBytes), fieldBytes());
    writeLittleEndian (fields[1].bytes, fit (dataBytes), fieldBytes());
    fields[0].numBytes = fields[1].numBytes = fieldBytes();
    return fields;
}

void WavSizeFields::overlay (const std::array<Field, 2>& fields, void* bytes, juce::int64 firstByte, int numBytes)
{
    auto* destination = static_cast<juce::uint8*> (bytes);
    // A field may straddle two blocks: for one at offset 40 and a block starting at byte 42, only
    // its last two bytes land, at 0 and 1.
    for (const auto& field : fields)
        for (int i = 0; i < field.numBytes; ++i)
            if (const auto at = field.offset + i - firstByte; at >= 0 && at < numBytes)
                destination[at] = field.bytes[i];
}
