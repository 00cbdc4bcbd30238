#include "ArtworkPainters.h"
#include "ProceduralNoise.h"

namespace
{
constexpr int faceWidth = 1270;
constexpr int faceHeight = 1239;

// Radii as fractions of the face radius (1 = the image's edge).
constexpr float capRadius = 0.16f;   // recessed centre cap
constexpr float grooveRadius = 0.8f; // machined groove
constexpr float bevelStart = 0.85f;  // soft bevel from here ...
constexpr float lipStart = 0.965f;   // ... to the rolled outer lip

constexpr float ringsPerRadius = 900.0f; // lathe marks: fine concentric rings

// Light from the top left (screen y points down).
const float lightAngle = std::atan2 (-1.0f, -1.0f);

using namespace ProceduralNoise;

/** A bump of height 1 at centre falling to 0 at +-halfWidth. */
float ridge (float r, float centre, float halfWidth)
{
    const auto t = clamp01 (1.0f - std::abs (r - centre) / halfWidth);
    return smoothstep (t);
}

float faceLevel (float r, float angle, int x, int y)
{
    const auto towardsLight = std::cos (angle - lightAngle);

    // Spun metal: concentric lathe rings and the bow-tie highlight that brushed circles throw
    // along the light's axis.
    const auto rings = valueNoise (r * ringsPerRadius, 0.5f, 101u);
    const auto grain = hash01 (x, y, 103u);
    const auto spinHighlight = 0.2f * std::pow (std::abs (towardsLight), 10.0f) +
                               0.05f * std::pow (std::abs (std::sin (angle - lightAngle)), 30.0f);
    auto level = 0.25f + 0.05f * (rings - 0.5f) + spinHighlight * (0.6f + 0.4f * rings) + 0.015f * (grain - 0.5f);

    // A very shallow dome: the side facing the light a little brighter.
    level += 0.04f * r * towardsLight;

    // Groove: a dark cut whose far wall catches the light.
    level -= 0.12f * ridge (r, grooveRadius, 0.008f);
    level -= 0.06f * towardsLight * ridge (r, grooveRadius + 0.012f, 0.006f);

    // Centre cap: slightly darker, with a lit rim.
    if (r < capRadius)
        level -= 0.04f;
    level -= 0.05f * towardsLight * ridge (r, capRadius, 0.01f);

    // Soft bevel: the surface rolls away from the face, lit on the light's side, shaded opposite.
    if (r > bevelStart)
    {
        const auto across = clamp01 ((r - bevelStart) / (1.0f - bevelStart));
        const auto slope = std::sin (juce::MathConstants<float>::pi * juce::jmin (across * 1.15f, 1.0f));
        level += 0.2f * towardsLight * slope;
    }
    if (r > lipStart)
        level *= 0.55f + 0.45f * (1.0f - clamp01 ((r - lipStart) / (1.0f - lipStart)));

    return level;
}
} // namespace

juce::Image ArtworkPainters::paintKnobFace()
{
    juce::Image image (juce::Image::ARGB, faceWidth, faceHeight, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The edge is anti-aliased over about one pixel of the smaller half-axis.
    const auto edgePixels = 0.5f * static_cast<float> (juce::jmin (faceWidth, faceHeight));

    for (int y = 0; y < faceHeight; ++y)
    {
        for (int x = 0; x < faceWidth; ++x)
        {
            const auto u = 2.0f * (static_cast<float> (x) + 0.5f) / faceWidth - 1.0f;
            const auto v = 2.0f * (static_cast<float> (y) + 0.5f) / faceHeight - 1.0f;
            const auto r = std::sqrt (u * u + v * v);
            const auto coverage = clamp01 ((1.0f - r) * edgePixels + 0.5f);
            if (coverage <= 0.0f)
                continue;

            const auto level = clamp01 (faceLevel (r, std::atan2 (v, u), x, y));
            // Steel with a faint cool cast.
            const auto colour = juce::Colour::fromFloatRGBA (level * 0.96f, level * 0.99f, level * 1.03f, coverage);
            pixels.setPixelColour (x, y, colour);
        }
    }
    return image;
}
