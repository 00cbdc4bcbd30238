/*
 * Builds the plate in two passes over one ARGB image. The first computes every pixel's colour and
 * alpha from layered noise; the second draws scratches and pits over the result. That order is
 * required, because the noise pass overwrites pixels without reading them and would erase any
 * marks already drawn. Noise depends only on position and seed, while the marks share one seeded
 * generator, so adding, removing or reordering a draw changes every mark after it.
 */
#include "ArtworkPainters.h"
#include "ProceduralNoise.h"

namespace
{
constexpr int textureWidth = 1916;
constexpr int textureHeight = 821;

// Feature sizes in pixels: broad mottling, paint wear patches, grime, rust spots.
constexpr float mottlingScale = 180.0f;
constexpr float wearScale = 90.0f;
constexpr float grimeScale = 260.0f;
constexpr float rustScale = 60.0f;
// Brushing runs along x: long in x, a couple of pixels across.
constexpr float brushLength = 420.0f;
constexpr float brushWidth = 1.6f;

constexpr float baseLevel = 0.145f;    // dark gunmetal
constexpr float wornMetalLift = 0.09f; // bare metal where the paint has worn through

// Brown oxide for the rust spots.
const juce::Colour rustTint{ 0xff5a3422 };

using namespace ProceduralNoise;

void paintMetalBase (juce::Image& image)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < textureHeight; ++y)
    {
        for (int x = 0; x < textureWidth; ++x)
        {
            const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
            // Each octave adds its index to the seed, so this layer uses seeds 11 to 15. Keep the
            // layers' seeds further apart than their octave counts, or two layers will share
            // lattice values.
            const auto mottling = fractalNoise (fx / mottlingScale, fy / mottlingScale, 5, 11u);
            const auto brushed = fractalNoise (fx / brushLength, fy / brushWidth, 3, 23u);
            const auto grain = hash01 (x, y, 37u);
            const auto wear = fractalNoise (fx / wearScale, fy / wearScale, 5, 41u);
            const auto grime = fractalNoise (fx / grimeScale, fy / grimeScale, 4, 53u);
            const auto rust = fractalNoise (fx / rustScale, fy / rustScale, 4, 67u);

            // Edges of the plate collect dirt: darken within about 12 % of either border.
            const auto edgeX = juce::jmin (fx, textureWidth - 1 - fx) / (0.12f * textureWidth);
            const auto edgeY = juce::jmin (fy, textureHeight - 1 - fy) / (0.12f * textureHeight);
            // 1 at the border, 0 from 12 % inwards. For example, 49 px below the top at mid-width
            // gives 49 / 98.5, or about 0.5, so roughly half the dirt. Taking the nearer border
            // keeps corners from being darkened twice.
            const auto edgeDirt = 1.0f - smoothstep (clamp01 (juce::jmin (edgeX, edgeY)));

            // Paint gives way to metal over a narrow band: wear 0.6 is fully painted, 0.64 half
            // bare, 0.68 fully bare.
            const auto bare = smoothstep (clamp01 ((wear - 0.6f) / 0.08f));
            // The noise terms are centred on zero, so they vary the level without shifting its
            // average. Bare metal also shows stronger brushing, 0.10 instead of 0.04.
            auto level = baseLevel + 0.05f * (mottling - 0.5f) + (0.04f + 0.06f * bare) * (brushed - 0.5f) +
                         0.03f * (grain - 0.5f) + wornMetalLift * bare;
            // Full grime and full edge dirt together still leave 1 - 0.4 - 0.3 = 0.3 of the level,
            // so it cannot turn negative.
            level *= 1.0f - 0.4f * smoothstep (clamp01 ((grime - 0.55f) / 0.2f)) - 0.3f * edgeDirt;

            auto colour = juce::Colour::fromFloatRGBA (level * 0.9f, level * 1.0f, level * 0.98f, 1.0f);
            // Rust covers at most 60 % and fades out where the metal is bare.
            const auto rustAmount = 0.6f * smoothstep (clamp01 ((rust - 0.68f) / 0.12f)) * (1.0f - bare);
            colour = colour.interpolatedWith (rustTint.withMultipliedBrightness (0.3f + 0.4f * grain), rustAmount);

            // Worn and bare areas are solid; grimy film lets a little of what is below through.
            const auto alpha = 0.86f + 0.14f * juce::jmax (bare, 1.0f - grime);
            pixels.setPixelColour (x, y, colour.withAlpha (alpha));
        }
    }
}

// Uses seven random values whichever angle branch is taken. The near-horizontal branch stays
// within 0.25 radians of the x axis.
void scratch (juce::Graphics& g, juce::Random& random, float maxLength, float maxAlpha)
{
    const auto x = random.nextFloat() * textureWidth;
    const auto y = random.nextFloat() * textureHeight;
    // Mostly along the brushing, some at any angle.
    const auto angle = random.nextFloat() < 0.7f ? (random.nextFloat() - 0.5f) * 0.5f
                                                 : random.nextFloat() * juce::MathConstants<float>::twoPi;
    const auto length = (0.15f + 0.85f * random.nextFloat()) * maxLength;
    const juce::Line<float> line (x, y, x + length * std::cos (angle), y + length * std::sin (angle));
    const auto thickness = 0.5f + random.nextFloat();
    const auto alpha = (0.3f + 0.7f * random.nextFloat()) * maxAlpha;

    // A bright cut with a dark shoulder one pixel below it.
    g.setColour (juce::Colours::black.withAlpha (alpha * 0.8f));
    g.drawLine (line.getStartX(), line.getStartY() + 1.0f, line.getEndX(), line.getEndY() + 1.0f, thickness);
    g.setColour (juce::Colour (0xffc8d6d2).withAlpha (alpha));
    // Drawn last so the bright cut stays on top where it overlaps its shadow.
    g.drawLine (line, thickness);
}

void paintScratchesAndPits (juce::Image& image)
{
    juce::Graphics g (image);
    juce::Random random (0x5c7a7c4);

    constexpr int fineScratches = 900, longScratches = 40, pits = 2600;
    for (int i = 0; i < fineScratches; ++i)
        scratch (g, random, 90.0f, 0.16f);
    for (int i = 0; i < longScratches; ++i)
        scratch (g, random, 600.0f, 0.1f);

    for (int i = 0; i < pits; ++i)
    {
        const auto x = random.nextFloat() * textureWidth;
        const auto y = random.nextFloat() * textureHeight;
        // Multiplying two random values favours small pits: radii span 0.4 to 2.2 px but average
        // about 0.85.
        const auto radius = 0.4f + 1.8f * random.nextFloat() * random.nextFloat();
        g.setColour (juce::Colours::black.withAlpha (0.25f + 0.35f * random.nextFloat()));
        g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.drawEllipse (x - radius, y - radius + 0.6f, 2.0f * radius, 2.0f * radius, 0.5f);
    }
}
} // namespace

juce::Image ArtworkPainters::paintChassisTexture()
{
    juce::Image image (juce::Image::ARGB, textureWidth, textureHeight, true, juce::SoftwareImageType());
    paintMetalBase (image);
    paintScratchesAndPits (image);
    return image;
}
