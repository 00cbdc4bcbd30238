#pragma once

#include "EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's background: the panel with its art, dust and screws, the header band with the title
    and the preset display's bezel and screen, the vents and the dividers between the controls. Its
    positions come from the layout alone, never from the children's bounds.

    What it paints depends only on the window's size and pixel scale, so it is kept as an image of
    device pixels and painted afresh only when one of them changes. */
class PanelBackground
{
public:
    /** Draws the background of `owner` (the editor): from the kept image where its pixels line up
        with the context's, painted straight into the context otherwise or when images are not kept. */
    void draw (juce::Graphics&, const juce::Component& owner, const EditorLayout&);

    /** Whether the image is kept between draws (the default) or everything is painted afresh every
        time, which gives the same pixels. */
    void setKeepsImage (bool shouldKeep);

    /** Everything the background shows, painted straight into the context. */
    static void paint (juce::Graphics&, int width, int height, const EditorLayout&);

private:
    /** Draws the kept image, first painting it if it does not fit; false (nothing drawn) when the
        context's pixels do not line up with whole pixels of a kept image. */
    bool drawKept (juce::Graphics&, const juce::Component& owner, const EditorLayout&);

    /** The background as last painted, with the size and pixel scale it was painted for. */
    juce::Image image;
    int keptWidth = 0, keptHeight = 0;
    float keptPixelScale = 0.0f;
    bool keepsImage = true;
};
