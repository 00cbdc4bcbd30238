#include "MassDisplay.h"

#include "Artwork.h"
#include "Palette.h"
#include "processor/AnalysisRing.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float designWidth = 960.0f; // the display's width in the 1280 x 720 editor design

constexpr double analysesPerSecond = 30.0;
constexpr int minimumHopSamples = 256;

constexpr float lowestHz = 20.0f;
constexpr float bandDecadeSteps = 63.0f; // band k sits at 20 * 10^(k / 63) Hz: 64 bands over one decade
constexpr float firstUsedBin = 1.0f;
constexpr float lastInterpolatedBin = static_cast<float> (MassDisplay::fftSize / 2 - 2); // reads bin + 1 too
// 4 / fftSize: the FFT of a Hann-windowed sine of amplitude A peaks at A * fftSize / 4.
constexpr float binToAmplitude = 4.0f / static_cast<float> (MassDisplay::fftSize);
constexpr float bandSmoothing = 0.54f;

constexpr float peakHeadroom = 0.68f; // the loudest band sits at this fraction of the scale
constexpr float scaleFloor = 0.0001f;
constexpr float scaleRise = 0.32f, scaleFall = 0.1f;
constexpr float massGain = 1.6f;
constexpr float massRise = 0.24f, massFall = 0.075f;

constexpr float levelCeiling = 0.92f;
constexpr float levelCurve = 1.24f;
constexpr float addedWeight = 0.38f; // how much of the added amplitude lifts the combined curve

constexpr float inputTrail = 0.93f, inputAlphaLimit = 0.7f;
constexpr float addedTrail = 0.92f, addedAlphaLimit = 0.34f;

constexpr int curvePoints = 96;

const juce::Colour frameFill{ 0xff020809 };
const juce::Colour frameEdge{ 0xff425e59 };
const juce::Colour panelFill{ 0xff010a0b };
const juce::Colour panelEdge{ 0xff0d292a };

constexpr float gridFrequenciesHz[] = { 20.0f, 30.0f, 50.0f, 75.0f, 100.0f, 150.0f, 200.0f };
constexpr int horizontalGridLines = 5;

float maxOf (const MassDisplay::Bands& bands) noexcept
{
    return *std::max_element (bands.begin(), bands.end());
}

/** 0..255 grain factor fixed per pixel, so a still spectrum converges to a still image. */
int grain (int x, int y, int xFactor, int yFactor) noexcept
{
    // Two's-complement wrap is the intent; unsigned arithmetic keeps it defined.
    const auto mixed = (static_cast<juce::uint32> (xFactor) * static_cast<juce::uint32> (x)) ^
                       (static_cast<juce::uint32> (yFactor) * static_cast<juce::uint32> (y));
    return static_cast<int> (mixed & 0xffu);
}

/** The colour at every alpha, premultiplied as a layer pixel holds it. */
std::array<juce::PixelARGB, 256> premultipliedPixelsOf (juce::Colour colour) noexcept
{
    std::array<juce::PixelARGB, 256> table;
    for (int alpha = 0; alpha < 256; ++alpha)
        table[static_cast<size_t> (alpha)] = colour.withAlpha (static_cast<juce::uint8> (alpha)).getPixelARGB();
    return table;
}

juce::uint8 trailedAlpha (float value, int grainValue, juce::uint8 currentAlpha, float trail, float limit) noexcept
{
    const auto grainWeight = 0.78f + 0.22f * static_cast<float> (grainValue) / 255.0f;
    const auto alpha = grainWeight * value + trail * static_cast<float> (currentAlpha) / 255.0f;
    if (alpha <= 0.0f)
        return 0;
    return static_cast<juce::uint8> (juce::roundToInt (255.0f * juce::jmin (alpha, limit)));
}
} // namespace

MassDisplay::MassDisplay (EditorModel& modelToAnalyse)
    : model (modelToAnalyse)
    , chassisTexture (chassisTextureImage())
{
    for (int i = 0; i < fftSize; ++i)
        hannWindow[static_cast<size_t> (i)] =
            0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (i) / (fftSize - 1));
}

MassDisplay::~MassDisplay() = default;

void MassDisplay::setChassisTexture (const juce::Image& texture)
{
    chassisTexture = texture;
    ++contentVersion;
    ++textureVersion;
    repaint();
}

void MassDisplay::setKeepsPaintedImages (bool shouldKeep)
{
    keepsPaintedImages = shouldKeep;
    keptPicture = {};
    repaint();
}

int MassDisplay::analysisHopSamples (double sampleRate) noexcept
{
    return juce::jmax (minimumHopSamples, static_cast<int> (std::round (sampleRate / analysesPerSecond)));
}

float MassDisplay::bandAt (const Bands& bands, float u) noexcept
{
    const auto position = (numBands - 1) * u;
    const auto i0 = juce::jlimit (0, numBands - 1, static_cast<int> (position));
    const auto i1 = juce::jmin (i0 + 1, numBands - 1);
    const auto low = bands[static_cast<size_t> (i0)], high = bands[static_cast<size_t> (i1)];
    return low + (high - low) * (position - static_cast<float> (i0));
}

float MassDisplay::bandLevel (float bandValue) const noexcept
{
    const auto relative = juce::jmax (bandValue / juce::jmax (displayScale, scaleFloor), 0.0f);
    return levelCeiling * (1.0f - std::exp (-levelCurve * relative));
}

bool MassDisplay::update()
{
    const auto pulled = model.getAnalysisRing().pull (pulledInput.data(), pulledOutput.data(), maxPullSamples);
    if (pulled <= 0)
        return false;

    const auto hop = analysisHopSamples (model.getAnalysisSampleRate());
    bool analysed = false;

    for (int i = 0; i < pulled; ++i)
    {
        const auto input = pulledInput[static_cast<size_t> (i)];
        const auto added = pulledOutput[static_cast<size_t> (i)] - input;
        inputHistory[static_cast<size_t> (historyWritePos)] = input;
        addedHistory[static_cast<size_t> (historyWritePos)] = added;
        historyWritePos = (historyWritePos + 1) % fftSize;
        silentSamples = (input == 0.0f && added == 0.0f) ? juce::jmin (silentSamples + 1, fftSize) : 0;

        if (++samplesSinceAnalysis >= hop)
        {
            samplesSinceAnalysis = 0;
            if (silentSamples >= fftSize)
            {
                // Both histories hold nothing but zeros, whose transform is zero in every bin.
                decayTowardsSilence (inputBands);
                decayTowardsSilence (addedBands);
            }
            else
            {
                analyseHistories();
            }
            analysed = true;
        }
    }

    if (!analysed)
        return false;

    // Silence keeps being analysed once everything has decayed as far as it goes: only a change
    // of what paint() reads needs a repaint.
    const auto previousInputBands = inputBands, previousAddedBands = addedBands;
    const auto previousScale = displayScale, previousAmount = massAmount;

    // Auto-ranging: quick to follow a louder signal, slow to give up headroom.
    const auto peak = juce::jmax (juce::jmax (maxOf (addedBands), maxOf (inputBands)) / peakHeadroom, scaleFloor);
    displayScale += (peak - displayScale) * (peak > displayScale ? scaleRise : scaleFall);

    const auto amount =
        juce::jlimit (0.0f, 1.0f, maxOf (addedBands) / juce::jmax (displayScale, scaleFloor) * massGain);
    massAmount += (amount - massAmount) * (amount > massAmount ? massRise : massFall);

    // A render depends on the bands, the scale and the layers' own pixels only: once it changed no
    // pixel, the same bands and scale would change none again.
    bool inputLayerChanged = false, addedLayerChanged = false;
    const bool sameAsRendered =
        renderedScale == displayScale && renderedInputBands == inputBands && renderedAddedBands == addedBands;
    if (!(layersSettled && sameAsRendered))
    {
        inputLayerChanged = renderInputLayer (inputLayer, inputBands, Palette::accentCyan, 1.0f);
        addedLayerChanged = renderAddedLayer();
        layersSettled = !inputLayerChanged && !addedLayerChanged;
        renderedScale = displayScale;
        renderedInputBands = inputBands;
        renderedAddedBands = addedBands;
    }
    // What paint() draws reads the scale only through the levels of the bands, and a band of zero
    // is at level zero under any scale; it reads the amount only through the texture's alpha byte.
    // Either may keep settling for seconds after the music stops without changing a pixel.
    const auto isZero = [] (float band) { return band == 0.0f; };
    const bool scaleShows = !std::all_of (inputBands.begin(), inputBands.end(), isZero) ||
                            !std::all_of (addedBands.begin(), addedBands.end(), isZero);
    const bool changed = inputLayerChanged || addedLayerChanged || (scaleShows && previousScale != displayScale) ||
                         textureAlphaFor (previousAmount) != textureAlphaFor (massAmount) ||
                         previousInputBands != inputBands || previousAddedBands != addedBands;
    if (changed)
        ++contentVersion;
    return changed;
}

void MassDisplay::decayTowardsSilence (Bands& bands) noexcept
{
    for (auto& band : bands)
        band += (0.0f - band) * bandSmoothing;
}

void MassDisplay::analyseHistories() noexcept
{
    // The oldest sample (at the write position) meets window index 0.
    static_assert ((fftSize & (fftSize - 1)) == 0, "the history wraps by masking");
    auto* const windowedInput = spectrum.firstSignal();
    auto* const windowedAdded = spectrum.secondSignal();
    for (size_t i = 0; i < static_cast<size_t> (fftSize); ++i)
    {
        const auto index = (static_cast<size_t> (historyWritePos) + i) & static_cast<size_t> (fftSize - 1);
        windowedInput[i] = inputHistory[index] * hannWindow[i];
        windowedAdded[i] = addedHistory[index] * hannWindow[i];
    }
    spectrum.transform();

    const auto sampleRate = static_cast<float> (juce::jmax (model.getAnalysisSampleRate(), 1.0));
    for (int k = 0; k < numBands; ++k)
    {
        const auto frequencyHz = std::pow (10.0f, static_cast<float> (k) / bandDecadeSteps) * lowestHz;
        const auto bin = juce::jlimit (firstUsedBin, lastInterpolatedBin, frequencyHz * fftSize / sampleRate);
        const auto j = static_cast<int> (std::floor (bin));
        const auto fraction = bin - static_cast<float> (j);
        const auto moveBand = [fraction] (float& band, float low, float high)
        {
            const auto magnitude = (low + (high - low) * fraction) * binToAmplitude;
            band += (juce::jmax (magnitude, 0.0f) - band) * bandSmoothing;
        };
        moveBand (inputBands[static_cast<size_t> (k)], spectrum.firstMagnitude (j), spectrum.firstMagnitude (j + 1));
        moveBand (addedBands[static_cast<size_t> (k)], spectrum.secondMagnitude (j), spectrum.secondMagnitude (j + 1));
    }
}

bool MassDisplay::createLayerIfNeeded (juce::Image& layer)
{
    if (!layer.isNull())
        return false;
    layer = juce::Image (juce::Image::ARGB, layerWidth, layerHeight, true);
    return true;
}

bool MassDisplay::renderInputLayer (juce::Image& layer, const Bands& bands, juce::Colour colour, float gain)
{
    bool changed = createLayerIfNeeded (layer);
    juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
    const auto colourAtAlpha = premultipliedPixelsOf (colour);

    // A glowing mass filling each column up to the input's level, fading downwards from its
    // surface, heavier towards the low end. Everything but the fade depends on the column only.
    std::array<float, layerWidth> columnLevel, columnWeight;
    for (int x = 0; x < layerWidth; ++x)
    {
        const auto xn = static_cast<float> (x) / (layerWidth - 1);
        columnLevel[static_cast<size_t> (x)] = bandLevel (bandAt (bands, xn));
        columnWeight[static_cast<size_t> (x)] = 0.84f * std::pow (1.0f - xn, 1.55f) + 0.16f;
    }

    for (int y = 0; y < layerHeight; ++y)
    {
        const auto yn = static_cast<float> (y) / (layerHeight - 1);
        for (int x = 0; x < layerWidth; ++x)
        {
            const auto level = columnLevel[static_cast<size_t> (x)];
            const auto top = 1.0f - level;

            auto value = 0.0f;
            if (yn >= top)
            {
                const auto weight = columnWeight[static_cast<size_t> (x)];
                value =
                    std::exp (-2.45f * (yn - top) / (0.2f * weight + 0.07f)) * weight * (0.22f * level + 0.08f) * gain;
            }

            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const auto alpha =
                trailedAlpha (value, grain (x, y, 93, -97), pixel->getAlpha(), inputTrail, inputAlphaLimit);
            const auto newPixel = colourAtAlpha[alpha];
            changed = changed || newPixel.getNativeARGB() != pixel->getNativeARGB();
            pixel->set (newPixel);
        }
    }
    return changed;
}

bool MassDisplay::renderAddedLayer()
{
    bool changed = createLayerIfNeeded (addedLayer);
    juce::Image::BitmapData pixels (addedLayer, juce::Image::BitmapData::readWrite);
    const auto colourAtAlpha = premultipliedPixelsOf (Palette::accentAmber);

    // A band between the input's surface and the higher surface that input plus added energy
    // reaches, brightest in its middle.
    std::array<float, layerWidth> levelInput, levelCombined;
    for (int x = 0; x < layerWidth; ++x)
    {
        const auto xn = static_cast<float> (x) / (layerWidth - 1);
        const auto inputValue = bandAt (inputBands, xn);
        levelInput[static_cast<size_t> (x)] = bandLevel (inputValue);
        levelCombined[static_cast<size_t> (x)] = bandLevel (addedWeight * bandAt (addedBands, xn) + inputValue);
    }

    for (int y = 0; y < layerHeight; ++y)
    {
        const auto yn = static_cast<float> (y) / (layerHeight - 1);
        for (int x = 0; x < layerWidth; ++x)
        {
            const auto lvIn = levelInput[static_cast<size_t> (x)], lvC = levelCombined[static_cast<size_t> (x)];
            const auto topInput = 1.0f - lvIn, topCombined = 1.0f - lvC;

            auto value = 0.0f;
            if (topCombined <= yn && yn <= topInput && lvC > lvIn + 0.004f)
            {
                const auto across = std::sin (juce::MathConstants<float>::pi * (yn - topCombined) /
                                              juce::jmax (topInput - topCombined, 0.01f));
                value = (0.28f * across + 0.72f) * (0.16f * (lvC - lvIn) + 0.055f);
            }

            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const auto alpha =
                trailedAlpha (value, grain (x, y, -97, -73), pixel->getAlpha(), addedTrail, addedAlphaLimit);
            const auto newPixel = colourAtAlpha[alpha];
            changed = changed || newPixel.getNativeARGB() != pixel->getNativeARGB();
            pixel->set (newPixel);
        }
    }
    return changed;
}

juce::Rectangle<float> MassDisplay::plotAreaFor (float width, float height) noexcept
{
    const auto innerWidth = juce::jmax (width - 14.0f, 0.0f);
    const auto innerHeight = juce::jmax (height - 14.0f, 0.0f);
    const auto plotWidth = juce::jmax (innerWidth - 94.0f, 0.0f);
    const auto unshiftedHeight = juce::jmax (innerHeight - 64.0f, 0.0f);
    const auto shift = juce::jmin (unshiftedHeight, 7.0f); // room under the legend when there is any
    return { 54.0f, 39.0f + shift, plotWidth, unshiftedHeight - shift };
}

float MassDisplay::frequencyToX (const juce::Rectangle<float>& plot, float frequencyHz) noexcept
{
    // One decade, 20 Hz .. 200 Hz, across the plot.
    return plot.getX() + plot.getWidth() * std::log10 (frequencyHz / lowestHz);
}

juce::Point<float> MassDisplay::deviceOriginFor (float pixelScale) const
{
    // Without a window the parent is taken to be painted from a whole device pixel, as when an
    // editor is painted into an image.
    juce::Point<float> parentOrigin;
    if (auto* peer = getPeer(); peer != nullptr && getParentComponent() != nullptr)
        parentOrigin = peer->getComponent().getLocalPoint (getParentComponent(), juce::Point<float>()) * pixelScale;
    return parentOrigin + getPosition().toFloat() * pixelScale;
}

void MassDisplay::paint (juce::Graphics& g)
{
    if (!keepsPaintedImages || !drawKeptPicture (g))
        paintContent (g, deviceOriginFor (g.getInternalContext().getPhysicalPixelScaleFactor()));
}

void MassDisplay::setComposesPlot (bool shouldCompose)
{
    composesPlot = shouldCompose;
    keptPicture = {};
    composedPlot = {};
    repaint();
}

juce::RectangleList<int> MassDisplay::seeThroughParts() const
{
    // The frame's corner radius is 9; along its straight edges its fill does not quite cover the
    // outermost pixels either. Both get a pixel to spare.
    constexpr int cornerSize = 10, edgeWidth = 2;
    const auto w = getWidth(), h = getHeight();
    juce::RectangleList<int> seeThrough;
    seeThrough.add ({ 0, 0, cornerSize, cornerSize });
    seeThrough.add ({ w - cornerSize, 0, cornerSize, cornerSize });
    seeThrough.add ({ 0, h - cornerSize, cornerSize, cornerSize });
    seeThrough.add ({ w - cornerSize, h - cornerSize, cornerSize, cornerSize });
    seeThrough.add ({ 0, 0, w, edgeWidth });
    seeThrough.add ({ 0, h - edgeWidth, w, edgeWidth });
    seeThrough.add ({ 0, 0, edgeWidth, h });
    seeThrough.add ({ w - edgeWidth, 0, edgeWidth, h });
    return seeThrough;
}

juce::RectangleList<int> MassDisplay::getCoveredParts() const
{
    juce::RectangleList<int> covered (getLocalBounds());
    covered.subtract (seeThroughParts());
    return covered;
}

bool MassDisplay::drawKeptPicture (juce::Graphics& g)
{
    // The picture holds the pixels of the parent's painting, with the parent's origin at its
    // top-left: it stands in only where each of its pixels lands on exactly one of the context's.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = getBounds();
    auto isWhole = [] (float value) { return std::abs (value - std::round (value)) < 1.0e-3f; };
    const auto right = static_cast<float> (bounds.getRight()) * pixelScale;
    const auto bottom = static_cast<float> (bounds.getBottom()) * pixelScale;
    if (pixelScale <= 0.0f || !isWhole (right) || !isWhole (bottom) ||
        !isWhole (static_cast<float> (bounds.getX()) * pixelScale) ||
        !isWhole (static_cast<float> (bounds.getY()) * pixelScale) || getWidth() <= 20 || getHeight() <= 20)
        return false;
    if (auto* peer = getPeer(); peer != nullptr && getParentComponent() != nullptr)
    {
        const auto parentOrigin =
            peer->getComponent().getLocalPoint (getParentComponent(), juce::Point<float>()) * pixelScale;
        if (!isWhole (parentOrigin.x) || !isWhole (parentOrigin.y))
            return false;
    }

    const bool pictureFits = keptPicture.image.isValid() && keptPicture.contentVersion == contentVersion &&
                             keptPicture.bounds == bounds && keptPicture.pixelScale == pixelScale;
    if (!pictureFits)
    {
        // While the content changes at every paint a picture would never be drawn again: keep one
        // only when the same content is painted a second time.
        const bool paintedBefore =
            lastPaintedVersion == contentVersion && lastPaintedBounds == bounds && lastPaintedScale == pixelScale;
        lastPaintedVersion = contentVersion;
        lastPaintedBounds = bounds;
        lastPaintedScale = pixelScale;
        if (!paintedBefore)
            return false;

        // Painted as the parent paints its child: scaled, clipped to the bounds, moved to them.
        keptPicture.image = {};
        keptPicture.image = juce::Image (juce::Image::ARGB, juce::roundToInt (right), juce::roundToInt (bottom), true,
                                         juce::SoftwareImageType());
        {
            juce::Graphics pictureGraphics (keptPicture.image);
            pictureGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
            pictureGraphics.reduceClipRegion (bounds);
            pictureGraphics.setOrigin (bounds.getPosition());
            paintContent (pictureGraphics, bounds.getPosition().toFloat() * pixelScale);
        }
        // Painted with alpha, as on the parent's pixels; where it is drawn every pixel is opaque, and
        // without the alpha channel drawing it is a plain copy.
        keptPicture.image = keptPicture.image.convertedToFormat (juce::Image::RGB);
        keptPicture.contentVersion = contentVersion;
        keptPicture.bounds = bounds;
        keptPicture.pixelScale = pixelScale;
    }

    // Away from its corners and outermost pixels the frame covers every pixel, so the picture does
    // not depend on what lies behind; those are painted afresh (solid fills only, cheap).
    const auto seeThrough = seeThroughParts();
    {
        juce::Graphics::ScopedSaveState state (g);
        for (const auto& part : seeThrough)
            g.excludeClipRegion (part);
        g.setOpacity (1.0f);
        g.drawImageTransformed (keptPicture.image, juce::AffineTransform::scale (1.0f / pixelScale)
                                                       .translated (static_cast<float> (-bounds.getX()),
                                                                    static_cast<float> (-bounds.getY())));
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        if (g.reduceClipRegion (seeThrough))
            paintContent (g, deviceOriginFor (pixelScale));
    }
    return true;
}

void MassDisplay::paintContent (juce::Graphics& g, juce::Point<float> deviceOrigin)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    lastPixelScale = pixelScale;
    if (composesPlot && prepareComposedPlot (g, deviceOrigin))
    {
        {
            // At a whole pixel scale the plot's pixels are whole pixels too, and the composed plot
            // replaces every one of them: the frame's fills need not reach in.
            juce::Graphics::ScopedSaveState state (g);
            if (pixelScale == std::round (pixelScale) && composedPlot.originFraction.isOrigin())
            {
                const auto plot = plotAreaFor (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
                g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom (
                    static_cast<int> (std::ceil (plot.getX())), static_cast<int> (std::ceil (plot.getY())),
                    static_cast<int> (std::floor (plot.getRight())), static_cast<int> (std::floor (plot.getBottom()))));
            }
            paintFrameAndGrid (g);
        }
        drawComposedPlot (g);
    }
    else
    {
        paintFrameAndGrid (g);
        drawTextureAndLayers (g);
    }
    paintCurvesAndLabels (g);
}

void MassDisplay::paintFrameAndGrid (juce::Graphics& g) const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // Frame and inner panel
    const juce::Rectangle<float> inner (7.0f, 7.0f, juce::jmax (w - 14.0f, 0.0f), juce::jmax (h - 14.0f, 0.0f));
    // A few pixels in from the panel's rounded edge, its light line and its outline, the panel
    // covers every pixel in its own colour: a repaint of the plot needs no rounded shapes.
    if (inner.reduced (7.0f).contains (g.getClipBounds().toFloat()))
    {
        g.setColour (panelFill);
        g.fillRect (g.getClipBounds());
    }
    else
    {
        g.setColour (frameFill);
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 9.0f);
        g.setColour (frameEdge);
        g.drawRoundedRectangle (0.0f, 0.0f, w, h, 9.0f, 1.2f);

        g.setColour (panelFill);
        g.fillRoundedRectangle (inner, 5.5f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawLine (12.0f, 8.0f, inner.getWidth() + 2.0f, 8.0f, 1.0f);
        g.setColour (panelEdge);
        g.drawRoundedRectangle (inner, 5.5f, 1.0f);
    }

    // Plot area and grid
    const auto plot = plotAreaFor (w, h);
    const auto left = plot.getX(), top = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    const auto bottom = plot.getBottom();

    g.setColour (juce::Colours::white.withAlpha (0.12f));
    if (bottom > top)
        for (const auto frequencyHz : gridFrequenciesHz)
            g.fillRect (juce::Rectangle<float> (
                static_cast<float> (static_cast<int> (frequencyToX (plot, frequencyHz))), top, 1.0f, bottom - top));
    if (pw > 0.0f)
        for (int i = 0; i < horizontalGridLines; ++i)
        {
            const auto y = static_cast<int> (top + ph * static_cast<float> (i) / (horizontalGridLines - 1));
            g.fillRect (juce::Rectangle<float> (left, static_cast<float> (y), pw, 1.0f));
        }
}

void MassDisplay::drawTexture (juce::Graphics& g, float opacity) const
{
    const auto plot = plotAreaFor (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    const auto left = plot.getX(), top = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    g.setOpacity (opacity);
    g.drawImage (
        chassisTexture,
        { left + 0.015f * pw, top + 0.035f * ph, juce::jmax (0.97f * pw, 0.0f), juce::jmax (0.93f * ph, 0.0f) },
        juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);
}

void MassDisplay::drawTextureAndLayers (juce::Graphics& g) const
{
    const auto plot = plotAreaFor (static_cast<float> (getWidth()), static_cast<float> (getHeight()));

    // Chassis texture, stronger the more mass is added
    if (chassisTexture.isValid())
        drawTexture (g, textureOpacity());

    // Mass layers, at full opacity whether or not the texture set one: drawImage takes the alpha of
    // the colour last set, here the grid's.
    g.setOpacity (1.0f);
    if (!plot.isEmpty())
    {
        if (inputLayer.isValid())
            g.drawImage (inputLayer, plot, juce::RectanglePlacement::stretchToFit);
        if (addedLayer.isValid())
            g.drawImage (addedLayer, plot, juce::RectanglePlacement::stretchToFit);
    }
}

bool MassDisplay::prepareComposedPlot (juce::Graphics& g, juce::Point<float> deviceOrigin)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto plot = plotAreaFor (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    if (pixelScale <= 0.0f || plot.isEmpty())
        return false;

    // Device pixels counted from the whole pixel at or before the display's origin.
    const auto fraction = [] (float v)
    {
        const auto f = v - std::floor (v);
        return f > 0.999f ? 0.0f : f;
    };
    const juce::Point<float> originFraction (fraction (deviceOrigin.x), fraction (deviceOrigin.y));
    const auto plotInPixels = (plot * pixelScale) + originFraction;
    constexpr float slack = 1.0e-3f; // float noise must not add a row of pixels
    const auto area =
        juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (std::floor (plotInPixels.getX() + slack)),
                                                  static_cast<int> (std::floor (plotInPixels.getY() + slack)),
                                                  static_cast<int> (std::ceil (plotInPixels.getRight() - slack)),
                                                  static_cast<int> (std::ceil (plotInPixels.getBottom() - slack)));
    if (area.isEmpty())
        return false;

    auto& composed = composedPlot;
    if (composed.area != area || composed.originFraction != originFraction || composed.pixelScale != pixelScale ||
        composed.width != getWidth() || composed.height != getHeight() || composed.textureVersion != textureVersion)
    {
        // What depends only on the size: the frame and grid under the plot, and the texture at full
        // opacity, both scaled by the framework once into device pixels of the plot's area.
        const auto toArea = juce::AffineTransform::scale (pixelScale)
                                .translated (originFraction.x - static_cast<float> (area.getX()),
                                             originFraction.y - static_cast<float> (area.getY()));
        juce::Image background (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics backgroundGraphics (background);
            backgroundGraphics.addTransform (toArea);
            paintFrameAndGrid (backgroundGraphics);
        }
        juce::Image texture (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
        if (chassisTexture.isValid())
        {
            juce::Graphics textureGraphics (texture);
            textureGraphics.addTransform (toArea);
            drawTexture (textureGraphics, 1.0f);
        }
        composed.compositor.prepare ({ plotInPixels, area, layerWidth, layerHeight }, background, texture);
        composed.area = area;
        composed.originFraction = originFraction;
        composed.pixelScale = pixelScale;
        composed.width = getWidth();
        composed.height = getHeight();
        composed.textureVersion = textureVersion;
        composed.contentVersion = 0;
    }
    if (!composed.compositor.isPrepared())
        return false;

    if (composed.contentVersion != contentVersion)
    {
        // The alpha byte the framework's drawing colour would carry at this opacity.
        const auto textureAlpha =
            chassisTexture.isValid() ? juce::Colours::white.withAlpha (textureOpacity()).getAlpha() : juce::uint8{ 0 };
        composed.compositor.compose (inputLayer, Palette::accentCyan, addedLayer, Palette::accentAmber, textureAlpha,
                                     composed.image);
        composed.contentVersion = contentVersion;
    }
    return true;
}

void MassDisplay::drawComposedPlot (juce::Graphics& g) const
{
    const auto& composed = composedPlot;
    const auto& area = composed.area;
    const auto& originFraction = composed.originFraction;
    const auto pixelScale = composed.pixelScale;

    // Every pixel of the composition is opaque and lands on one device pixel: a plain copy. The
    // small nudge keeps float noise from turning the whole-pixel move into a resampling one.
    constexpr float nudge = 1.0f / 64.0f;
    g.setOpacity (1.0f);
    g.drawImageTransformed (
        composed.image, juce::AffineTransform::translation (static_cast<float> (area.getX()) - originFraction.x + nudge,
                                                            static_cast<float> (area.getY()) - originFraction.y + nudge)
                            .scaled (1.0f / pixelScale));
}

namespace
{
const juce::PathStrokeType inputGlowStroke (8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
const juce::PathStrokeType inputLineStroke (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
const juce::PathStrokeType addedGlowStroke (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
const juce::PathStrokeType addedLineStroke (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
} // namespace

void MassDisplay::buildCurves (float pixelScale)
{
    const CurvesBuiltFor wanted{ contentVersion, getWidth(), getHeight(), pixelScale };
    if (curvesBuiltFor == wanted)
        return;
    curvesBuiltFor = wanted;

    const auto plot = plotAreaFor (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    const auto left = plot.getX(), pw = plot.getWidth(), ph = plot.getHeight();
    const auto bottom = plot.getBottom(), right = plot.getRight();

    // Curves: the input with its filled area, and the added mass where it lifts the input.
    curveArea.clear();
    inputCurve.clear();
    addedCurve.clear();
    curveArea.startNewSubPath (left, bottom);
    bool inAddedRun = false;
    for (int i = 0; i < curvePoints; ++i)
    {
        const auto u = static_cast<float> (i) / (curvePoints - 1);
        const auto x = left + pw * u;
        const auto inputValue = bandAt (inputBands, u);
        const auto addedValue = bandAt (addedBands, u);
        const auto levelInput = bandLevel (inputValue);
        const auto levelCombined = bandLevel (addedWeight * addedValue + inputValue);
        const auto yInput = bottom - ph * juce::jlimit (0.0f, levelCeiling, levelInput);
        const auto yCombined = bottom - ph * juce::jlimit (0.0f, levelCeiling, levelCombined);

        curveArea.lineTo (x, yInput);
        if (i == 0)
            inputCurve.startNewSubPath (x, yInput);
        else
            inputCurve.lineTo (x, yInput);

        if (levelCombined > levelInput + 0.003f)
        {
            if (inAddedRun)
                addedCurve.lineTo (x, yCombined);
            else
                addedCurve.startNewSubPath (x, yCombined);
            inAddedRun = true;
        }
        else
        {
            inAddedRun = false;
        }
    }
    curveArea.lineTo (right, bottom);
    curveArea.closeSubPath();

    // As the framework strokes a path for a context at this pixel scale.
    inputGlowStroke.createStrokedPath (inputGlowOutline, inputCurve, {}, pixelScale);
    inputLineStroke.createStrokedPath (inputLineOutline, inputCurve, {}, pixelScale);
    addedGlowStroke.createStrokedPath (addedGlowOutline, addedCurve, {}, pixelScale);
    addedLineStroke.createStrokedPath (addedLineOutline, addedCurve, {}, pixelScale);
}

juce::Rectangle<int> MassDisplay::strokedCurvesBounds() const
{
    // The glows are the widest strokes of each curve.
    juce::Rectangle<float> bounds;
    if (!inputCurve.isEmpty())
        bounds = bounds.getUnion (inputGlowOutline.getBounds());
    if (!addedCurve.isEmpty())
        bounds = bounds.getUnion (addedGlowOutline.getBounds());
    // A pixel of antialiasing around it.
    return bounds.getSmallestIntegerContainer().expanded (1);
}

juce::Rectangle<int> MassDisplay::getChangingArea() const
{
    auto& self = const_cast<MassDisplay&> (*this);
    self.buildCurves (lastPixelScale);
    const auto plot = plotAreaFor (static_cast<float> (getWidth()), static_cast<float> (getHeight()))
                          .getSmallestIntegerContainer()
                          .expanded (1);
    return plot.getUnion (self.strokedCurvesBounds()).getUnion (lastCurvesBounds).getIntersection (getLocalBounds());
}

void MassDisplay::paintCurvesAndLabels (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto sc = w / designWidth;
    const auto r = [] (float v) { return juce::roundToInt (v); };
    const auto plot = plotAreaFor (w, h);
    const auto left = plot.getX(), ph = plot.getHeight();
    const auto bottom = plot.getBottom(), right = plot.getRight();

    buildCurves (g.getInternalContext().getPhysicalPixelScaleFactor());
    lastCurvesBounds = strokedCurvesBounds();

    // A text away from the area being painted would draw nothing: it is not laid out at all.
    const auto paintedArea = g.getClipBounds();
    const auto drawText =
        [&g, paintedArea] (const juce::String& text, juce::Rectangle<int> box, juce::Justification justification)
    {
        // A margin for glyphs whose ink leaves their box by a pixel.
        constexpr int inkMargin = 4;
        if (box.expanded (inkMargin).intersects (paintedArea))
            g.drawText (text, box, justification, true);
    };

    // As the framework strokes a path, from the outlines kept for this content.
    const auto stroke = [&g] (const juce::Path& path, const juce::Path& outline, juce::Colour colour)
    {
        if (path.isEmpty())
            return;
        g.setColour (colour);
        g.fillPath (outline);
    };
    g.setColour (Palette::accentCyan.withAlpha (static_cast<juce::uint8> (14)));
    g.fillPath (curveArea);
    stroke (inputCurve, inputGlowOutline, Palette::accentCyan.withAlpha (static_cast<juce::uint8> (76)));
    stroke (inputCurve, inputLineOutline, Palette::accentCyan);
    stroke (addedCurve, addedGlowOutline, Palette::accentAmber.withAlpha (static_cast<juce::uint8> (36)));
    stroke (addedCurve, addedLineOutline, Palette::accentAmber.withAlpha (static_cast<juce::uint8> (194)));

    // Title
    g.setColour (Palette::labelTan);
    g.setFont (juce::Font (13.0f * sc, juce::Font::bold));
    drawText ("MASS", juce::Rectangle<int> (r (14.0f * sc), r (12.0f * sc), r (60.0f * sc), r (16.0f * sc)),
              juce::Justification::left);

    // Legend
    const auto legendX = w - 92.0f * sc;
    const auto legendTextX = static_cast<int> (legendX + 15.0f * sc);
    g.setFont (juce::Font (9.0f * sc, juce::Font::bold));
    g.setColour (Palette::accentCyan.withAlpha (0.88f));
    g.fillRect (juce::Rectangle<float> (legendX, 15.8f * sc, 10.0f * sc, 1.5f * sc));
    drawText ("INPUT",
              juce::Rectangle<int> (legendTextX, static_cast<int> (10.0f * sc), r (52.0f * sc), r (12.0f * sc)),
              juce::Justification::left);
    g.setColour (Palette::accentAmber.withAlpha (static_cast<juce::uint8> (235)));
    g.fillRect (juce::Rectangle<float> (legendX, 27.8f * sc, 10.0f * sc, 1.5f * sc));
    drawText ("ADDED",
              juce::Rectangle<int> (legendTextX, static_cast<int> (22.0f * sc), r (64.0f * sc), r (12.0f * sc)),
              juce::Justification::left);

    // Axis labels, in the colour last set (the "ADDED" amber)
    g.setFont (juce::Font (11.0f * sc, juce::Font::plain));
    for (int i = 0; i < horizontalGridLines; ++i)
    {
        const auto y = static_cast<int> (bottom - ph * static_cast<float> (i) / (horizontalGridLines - 1) - 7.0f * sc);
        drawText (juce::String (25 * i), juce::Rectangle<int> (8, y, r (35.0f * sc), r (14.0f * sc)),
                  juce::Justification::right);
    }
    const auto labelTop = static_cast<int> (h) - r (27.0f * sc);
    const auto labelHeight = r (16.0f * sc);
    const auto x50 = static_cast<int> (frequencyToX (plot, 50.0f));
    const auto x100 = static_cast<int> (frequencyToX (plot, 100.0f));
    drawText ("20 Hz", juce::Rectangle<int> (static_cast<int> (left), labelTop, r (60.0f * sc), labelHeight),
              juce::Justification::left);
    drawText ("50", juce::Rectangle<int> (x50 - r (15.0f * sc), labelTop, r (30.0f * sc), labelHeight),
              juce::Justification::centred);
    drawText ("100", juce::Rectangle<int> (x100 - r (18.0f * sc), labelTop, r (36.0f * sc), labelHeight),
              juce::Justification::centred);
    drawText ("200 Hz",
              juce::Rectangle<int> (static_cast<int> (right) - r (58.0f * sc), labelTop, r (58.0f * sc), labelHeight),
              juce::Justification::right);
}
