/*
 * Walks the raw rows of two images side by side and gathers the count of unequal bytes, the
 * largest gap and the place of the first mismatch into one result.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

/** How two pictures of the same size differ, byte by byte (each channel of each pixel). */
struct ImageDifference
{
    int differingBytes = 0;
    int largestDifference = 0;
    juce::Point<int> firstDifferingPixel{ -1, -1 };
};

inline ImageDifference compareBytes (const juce::Image& a, const juce::Image& b)
{
    ImageDifference difference;
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
    {
        /* A count of -1 marks images that cannot be compared, so a caller that expects 0 does not
           take them for equal. */
        difference.differingBytes = -1;
        return difference;
    }

    const juce::Image::BitmapData dataA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dataB (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* rowA = dataA.getLinePointer (y);
        const auto* rowB = dataB.getLinePointer (y);
        for (int i = 0; i < a.getWidth() * dataA.pixelStride; ++i)
            if (rowA[i] != rowB[i])
            {
                /* Only the first unequal byte sets the position. With a stride of 4, byte 9 of a
                   row belongs to x = 9 / 4 = 2. */
                if (difference.differingBytes++ == 0)
                    difference.firstDifferingPixel = { i / dataA.pixelStride, y };
                difference.largestDifference =
                    juce::jmax (difference.largestDifference, std::abs (static_cast<int> (rowA[i]) - rowB[i]));
            }
    }
    return difference;
}
