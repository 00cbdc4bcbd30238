#pragma once

#include "PairedRealFft.h"
#include "PlotCompositor.h"
#include "model/EditorModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The "MASS" display: from 20 Hz to 200 Hz, how much bass the source has (input) and how much the
    effect adds on top of it (output minus input).

    The editor's timer calls update() about 30 times a second: it pulls the model's analysis
    samples, keeps the last 16384 of each signal, and every sampleRate/30 samples turns them into 64
    smoothed log-spaced band amplitudes, an auto-ranging scale, a mass amount and two small glowing
    layer images. paint() draws all of it. Holds about 360 KB of buffers, so the editor keeps it on
    the heap. Message thread only. */
class MassDisplay : public juce::Component
{
public:
    static constexpr int fftOrder = 14;
    static constexpr int fftSize = 1 << fftOrder; // 16384 points, also the history length
    static constexpr int maxPullSamples = 4096;
    static constexpr int numBands = 64;
    static constexpr int layerWidth = 176;
    static constexpr int layerHeight = 72;

    using Bands = std::array<float, numBands>;

    explicit MassDisplay (EditorModel& modelToAnalyse);
    ~MassDisplay() override;

    /** Pulls what the model's ring has received and analyses it; allocates nothing after the first
        analysis has created the two layer images. Returns true when something that paint() draws
        has changed (bands, scale, amount or a layer pixel), so the display needs painting again. */
    bool update();

    /** Draws the picture kept from an earlier paint while nothing it shows has changed, else paints
        afresh (and keeps the picture once a second paint asks for the same content). */
    void paint (juce::Graphics&) override;

    /** Whether a painted picture is kept between paints (the default) or every paint is made
        afresh, which gives the same pixels; the comparison of the two proves it. */
    void setKeepsPaintedImages (bool shouldKeep);

    /** Whether the plot's texture and glowing layers are composed by the display's own code in
        device pixels (the default, where the painting lands on whole device pixels) or drawn
        through the framework's image scaling as they first were: the reference that the composed
        plot is compared with. Only pixels inside the plot differ between the two. */
    void setComposesPlot (bool shouldCompose);

    /** The part of the display that a change of content repaints: the plot and as far around it
        as the curves' strokes reach, now or at the last paint. */
    juce::Rectangle<int> getChangingArea() const;

    /** The parts of the display that its painting covers completely with opaque pixels, whatever
        lies behind: all but its rounded corners and outermost pixels. A parent need not paint there. */
    juce::RectangleList<int> getCoveredParts() const;

    /** Bands linearly interpolated at u in 0..1 (0 = 20 Hz, 1 = 200 Hz). */
    static float bandAt (const Bands& bands, float u) noexcept;

    /** Display level 0..0.92 of a band amplitude under the current auto-ranging scale. */
    float bandLevel (float bandValue) const noexcept;

    /** Samples between analyses at a sample rate: about a 30th of a second, at least 256. */
    static int analysisHopSamples (double sampleRate) noexcept;

    /** The plot rectangle for a display of the given size; frequencies map onto it logarithmically. */
    static juce::Rectangle<float> plotAreaFor (float width, float height) noexcept;
    static float frequencyToX (const juce::Rectangle<float>& plot, float frequencyHz) noexcept;

    const Bands& getInputBands() const noexcept { return inputBands; }
    const Bands& getAddedBands() const noexcept { return addedBands; }
    float getDisplayScale() const noexcept { return displayScale; }
    float getMassAmount() const noexcept { return massAmount; }
    /** The artwork drawn faintly behind the plot: the embedded chassis texture unless another is
        given (an invalid image stands for one that failed to decode). */
    void setChassisTexture (const juce::Image& texture);

    const juce::Image& getInputLayer() const noexcept { return inputLayer; }
    const juce::Image& getAddedLayer() const noexcept { return addedLayer; }

private:
    using History = std::array<float, fftSize>;

    /** Transforms both histories at once and moves each band towards its magnitude. */
    void analyseHistories() noexcept;
    /** What analysing a history of zeros does to the bands, without the transform. */
    static void decayTowardsSilence (Bands& bands) noexcept;
    /** Each render returns true when it changed a pixel of its layer or created the layer. */
    bool renderInputLayer (juce::Image& layer, const Bands& bands, juce::Colour colour, float gain);
    bool renderAddedLayer();

    /** The layer image, created transparent at its first render; true when it was created now. */
    static bool createLayerIfNeeded (juce::Image& layer);

    /** Everything the display shows, painted straight into the context, whose device pixels put
        the display's top-left corner at deviceOrigin. */
    void paintContent (juce::Graphics&, juce::Point<float> deviceOrigin);
    /** The frame, the inner panel and the grid: what lies under the plot's images. */
    void paintFrameAndGrid (juce::Graphics&) const;
    /** The chassis texture at the opacity of the current mass, through the framework's scaling. */
    void drawTexture (juce::Graphics&, float opacity) const;
    /** The texture and the two layers as the framework draws them: the reference. */
    void drawTextureAndLayers (juce::Graphics&) const;
    /** Composes the texture and the two layers in device pixels of this context, if not done for
        this content already; false when the plot cannot be composed for it. */
    bool prepareComposedPlot (juce::Graphics&, juce::Point<float> deviceOrigin);
    /** Draws the composed plot unscaled, one of its pixels on each device pixel. */
    void drawComposedPlot (juce::Graphics&) const;
    void paintCurvesAndLabels (juce::Graphics&);
    /** Builds the three curve paths and their stroke outlines for the current size and content at
        a pixel scale, unless they were built for these already. */
    void buildCurves (float pixelScale);
    /** What the curves' strokes cover, built with buildCurves() first. */
    juce::Rectangle<int> strokedCurvesBounds() const;
    static float textureOpacityFor (float amount) noexcept { return 0.015f + 0.145f * amount; }
    float textureOpacity() const noexcept { return textureOpacityFor (massAmount); }
    /** The alpha byte that drawing the texture at the amount's opacity takes. */
    static juce::uint8 textureAlphaFor (float amount) noexcept
    {
        return juce::Colours::white.withAlpha (textureOpacityFor (amount)).getAlpha();
    }
    /** Where the display's top-left corner lands in the device pixels of a context painting it. */
    juce::Point<float> deviceOriginFor (float pixelScale) const;
    /** Draws the kept picture, first painting it if the content was already painted once; false
        (nothing drawn) when it cannot stand in for painting. */
    bool drawKeptPicture (juce::Graphics&);
    /** The corners and edges where the rounded frame lets what lies behind show through; the picture
        is not drawn there. */
    juce::RectangleList<int> seeThroughParts() const;

    EditorModel& model;
    PairedRealFft spectrum{ fftOrder };
    History inputHistory{};
    History addedHistory{};
    History hannWindow{};
    std::array<float, maxPullSamples> pulledInput{};
    std::array<float, maxPullSamples> pulledOutput{};
    Bands inputBands{};
    Bands addedBands{};
    juce::Image inputLayer;
    juce::Image addedLayer;
    juce::Image chassisTexture;

    /** The display as last painted, in the pixels of its parent's painting: what the analysis or
        the texture last changed (contentVersion) and where and how large it was painted. */
    struct KeptPicture
    {
        juce::Image image;
        juce::uint64 contentVersion = 0;
        juce::Rectangle<int> bounds;
        float pixelScale = 0.0f;
    };
    KeptPicture keptPicture;

    /** The composed plot and what it was prepared for. */
    struct ComposedPlot
    {
        PlotCompositor compositor;
        juce::Image image;
        juce::Rectangle<int> area; // device pixels, relative to the whole pixel at or before the display's origin
        juce::Point<float> originFraction;
        float pixelScale = 0.0f;
        int width = 0, height = 0;
        juce::uint64 textureVersion = 0;
        juce::uint64 contentVersion = 0;
    };
    ComposedPlot composedPlot;
    bool composesPlot = true;
    juce::uint64 textureVersion = 1;

    // The curves and their stroke outlines, rebuilt in place when the content, the size or the
    // pixel scale changes, so that their storage is reused; a tick's changing area and its paint
    // share them.
    juce::Path curveArea, inputCurve, addedCurve;
    juce::Path inputGlowOutline, inputLineOutline, addedGlowOutline, addedLineOutline;
    struct CurvesBuiltFor
    {
        juce::uint64 contentVersion = 0;
        int width = 0, height = 0;
        float pixelScale = 0.0f;
        bool operator== (const CurvesBuiltFor& other) const noexcept
        {
            return contentVersion == other.contentVersion && width == other.width && height == other.height &&
                   pixelScale == other.pixelScale;
        }
    };
    CurvesBuiltFor curvesBuiltFor;
    juce::Rectangle<int> lastCurvesBounds;
    float lastPixelScale = 1.0f;
    juce::uint64 contentVersion = 1;
    juce::uint64 lastPaintedVersion = 0;
    juce::Rectangle<int> lastPaintedBounds;
    float lastPaintedScale = 0.0f;
    bool keepsPaintedImages = true;
    int historyWritePos = 0;
    int silentSamples = 0; // how many of the newest samples of both histories are zero, up to fftSize
    // What the layers were last rendered from, and whether that render changed nothing.
    Bands renderedInputBands{}, renderedAddedBands{};
    float renderedScale = -1.0f;
    bool layersSettled = false;
    int samplesSinceAnalysis = 0;
    float displayScale = 0.002f;
    float massAmount = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MassDisplay)
};
