/*
 * Blends a texture and two tinted layers over a background, in integer steps that follow the
 * framework's own rounding. prepare() does the work that depends on placement alone: it splits the
 * two still images into byte planes and works out sampling taps and edge coverage per column and
 * row. compose() then stretches each layer's alpha sideways through spreadRows(), interpolates
 * between the stretched rows for each target row, and blends texture, input layer and added layer
 * in that order. prepare() must run before compose() and again whenever placement, background or
 * texture changes, because compose() reads its stored tables.
 */
#include "PlotCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LOWKRAFT_PLOT_SSE2 1
#else
#define LOWKRAFT_PLOT_SSE2 0
#endif

namespace
{
// The values index blocks of height rows inside the single planes buffer, so they must run from 0
// without gaps, with numPlanes last to size it.
enum Plane
{
    backgroundRed,
    backgroundGreen,
    backgroundBlue,
    textureRed,
    textureGreen,
    textureBlue,
    textureAlpha,
    numPlanes
};

/** The framework's premultiplied blend of src (channel c, alpha a) over an opaque dest channel. */
inline int blendChannel (int src, int srcAlpha, int dest) noexcept
{
    // src is already multiplied by its alpha. Alpha 0 with src 0 leaves dest as it was, since dest
    // * 256 >> 8 is dest; alpha 255 reduces any dest to 0. The clamp matters when src is larger
    // than its alpha.
    return std::min (255, src + ((dest * (256 - srcAlpha)) >> 8));
}

/** A colour channel of a layer pixel with this alpha, premultiplied as the framework does it. */
inline int premultiplied (int channel, int alpha) noexcept
{
    // The rounding falls just short at the top: channel 255 at alpha 255 gives 65152 >> 8 = 254,
    // and at alpha 128 it gives 127.
    return (channel * alpha + 0x7f) >> 8;
}
} // namespace

std::vector<PlotCompositor::Tap> PlotCompositor::tapsFor (int destinationStart, int destinationCount, float plotStart,
                                                          float plotSize, int sourceSize)
{
    // As the framework's transformed image fill samples: at each pixel's centre, mapped back into
    // the source in 1/256 steps, half a source pixel back, clamped to the edge pixels.
    std::vector<Tap> taps (static_cast<size_t> (destinationCount));
    const auto sourcePerDestination = static_cast<float> (sourceSize) / plotSize;
    const auto last = sourceSize - 1;
    for (int i = 0; i < destinationCount; ++i)
    {
        const auto centre = static_cast<float> (destinationStart + i) + 0.5f;
        // With 200 source pixels over a plot 100 wide starting at 0, pixel 0 has its centre at 0.5
        // and gets 256 - 128 = 128: index 0, weight 128, halfway between source pixels 0 and 1.
        // With 50 source pixels it gets 64 - 128 = -64, which shifts to index -1 and is clamped
        // below.
        const auto position = static_cast<int> ((centre - plotStart) * sourcePerDestination * 256.0f) - 128;
        const auto index = position >> 8;
        auto& tap = taps[static_cast<size_t> (i)];
        // index + 1 is used only while it is still inside the source. Outside that range both taps
        // name the same edge pixel with weight 0, so readers need no bounds check of their own.
        if (index >= 0 && index < last)
            tap = { index, index + 1, position & 255 };
        else
            tap = { index < 0 ? 0 : last, index < 0 ? 0 : last, 0 };
    }
    return taps;
}

std::vector<std::uint8_t> PlotCompositor::coverageFor (int destinationStart, int destinationCount, float plotStart,
                                                       float plotEnd)
{
    std::vector<std::uint8_t> coverage (static_cast<size_t> (destinationCount));
    for (int i = 0; i < destinationCount; ++i)
    {
        const auto pixelStart = static_cast<float> (destinationStart + i);
        // This is the fraction of the pixel inside the plot, negative when the pixel lies wholly
        // outside, which the limit turns into 0. A plot starting at 10.25 covers 0.75 of pixel 10,
        // giving 192. Other code tests for exactly 255 to mean full cover.
        const auto overlap = std::min (pixelStart + 1.0f, plotEnd) - std::max (pixelStart, plotStart);
        coverage[static_cast<size_t> (i)] =
            overlap > 0.999f ? std::uint8_t{ 255 }
                             : static_cast<std::uint8_t> (juce::jlimit (0, 255, static_cast<int> (overlap * 256.0f)));
    }
    return coverage;
}

void PlotCompositor::prepare (const Placement& placement, const juce::Image& background, const juce::Image& texture)
{
    width = placement.area.getWidth();
    height = placement.area.getHeight();
    // Rounds the row length up to a multiple of eight, the vector loop's step: width 13 gives 16.
    // The planes and the spread rows share this stride, and the entries past width stay zero.
    stride = (width + 7) & ~7;
    sourceWidth = placement.layerWidth;
    sourceHeight = placement.layerHeight;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || placement.plot.isEmpty())
    {
        // Returns before tapsFor() could divide by an empty plot's size, and leaves no rows or
        // columns to draw.
        width = height = 0;
        return;
    }

    planes.assign (static_cast<size_t> (numPlanes * height * stride), 0);
    const auto plane = [this] (int index, int y)
    { return planes.data() + static_cast<size_t> ((index * height + y) * stride); };

    // Both images are read as ARGB pixels from their own top left corner, which stands for the
    // corner of area. They must have that format and be at least width by height, as nothing here
    // checks it. The background's alpha is not kept; it is treated as opaque.
    const juce::Image::BitmapData backgroundPixels (background, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData texturePixels (texture, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* b = reinterpret_cast<const juce::PixelARGB*> (backgroundPixels.getPixelPointer (x, y));
            const auto* t = reinterpret_cast<const juce::PixelARGB*> (texturePixels.getPixelPointer (x, y));
            plane (backgroundRed, y)[x] = b->getRed();
            plane (backgroundGreen, y)[x] = b->getGreen();
            plane (backgroundBlue, y)[x] = b->getBlue();
            plane (textureRed, y)[x] = t->getRed();
            plane (textureGreen, y)[x] = t->getGreen();
            plane (textureBlue, y)[x] = t->getBlue();
            plane (textureAlpha, y)[x] = t->getAlpha();
        }

    const auto& area = placement.area;
    const auto& plot = placement.plot;
    columnTaps = tapsFor (area.getX(), width, plot.getX(), plot.getWidth(), sourceWidth);
    rowTaps = tapsFor (area.getY(), height, plot.getY(), plot.getHeight(), sourceHeight);
    columnCoverage = coverageFor (area.getX(), width, plot.getX(), plot.getRight());
    rowCoverage = coverageFor (area.getY(), height, plot.getY(), plot.getBottom());

    // Finds the run of fully covered columns that compose() can take eight at a time. Coverage 0,
    // 192, 255, 255, 255, 64 gives start 2 and end 5. With no full column both end up at width, so
    // the run is empty.
    fullColumnsStart = 0;
    while (fullColumnsStart < width && columnCoverage[static_cast<size_t> (fullColumnsStart)] != 255)
        ++fullColumnsStart;
    fullColumnsEnd = fullColumnsStart;
    while (fullColumnsEnd < width && columnCoverage[static_cast<size_t> (fullColumnsEnd)] == 255)
        ++fullColumnsEnd;

    // These keep the layer's own height, since spreadRows() stretches sideways only and compose()
    // interpolates between rows.
    inputRows.assign (static_cast<size_t> (sourceHeight * stride), 0);
    addedRows.assign (static_cast<size_t> (sourceHeight * stride), 0);
    sourceAlpha.assign (static_cast<size_t> (sourceWidth), 0);
}

void PlotCompositor::spreadRows (const juce::Image& layer, std::vector<std::int16_t>& rows)
{
    // The column taps index a source of exactly the prepared size, so a layer of another size
    // cannot be sampled. Zero rows make it invisible, and also clear what the previous call left
    // behind.
    if (!layer.isValid() || layer.getWidth() != sourceWidth || layer.getHeight() != sourceHeight)
    {
        std::fill (rows.begin(), rows.end(), std::int16_t{ 0 });
        return;
    }

    const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readOnly);
    for (int r = 0; r < sourceHeight; ++r)
    {
        int lit = 0;
        for (int x = 0; x < sourceWidth; ++x)
        {
            const auto alpha = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, r))->getAlpha();
            // Only the layer's alpha is kept; its colour comes from the arguments of compose().
            sourceAlpha[static_cast<size_t> (x)] = alpha;
            lit |= alpha;
        }

        auto* row = rows.data() + static_cast<size_t> (r * stride);
        // A fully transparent row skips the interpolation but must still be cleared, as it may
        // hold values from the previous call.
        if (lit == 0)
        {
            std::fill (row, row + width, std::int16_t{ 0 });
            continue;
        }
        for (int i = 0; i < width; ++i)
        {
            // The largest value is 256 * 255 = 65280, halved to 32640, which fits below 32767.
            // Alphas 0 and 255 at weight 128 give 32640, stored as 16320.
            const auto& tap = columnTaps[static_cast<size_t> (i)];
            const auto value = (256 - tap.weight) * sourceAlpha[static_cast<size_t> (tap.first)] +
                               tap.weight * sourceAlpha[static_cast<size_t> (tap.second)];
            // Halved so that it fits a signed 16-bit lane; the lost bit is below the final rounding.
            row[i] = static_cast<std::int16_t> (value >> 1);
        }
    }
}

void PlotCompositor::compose (const juce::Image& inputLayer, juce::Colour inputColour, const juce::Image& addedLayer,
                              juce::Colour addedColour, juce::uint8 textureAlphaByte, juce::Image& target)
{
    if (!isPrepared())
        return;
    // Opaque: drawn as a plain copy (onto the window's RGB pixels a row copy).
    if (!target.isValid() || target.getWidth() != width || target.getHeight() != height ||
        target.getFormat() != juce::Image::RGB)
        target = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());

    // Both layers are spread in full before the first target row, because a target row may draw on
    // any two neighbouring source rows.
    spreadRows (inputLayer, inputRows);
    spreadRows (addedLayer, addedRows);

    // The framework's level for a fully covered span of an image drawn with this alpha; at full
    // alpha it blends the source as it is.
    const auto level = (255 * (textureAlphaByte + 1)) >> 8;
    // Alpha byte 128 gives level 128, and 253 gives 253. Bytes 254 and 255 reach 0xfe or more and
    // become 256, so that multiplying and shifting by 8 returns the texture unchanged.
    const int textureLevel = level < 0xfe ? level : 256;

    const int inputRgb[] = { inputColour.getRed(), inputColour.getGreen(), inputColour.getBlue() };
    const int addedRgb[] = { addedColour.getRed(), addedColour.getGreen(), addedColour.getBlue() };
    const auto plane = [this] (int index, int y)
    { return planes.data() + static_cast<size_t> ((index * height + y) * stride); };

    const juce::Image::BitmapData out (target, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto& rowTap = rowTaps[static_cast<size_t> (y)];
        const auto rowCover = static_cast<int> (rowCoverage[static_cast<size_t> (y)]);
        const auto* input0 = inputRows.data() + static_cast<size_t> (rowTap.first * stride);
        const auto* input1 = inputRows.data() + static_cast<size_t> (rowTap.second * stride);
        const auto* added0 = addedRows.data() + static_cast<size_t> (rowTap.first * stride);
        const auto* added1 = addedRows.data() + static_cast<size_t> (rowTap.second * stride);
        const std::uint8_t* background[] = { plane (backgroundRed, y), plane (backgroundGreen, y),
                                             plane (backgroundBlue, y) };
        const std::uint8_t* texture[] = { plane (textureRed, y), plane (textureGreen, y), plane (textureBlue, y) };
        const auto* textureA = plane (textureAlpha, y);
        auto* line = out.getLinePointer (y);
        const auto pixelStride = out.pixelStride;
        const auto fy = rowTap.weight;

        const auto composePixel = [&] (int x)
        {
            // Row and column coverage multiply, rounded to the nearest step: 192 by 128 gives
            // 24703 / 255 = 96. At coverage 0 the layers add nothing, but the texture, which
            // ignores coverage, is still drawn.
            const auto coverage = rowCover == 255 && columnCoverage[static_cast<size_t> (x)] == 255
                                      ? 255
                                      : (rowCover * columnCoverage[static_cast<size_t> (x)] + 127) / 255;

            const auto scaledTextureAlpha = (textureA[x] * textureLevel) >> 8;
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = blendChannel ((texture[c][x] * textureLevel) >> 8, scaledTextureAlpha, background[c][x]);

            const auto blendLayer = [&] (const std::int16_t* row0, const std::int16_t* row1, const int* colour)
            {
                // Vertical interpolation of the halved rows. The shift by 15 takes out the
                // weight's 8 bits and the 7 left from spreading, with 16384 as half a step for
                // rounding. A stored 16320 in both rows gives 4194304 >> 15 = 128, and the
                // largest, 32640, gives 255.
                auto alpha = ((256 - fy) * row0[x] + fy * row1[x] + 16384) >> 15;
                if (alpha == 0)
                    return;
                int channels[3];
                for (int c = 0; c < 3; ++c)
                    channels[c] = premultiplied (colour[c], alpha);
                if (coverage < 255)
                {
                    // An edge pixel: the framework scales the whole sample by its coverage.
                    for (auto& channel : channels)
                        channel = (channel * coverage) >> 8;
                    // Alpha is scaled after the channels, which were premultiplied with the
                    // unscaled value. Colour 255 at alpha 200 gives 199; coverage 128 then makes
                    // it 99, with alpha 100.
                    alpha = (alpha * coverage) >> 8;
                }
                for (int c = 0; c < 3; ++c)
                    rgb[c] = blendChannel (channels[c], alpha, rgb[c]);
            };
            // The order shows where the layers overlap: the added layer lies on top of the input
            // layer.
            blendLayer (input0, input1, inputRgb);
            blendLayer (added0, added1, addedRgb);

            reinterpret_cast<juce::PixelRGB*> (line + x * pixelStride)
                ->setARGB (255, static_cast<juce::uint8> (rgb[0]), static_cast<juce::uint8> (rgb[1]),
                           static_cast<juce::uint8> (rgb[2]));
        };

        int x = 0;
#if LOWKRAFT_PLOT_SSE2
        // The vector path has no coverage term, so it takes only fully covered rows, and in them
        // only the full columns. Its arithmetic has to match composePixel step for step, or a seam
        // would show where the two meet.
        if (rowCover == 255)
        {
            for (; x < fullColumnsStart; ++x)
                composePixel (x);

            const auto zero = _mm_setzero_si128();
            const auto full = _mm_set1_epi16 (256);
            const auto top = _mm_set1_epi16 (255);
            const auto half = _mm_set1_epi16 (0x7f);
            const auto rounding = _mm_set1_epi32 (16384);
            const auto level16 = _mm_set1_epi16 (static_cast<short> (textureLevel));
            // Each 32-bit lane holds 256 - fy in its low half and fy in its high half, matching
            // the upper, lower order that the unpack below produces for the multiply-add.
            const auto rowWeights = _mm_set1_epi32 ((fy << 16) | (256 - fy));
            const __m128i inputColours[] = { _mm_set1_epi16 (static_cast<short> (inputRgb[0])),
                                             _mm_set1_epi16 (static_cast<short> (inputRgb[1])),
                                             _mm_set1_epi16 (static_cast<short> (inputRgb[2])) };
            const __m128i addedColours[] = { _mm_set1_epi16 (static_cast<short> (addedRgb[0])),
                                             _mm_set1_epi16 (static_cast<short> (addedRgb[1])),
                                             _mm_set1_epi16 (static_cast<short> (addedRgb[2])) };
            const auto load8 = [zero] (const std::uint8_t* p)
            { return _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)), zero); };
            // Products reach 255 * 256 = 65280, which fits 16 bits only as an unsigned number,
            // hence the logical shift; an arithmetic one would treat large products as negative.
            const auto multiplyShift = [] (__m128i a, __m128i b) { return _mm_srli_epi16 (_mm_mullo_epi16 (a, b), 8); };

            // With full columns from 2 to 27 in a width of 30, the scalar loop does 0 and 1, this
            // loop does 2 to 25 in three steps, and the last loop does 26 to 29.
            for (; x + 8 <= fullColumnsEnd; x += 8)
            {
                const auto scaledAlpha = multiplyShift (load8 (textureA + x), level16);
                const auto keep = _mm_sub_epi16 (full, scaledAlpha);
                __m128i rgb[3];
                for (int c = 0; c < 3; ++c)
                    rgb[c] = _mm_min_epi16 (_mm_add_epi16 (multiplyShift (load8 (texture[c] + x), level16),
                                                           multiplyShift (load8 (background[c] + x), keep)),
                                            top);

                const auto blendLayer = [&] (const std::int16_t* row0, const std::int16_t* row1, const __m128i* colour)
                {
                    const auto upper = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row0 + x));
                    const auto lower = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row1 + x));
                    // Skips the blend when all eight pixels are transparent in both rows. In a
                    // mixed group the transparent pixels pass through unchanged: their channel is
                    // 127 >> 8 = 0 and they keep 256 / 256 of what lies beneath.
                    if (_mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_or_si128 (upper, lower), zero)) == 0xffff)
                        return;
                    const auto first = _mm_srai_epi32 (
                        _mm_add_epi32 (_mm_madd_epi16 (_mm_unpacklo_epi16 (upper, lower), rowWeights), rounding), 15);
                    const auto second = _mm_srai_epi32 (
                        _mm_add_epi32 (_mm_madd_epi16 (_mm_unpackhi_epi16 (upper, lower), rowWeights), rounding), 15);
                    // The pack puts pixels 0 to 3 and 4 to 7 back in order. Its saturation has no
                    // effect, as the alphas are at most 255.
                    const auto alpha = _mm_packs_epi32 (first, second);
                    const auto layerKeep = _mm_sub_epi16 (full, alpha);
                    for (int c = 0; c < 3; ++c)
                    {
                        // The largest sum is 255 * 255 + 127 = 65152, so the unsigned 16-bit lane
                        // does not overflow.
                        const auto channel =
                            _mm_srli_epi16 (_mm_add_epi16 (_mm_mullo_epi16 (colour[c], alpha), half), 8);
                        rgb[c] = _mm_min_epi16 (_mm_add_epi16 (channel, multiplyShift (rgb[c], layerKeep)), top);
                    }
                };
                blendLayer (input0, input1, inputColours);
                blendLayer (added0, added1, addedColours);

                // Bytes of each pixel in memory: blue, green, red (then alpha, dropped for RGB).
                const auto red = _mm_packus_epi16 (rgb[0], zero);
                const auto green = _mm_packus_epi16 (rgb[1], zero);
                const auto blue = _mm_packus_epi16 (rgb[2], zero);
                const auto blueGreen = _mm_unpacklo_epi8 (blue, green);
                const auto redAlpha = _mm_unpacklo_epi8 (red, _mm_set1_epi8 (-1));
                alignas (16) std::uint32_t pixels[8];
                _mm_store_si128 (reinterpret_cast<__m128i*> (pixels), _mm_unpacklo_epi16 (blueGreen, redAlpha));
                _mm_store_si128 (reinterpret_cast<__m128i*> (pixels + 4), _mm_unpackhi_epi16 (blueGreen, redAlpha));
                auto* destination = line + x * pixelStride;
                // With three bytes per pixel, a four-byte copy would spill into the next pixel,
                // and past the pixels of the line at its end. memcpy is used because such
                // addresses need not be aligned for 32-bit writes.
                if (pixelStride == 3)
                    for (int i = 0; i < 8; ++i)
                        std::memcpy (destination + 3 * i, pixels + i, 3);
                else
                    for (int i = 0; i < 8; ++i)
                        std::memcpy (destination + i * pixelStride, pixels + i, 4);
            }
        }
#endif
        // Finishes the columns the vector loop left over, and draws the whole row when that path
        // was not taken or not built in.
        for (; x < width; ++x)
            composePixel (x);
    }
}
