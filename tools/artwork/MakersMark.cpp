#include "ArtworkPainters.h"

namespace
{
// The mark, drawn on a 256-unit square and scaled to the icon's size.
constexpr float designSize = 256.0f;

const juce::Colour plateTop{ 0xff1b3a3c };
const juce::Colour plateBottom{ 0xff061314 };
const juce::Colour ringColour{ 0xff39d6ef };
const juce::Colour waveColour{ 0xffffb147 };
} // namespace

juce::Image ArtworkPainters::paintMakersMark (int sizePixels)
{
    juce::Image image (juce::Image::ARGB, sizePixels, sizePixels, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto scale = static_cast<float> (sizePixels) / designSize;
    g.addTransform (juce::AffineTransform::scale (scale));

    // Small icons get relatively heavier strokes so that the mark survives at 16 pixels.
    const auto weight = juce::jlimit (1.0f, 2.2f, 48.0f / static_cast<float> (sizePixels) + 0.6f);

    // Plate: a dark rounded square lit from the top.
    const juce::Rectangle<float> plate (8.0f, 8.0f, 240.0f, 240.0f);
    g.setGradientFill (juce::ColourGradient (plateTop, 128.0f, 8.0f, plateBottom, 128.0f, 248.0f, false));
    g.fillRoundedRectangle (plate, 44.0f);
    g.setColour (juce::Colour (0xff5d7e78));
    g.drawRoundedRectangle (plate.reduced (2.0f), 42.0f, 4.0f * weight);

    // Ring with a quill-stroke tail: a "Q".
    const juce::Point<float> centre (124.0f, 122.0f);
    constexpr float ringRadius = 78.0f;
    g.setColour (ringColour);
    g.drawEllipse (centre.x - ringRadius, centre.y - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, 14.0f * weight);
    juce::Path tail;
    tail.startNewSubPath (168.0f, 166.0f);
    tail.quadraticTo (190.0f, 196.0f, 222.0f, 214.0f);
    g.strokePath (tail,
                  juce::PathStrokeType (16.0f * weight, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // One period of a low sine across the ring's middle.
    juce::Path wave;
    constexpr int points = 48;
    constexpr float waveHalfWidth = 52.0f, waveHeight = 26.0f;
    for (int i = 0; i <= points; ++i)
    {
        const auto t = static_cast<float> (i) / points;
        const auto x = centre.x - waveHalfWidth + 2.0f * waveHalfWidth * t;
        const auto y = centre.y - waveHeight * std::sin (juce::MathConstants<float>::twoPi * t);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    g.setColour (waveColour);
    g.strokePath (wave,
                  juce::PathStrokeType (10.0f * weight, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}
