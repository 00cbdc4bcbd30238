/*
 * Turns PNG data compiled into the binary into images held in function-local statics, so each
 * function's first caller pays for the decoding.
 */
#include "Artwork.h"

#include <BinaryData.h>

const juce::Image& chassisTextureImage()
{
    static const juce::Image image = juce::ImageFileFormat::loadFrom (
        BinaryData::lowkraftchassistexturev1_png, static_cast<size_t> (BinaryData::lowkraftchassistexturev1_pngSize));
    return image;
}

const juce::Image& knobFaceImage()
{
    static const juce::Image image = juce::ImageFileFormat::loadFrom (
        BinaryData::lowkraftknobfacev2_png, static_cast<size_t> (BinaryData::lowkraftknobfacev2_pngSize));
    // A juce::Image copied from this reference still shares its pixels, so drawing into the copy
    // would change the knob face everywhere.
    return image;
}

const juce::Image& overlayArtImage()
{
    static const juce::Image image =
        juce::ImageFileFormat::loadFrom (BinaryData::lowkraftgnarlybassoverlayv1_png,
                                         static_cast<size_t> (BinaryData::lowkraftgnarlybassoverlayv1_pngSize));
    return image;
}
