#include "PanelBackground.h"

#include "displays/Artwork.h"
#include "displays/Palette.h"

#include <cmath>

namespace
{
const juce::Colour black = juce::Colours::black;
const juce::Colour white = juce::Colours::white;

void drawScrew (juce::Graphics& g, float x, float y)
{
    // A 14-unit head with a 12-unit rim and a diagonal slot 7 units long.
    g.setColour (juce::Colour (0xff050e0f));
    g.fillEllipse (x - 7.0f, y - 7.0f, 14.0f, 14.0f);
    g.setColour (juce::Colour (0xff526966));
    g.drawEllipse (x - 6.0f, y - 6.0f, 12.0f, 12.0f, 1.0f);
    g.setColour (juce::Colour (0xff081415));
    g.drawLine (x - 3.5f, y - 3.5f, x + 3.5f, y + 3.5f, 1.2f);
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}
} // namespace

void PanelBackground::draw (juce::Graphics& g, const juce::Component& owner, const EditorLayout& layout)
{
    if (!keepsImage || !drawKept (g, owner, layout))
        paint (g, owner.getWidth(), owner.getHeight(), layout);
}

void PanelBackground::setKeepsImage (bool shouldKeep)
{
    keepsImage = shouldKeep;
    image = {};
    keptWidth = 0;
    keptHeight = 0;
    keptPixelScale = 0.0f;
}

bool PanelBackground::drawKept (juce::Graphics& g, const juce::Component& owner, const EditorLayout& layout)
{
    // The image holds device pixels: it can stand in for painting only where each of its pixels
    // lands on exactly one pixel of the context.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto isWhole = [] (float value) { return std::abs (value - std::round (value)) < 1.0e-3f; };
    const auto imageWidth = static_cast<float> (owner.getWidth()) * pixelScale;
    const auto imageHeight = static_cast<float> (owner.getHeight()) * pixelScale;
    if (pixelScale <= 0.0f || !isWhole (imageWidth) || !isWhole (imageHeight) || imageWidth < 1.0f ||
        imageHeight < 1.0f)
        return false;
    if (auto* peer = owner.getPeer())
    {
        const auto origin = peer->getComponent().getLocalPoint (&owner, juce::Point<float>()) * pixelScale;
        if (!isWhole (origin.x) || !isWhole (origin.y))
            return false;
    }

    if (image.isNull() || keptWidth != owner.getWidth() || keptHeight != owner.getHeight() ||
        keptPixelScale != pixelScale)
    {
        image = {};
        image = juce::Image (juce::Image::RGB, juce::roundToInt (imageWidth), juce::roundToInt (imageHeight), false,
                             juce::SoftwareImageType());
        {
            juce::Graphics imageGraphics (image);
            imageGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
            paint (imageGraphics, owner.getWidth(), owner.getHeight(), layout);
        }
        keptWidth = owner.getWidth();
        keptHeight = owner.getHeight();
        keptPixelScale = pixelScale;
    }

    // Every pixel of the background is opaque (the image has no alpha), so drawing it replaces what
    // lies under it.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixelScale));
    return true;
}

void PanelBackground::paint (juce::Graphics& g, int width, int height, const EditorLayout& layout)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);
    const float s = layout.scale;
    auto r = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };

    g.fillAll (juce::Colour (0xff020a0b));

    // Panel: 10 units in from the window's edges.
    constexpr float panelInset = 10.0f;
    constexpr float panelCorner = 10.0f;
    const float panelWidth = juce::jmax (w - 2.0f * panelInset, 0.0f);
    const float panelHeight = juce::jmax (h - 2.0f * panelInset, 0.0f);
    const juce::Rectangle<float> panel{ panelInset, panelInset, panelWidth, panelHeight };

    g.setGradientFill (juce::ColourGradient (Palette::panelTop, panelInset + panelWidth / 2.0f, panelInset,
                                             Palette::panelBottom, panelInset + panelWidth / 2.0f,
                                             panelInset + panelHeight, false));
    g.fillRoundedRectangle (panel, panelCorner);

    // The overlay art is tiled at one image pixel per unit, not scaled with the window.
    if (const auto& overlay = overlayArtImage(); overlay.isValid())
    {
        constexpr float overlayOpacity = 0.28f;
        g.setTiledImageFill (overlay, static_cast<int> (panelInset), static_cast<int> (panelInset), overlayOpacity);
        g.fillRoundedRectangle (panel, panelCorner);
    }

    g.setColour (Palette::panelRim);
    g.drawRoundedRectangle (panel, panelCorner, 1.3f);

    g.setColour (Palette::panelInnerEdge);
    g.drawRoundedRectangle (
        { 14.0f, 14.0f, juce::jmax (panelWidth - 8.0f, 0.0f), juce::jmax (panelHeight - 8.0f, 0.0f) }, 7.0f, 3.0f);

    // Dust: the same seeded pattern on every paint, stretched with the panel.
    {
        constexpr juce::int64 dustSeed = 0xba55;
        constexpr int numSpeckles = 900;
        juce::Random dust (dustSeed);
        g.setColour (white.withAlpha (0.035f));
        for (int i = 0; i < numSpeckles; ++i)
        {
            const float x = panelInset + panelWidth * dust.nextFloat();
            const float y = panelInset + panelHeight * dust.nextFloat();
            g.fillRect (x, y, 1.0f, 1.0f);
        }
    }

    // Screws 17 units in from each corner of the panel.
    drawScrew (g, 27.0f, 27.0f);
    drawScrew (g, panelWidth - 7.0f, 27.0f);
    drawScrew (g, 27.0f, panelHeight - 7.0f);
    drawScrew (g, panelWidth - 7.0f, panelHeight - 7.0f);

    // Header band over the top 17 % of the window.
    const float headerBottom = 0.17f * h;
    g.setColour (black.withAlpha ((juce::uint8) 87));
    g.fillRect (panelInset, panelInset, panelWidth, headerBottom - panelInset);
    g.setColour (juce::Colour (0xff4b716c));
    g.drawLine (panelInset, headerBottom, panelWidth + panelInset, headerBottom, 1.0f);

    // Title: a dark shadow 4 s right and 6 s below, then the gradient face and a thin highlight.
    const juce::String title ("LOWKRAFT");
    g.setFont (boldFont (0.048f * w));
    g.setColour (juce::Colour (0xeb030b0b));
    g.drawText (title, juce::Rectangle<int> (r (48.0f), r (27.0f), r (420.0f), r (48.0f)), juce::Justification::left,
                true);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff7efd0), 0.0f, 22.0f * s, juce::Colour (0xff9a8358),
                                             0.0f, 70.0f * s, false));
    g.drawText (title, juce::Rectangle<int> (r (44.0f), r (21.0f), r (420.0f), r (48.0f)), juce::Justification::left,
                true);
    g.setColour (white.withAlpha ((juce::uint8) 87));
    g.drawLine (47.0f * s, 24.0f * s, 312.0f * s, 24.0f * s, 0.65f * s);

    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 250));
    g.setFont (boldFont (10.0f * s));
    g.drawText ("B A S S   I M P A C T   E N G I N E",
                juce::Rectangle<int> (r (45.0f), r (67.0f), r (300.0f), r (14.0f)), juce::Justification::left, true);
    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 230));
    g.drawLine (45.0f * s, 64.0f * s, 168.0f * s, 64.0f * s, 1.2f * s);

    // Preset label display: an amber screen in a dark bezel, framed by the "<" and ">" buttons.
    const juce::Rectangle<float> display{ 0.39f * w, 26.0f * s, 0.3f * w, 39.0f * s };
    const juce::Rectangle<float> bezel{ 0.39f * w - 14.0f * s, 14.0f * s, juce::jmax (0.3f * w + 28.0f * s, 0.0f),
                                        juce::jmax (63.0f * s, 0.0f) };
    g.setColour (juce::Colour (0xff030a0b));
    g.fillRoundedRectangle (bezel, 8.0f * s);
    g.setColour (juce::Colour (0xff324845));
    g.drawRoundedRectangle (bezel, 8.0f * s, 2.0f * s);

    g.setColour (Palette::accentAmber.withAlpha (0.2f));
    g.fillRoundedRectangle (display.expanded (5.0f * s), 5.0f * s);

    constexpr float screenCorner = 2.0f;
    g.setColour (juce::Colour (0xffffb548));
    g.fillRoundedRectangle (display, screenCorner);
    g.setColour (juce::Colour (0xff332310));
    g.drawRoundedRectangle (display, screenCorner, 2.0f);

    g.setColour (black.withAlpha (0.12f));
    const int scanLineStep = juce::jmax (1, r (4.0f));
    const int scanLinesEnd = static_cast<int> (0.39f * w + 0.3f * w);
    for (int x = static_cast<int> (0.39f * w); x < scanLinesEnd; x += scanLineStep)
        g.drawLine (static_cast<float> (x), 26.0f * s, static_cast<float> (x), 65.0f * s, 0.5f * s);

    // The label's text is the preset bar's, painted over this.

    // Vents: fixed 4 x 39 slots, 9 units apart, from 94 % of the width.
    constexpr int numVents = 5;
    for (int i = 0; i < numVents; ++i)
    {
        const juce::Rectangle<float> vent{ 0.94f * w + 9.0f * static_cast<float> (i), 28.0f, 4.0f, 39.0f };
        g.setColour (juce::Colour (0xff030c0d));
        g.fillRoundedRectangle (vent, 2.0f);
        g.setColour (white.withAlpha ((juce::uint8) 26));
        g.drawRoundedRectangle (vent, 2.0f, 0.7f);
    }

    // Dividers between the large knobs and left of the switches, down to 36 above the bottom.
    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 69));
    const float dividerBottom = h - 36.0f;
    const auto& largeKnobs = layout.largeKnobs;
    for (size_t i = 0; i + 1 < largeKnobs.size(); ++i)
    {
        const auto left = largeKnobs[i];
        const auto right = largeKnobs[i + 1];
        const float x = static_cast<float> (left.getRight() + right.getX()) / 2.0f;
        g.drawLine (x, static_cast<float> (left.getY() + 12), x, dividerBottom, 1.0f);
    }
    const auto firstToggle = layout.toggles[0];
    const auto switchDividerX = static_cast<float> (firstToggle.getX() - 28);
    g.drawLine (switchDividerX, static_cast<float> (firstToggle.getY() - 5), switchDividerX, dividerBottom, 1.0f);
}
