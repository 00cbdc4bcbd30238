#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** Composes the mass display's plot in device pixels without the framework's image transforms:
    the plot's background (frame, panel, grid) and the chassis texture are scaled once per size by
    the framework and kept; each composition then blends the texture at the current opacity and
    the two glowing layers, upscaled with the framework's bilinear weights, in 16-bit lanes.

    The arithmetic follows the framework's software renderer step by step (its premultiplied
    blends, its 8-bit interpolation weights), so the result stays within a level or two of what
    drawing the images would give. Allocates only in prepare(). */
class PlotCompositor
{
public:
    /** Where and how large the plot lands in device pixels. */
    struct Placement
    {
        juce::Rectangle<float> plot; // the plot rectangle in device pixels of the picture
        juce::Rectangle<int> area;   // the device pixels the plot touches (its enclosing rectangle)
        int layerWidth = 0, layerHeight = 0;
    };

    /** Takes the background (opaque) and the texture at full opacity (premultiplied, transparent
        where it does not reach), both ARGB images of the area's size, and works out the layers'
        sampling positions. */
    void prepare (const Placement& placement, const juce::Image& background, const juce::Image& texture);

    bool isPrepared() const noexcept { return width > 0 && height > 0; }

    /** Composes into an opaque RGB image of the area's size (created on first use): background, texture
        at textureAlpha (the drawing colour's alpha byte that the framework would apply), then the
        input layer and the added layer, each made of its colour and its alpha channel. */
    void compose (const juce::Image& inputLayer, juce::Colour inputColour, const juce::Image& addedLayer,
                  juce::Colour addedColour, juce::uint8 textureAlpha, juce::Image& target);

private:
    /** For a destination column or row: the two source indices and the weight of the second. */
    struct Tap
    {
        int first = 0, second = 0, weight = 0;
    };
    static std::vector<Tap> tapsFor (int destinationStart, int destinationCount, float plotStart, float plotSize,
                                     int sourceSize);
    static std::vector<std::uint8_t> coverageFor (int destinationStart, int destinationCount, float plotStart,
                                                  float plotEnd);

    /** The layer's alpha interpolated along each source row to every destination column, in
        half-steps of the framework's 16-bit weights (so that it fits signed 16-bit lanes). */
    void spreadRows (const juce::Image& layer, std::vector<std::int16_t>& rows);

    int width = 0, height = 0, stride = 0; // stride: row pitch of the planes, a multiple of 8
    int sourceWidth = 0, sourceHeight = 0;
    std::vector<std::uint8_t> planes; // background R, G, B and texture R, G, B, A; each height x stride
    std::vector<Tap> columnTaps, rowTaps;
    std::vector<std::uint8_t> columnCoverage, rowCoverage;
    std::vector<std::int16_t> inputRows, addedRows; // sourceHeight x stride each
    std::vector<std::uint8_t> sourceAlpha;          // one layer row's alpha
    int fullColumnsStart = 0, fullColumnsEnd = 0;   // columns the plot covers completely
};
