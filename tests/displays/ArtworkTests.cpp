/*
 * Checks the images embedded in the binary against one table of expected facts. The first test
 * reads each PNG's header bytes before decoding through the accessor, so the stored file and the
 * decoded image are judged separately. The others look at the decoded pixels: that repeated
 * accessor calls share them, and that the knob face's alpha is right.
 */
#include "displays/Artwork.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
// The accessor and the resource fields of a row must name the same picture, since the header and
// the decoded image are checked against the same row.
struct EmbeddedImageCase
{
    const char* name;
    const juce::Image& (*accessor)();
    const char* resourceData;
    int resourceSize;
    int width;
    int height;
    juce::Image::PixelFormat decodedFormat;
    std::uint8_t pngColourType; // 6 = RGBA, 2 = RGB
};

// PNG layout: 8-byte signature, then the IHDR chunk (length, type, width, height, bit depth, colour type).
constexpr int pngBitDepthOffset = 24;
// Signature 8, length 4, type 4, width 4 and height 4 put the bit depth at 24 and the colour type
// right after it.
constexpr int pngColourTypeOffset = 25;
constexpr std::uint8_t pngRgba = 6, pngRgb = 2;

const EmbeddedImageCase embeddedImages[] = {
    { "chassis texture", chassisTextureImage, BinaryData::lowkraftchassistexturev1_png,
      BinaryData::lowkraftchassistexturev1_pngSize, 1916, 821, juce::Image::ARGB, pngRgba },
    { "knob face", knobFaceImage, BinaryData::lowkraftknobfacev2_png, BinaryData::lowkraftknobfacev2_pngSize, 1270,
      1239, juce::Image::ARGB, pngRgba },
    { "overlay art", overlayArtImage, BinaryData::lowkraftgnarlybassoverlayv1_png,
      BinaryData::lowkraftgnarlybassoverlayv1_pngSize, 1672, 940, juce::Image::RGB, pngRgb },
};

constexpr int maximumResourceBytes = 8 * 1024 * 1024;
} // namespace

TEST (Artwork, EachEmbeddedImageIsAnEightBitPngOfItsSizeAndColourType)
{
    for (const auto& expected : embeddedImages)
    {
        SCOPED_TRACE (expected.name);
        // Stops the test before the header reads below could run past the end of a short resource.
        ASSERT_GT (expected.resourceSize, pngColourTypeOffset);
        EXPECT_LT (expected.resourceSize, maximumResourceBytes);
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (expected.resourceData);
        EXPECT_EQ (bytes[pngBitDepthOffset], 8);
        EXPECT_EQ (bytes[pngColourTypeOffset], expected.pngColourType);

        const auto& image = expected.accessor();
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        EXPECT_EQ (image.getFormat(), expected.decodedFormat);
    }
}

TEST (Artwork, EachAccessorDecodesOnceAndSharesTheImage)
{
    for (const auto& expected : embeddedImages)
    {
        SCOPED_TRACE (expected.name);
        // The same pixel storage on every call: a second decode would give storage of its own.
        const juce::Image::BitmapData first (expected.accessor(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (expected.accessor(), juce::Image::BitmapData::readOnly);
        EXPECT_EQ (first.data, second.data);
    }
}

TEST (Artwork, KnobFaceIsOpaqueInsideTheRoundFaceAndTransparentOutside)
{
    const auto& face = knobFaceImage();
    const auto w = face.getWidth(), h = face.getHeight();
    EXPECT_EQ (face.getPixelAt (w / 2, h / 2).getAlpha(), 255);
    EXPECT_EQ (face.getPixelAt (w / 2, h / 10).getAlpha(), 255);
    // The last valid pixel is (1269, 1238); getPixelAt returns a transparent colour outside the
    // image, so w or h here would pass whatever the picture held.
    for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (w - 1, 0), juce::Point<int> (0, h - 1),
                                juce::Point<int> (w - 1, h - 1) })
        EXPECT_EQ (face.getPixelAt (corner.x, corner.y).getAlpha(), 0);
}
