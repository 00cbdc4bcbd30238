#include "ArtworkPainters.h"
#include "ProceduralNoise.h"

namespace
{
constexpr int artWidth = 1672;
constexpr int artHeight = 940;

using namespace ProceduralNoise;

/** A loudspeaker cone seen from the front: rolled surround, ribbed cone, dust cap. */
struct Cone
{
    float centreX, centreY, radius;

    /** Brightness added at a point, 0 outside the cone. */
    float levelAt (float x, float y) const
    {
        const auto dx = x - centreX, dy = y - centreY;
        const auto d = std::sqrt (dx * dx + dy * dy) / radius;
        if (d >= 1.08f)
            return 0.0f;

        const auto towardsLight = -(dx + dy) / (std::sqrt (dx * dx + dy * dy) + 1.0f) * 0.7071f;
        constexpr float surroundStart = 0.84f, capRadius = 0.22f, coneRibs = 9.0f;

        if (d > 1.0f) // the frame's shadow ring
            return -0.04f * (1.08f - d) / 0.08f;
        if (d > surroundStart) // rolled rubber surround: a half-round lit on one side
        {
            const auto across = (d - surroundStart) / (1.0f - surroundStart);
            return 0.05f + 0.09f * std::sin (juce::MathConstants<float>::pi * across) * (0.5f + 0.5f * towardsLight);
        }
        if (d > capRadius) // cone: slopes inwards, with faint pressed ribs
        {
            const auto ribs = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * coneRibs * d);
            return 0.03f + 0.05f * d + 0.025f * ribs - 0.03f * towardsLight * d;
        }
        // dust cap: a dome with a highlight towards the light
        return 0.07f + 0.1f * (1.0f - d / capRadius) * (0.5f + 0.5f * towardsLight);
    }
};

const Cone cones[] = { { 1215.0f, 470.0f, 400.0f }, { 150.0f, 130.0f, 260.0f }, { 560.0f, 860.0f, 150.0f } };

void paintBackground (juce::Image& image)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < artHeight; ++y)
    {
        for (int x = 0; x < artWidth; ++x)
        {
            const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
            const auto mottling = fractalNoise (fx / 220.0f, fy / 220.0f, 5, 201u);
            auto level = 0.08f + 0.05f * (mottling - 0.5f) - 0.03f * fy / artHeight;
            for (const auto& cone : cones)
                level += cone.levelAt (fx, fy);
            pixels.setPixelColour (x, y, juce::Colour::fromFloatRGBA (level * 0.72f, level * 1.05f, level, 1.0f));
        }
    }
}

/** Low waveforms sweeping across: soft sines and one hard-clipped "gnarly" wave. */
void paintWaves (juce::Image& image)
{
    juce::Graphics g (image);
    const auto middle = 0.52f * artHeight;
    constexpr float step = 4.0f; // pixels between path points

    struct Wave
    {
        float wavelength, amplitude, phase, thickness, drive;
        juce::Colour colour;
    };
    const Wave waves[] = {
        { 1300.0f, 230.0f, 0.3f, 22.0f, 1.0f, juce::Colour (0x3039d6ef) },
        { 900.0f, 170.0f, 1.9f, 9.0f, 1.0f, juce::Colour (0x4a39d6ef) },
        { 620.0f, 120.0f, 4.0f, 4.0f, 1.0f, juce::Colour (0x5539d6ef) },
        { 1100.0f, 260.0f, 2.6f, 6.0f, 4.0f, juce::Colour (0x60ffb147) },
        { 450.0f, 60.0f, 0.8f, 2.0f, 1.0f, juce::Colour (0x50dce5e0) },
    };

    for (const auto& wave : waves)
    {
        juce::Path path;
        constexpr int points = static_cast<int> (artWidth / step) + 2;
        for (int i = 0; i <= points; ++i)
        {
            const auto x = (static_cast<float> (i) - 1.0f) * step;
            const auto phase = juce::MathConstants<float>::twoPi * x / wave.wavelength + wave.phase;
            // tanh of a driven sine flattens the crests into the square-ish shape of a clipped bass.
            const auto shape = std::tanh (wave.drive * std::sin (phase)) / std::tanh (wave.drive);
            // Swells towards the middle of the picture.
            const auto envelope = 0.55f + 0.45f * std::sin (juce::MathConstants<float>::pi * x / artWidth);
            const auto y = middle - wave.amplitude * envelope * shape;
            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        g.setColour (wave.colour);
        g.strokePath (
            path, juce::PathStrokeType (wave.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Bars of a bass spectrum along the bottom left, rising to the lowest notes.
    juce::Random random (0xba55);
    constexpr int bars = 28;
    constexpr float barPitch = 24.0f, barLeft = 40.0f;
    for (int i = 0; i < bars; ++i)
    {
        const auto height = (0.25f + 0.75f * random.nextFloat()) * 220.0f * (1.0f - static_cast<float> (i) / bars);
        g.setColour (juce::Colour (0x2839d6ef));
        g.fillRect (barLeft + barPitch * i, artHeight - 30.0f - height, barPitch - 6.0f, height);
    }
}

/** Grit over everything: fine noise, speckles, scan lines and a dark vignette. */
void applyGrit (juce::Image& image)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < artHeight; ++y)
    {
        for (int x = 0; x < artWidth; ++x)
        {
            const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
            const auto grit = fractalNoise (fx / 2.5f, fy / 2.5f, 2, 301u);
            const auto speckle = hash01 (x, y, 307u);
            const auto stain = fractalNoise (fx / 40.0f, fy / 40.0f, 4, 311u);

            auto gain = 0.65f + 0.45f * grit;
            gain *= 1.0f - 0.25f * smoothstep (clamp01 ((stain - 0.66f) / 0.12f));
            if (y % 4 == 0) // scan lines
                gain *= 0.85f;
            const auto cx = fx / artWidth - 0.5f, cy = fy / artHeight - 0.5f;
            gain *= 1.0f - 0.8f * (cx * cx + cy * cy);

            auto lift = 0.0f;
            if (speckle > 0.996f)
                lift = 0.18f;
            else if (speckle < 0.008f)
                gain *= 0.4f;

            const auto c = pixels.getPixelColour (x, y);
            pixels.setPixelColour (x, y,
                                   juce::Colour::fromFloatRGBA (clamp01 (c.getFloatRed() * gain + lift),
                                                                clamp01 (c.getFloatGreen() * gain + lift),
                                                                clamp01 (c.getFloatBlue() * gain + lift), 1.0f));
        }
    }
}
} // namespace

juce::Image ArtworkPainters::paintOverlayArt()
{
    juce::Image image (juce::Image::RGB, artWidth, artHeight, true, juce::SoftwareImageType());
    paintBackground (image);
    paintWaves (image);
    applyGrit (image);
    return image;
}
