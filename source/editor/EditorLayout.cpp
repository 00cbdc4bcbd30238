#include "EditorLayout.h"

#include "EditorDesign.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Three roundings are used on purpose, each where the design fixes it:
    scaled lengths round to nearest with ties to even (roundToInt), fractions of the window size
    truncate, and the preset display's edges round ties away from zero (roundf). */
struct Scaler
{
    float s;

    int len (float designUnits) const { return juce::roundToInt (designUnits * s); }
};

int truncated (float value)
{
    return static_cast<int> (value);
}
int roundedAway (float value)
{
    return static_cast<int> (std::roundf (value));
}
} // namespace

EditorLayout EditorLayout::compute (int width, int height)
{
    const auto widthF = static_cast<float> (width);
    const auto heightF = static_cast<float> (height);
    const Scaler r{ widthF / static_cast<float> (EditorDesign::designWidth) };

    EditorLayout layout;
    layout.scale = r.s;

    // Display band: meters at both sides, the mass display between them.
    const int bandTop = truncated (0.2f * heightF);
    const int bandHeight = truncated (0.42f * heightF);
    const int meterWidth = r.len (106.0f);
    const int sideMargin = r.len (28.0f);
    layout.inputMeter = { sideMargin, bandTop, meterWidth, bandHeight };
    layout.outputMeter = { width - meterWidth - sideMargin, bandTop, meterWidth, bandHeight };
    const int massLeft = sideMargin + meterWidth + r.len (26.0f);
    layout.massDisplay = { massLeft, bandTop, width - 2 * massLeft, bandHeight };
    layout.listenToAdded = { layout.massDisplay.getRight() - r.len (170.0f), bandTop + r.len (17.0f), r.len (68.0f),
                             r.len (20.0f) };
    layout.trackingSelector = { layout.listenToAdded.getX() - r.len (10.0f) - r.len (150.0f),
                                layout.listenToAdded.getY(), r.len (150.0f), layout.listenToAdded.getHeight() };
    layout.subNoteReadout = { massLeft + r.len (74.0f), bandTop + r.len (12.0f), r.len (200.0f), r.len (16.0f) };

    // Control band: large knobs spread from k0 up to the right-hand column at c0.
    const int controlTop = truncated (0.65f * heightF);
    const int rightColumn = truncated (0.72f * widthF);
    const int largeKnobSize = r.len (182.0f);
    const int firstKnobX = r.len (28.0f) + r.len (20.0f);
    const int span = std::max (0, rightColumn - r.len (25.0f) - firstKnobX - largeKnobSize);
    const int gapsBetweenLargeKnobs = numLargeKnobs - 1;

    for (int i = 0; i < numLargeKnobs; ++i)
        layout.largeKnobs[(size_t) i] = { firstKnobX + (i * span) / gapsBetweenLargeKnobs, controlTop, largeKnobSize,
                                          largeKnobSize };

    const int toggleWidth = r.len (55.0f);
    const int togglePitch = toggleWidth + r.len (10.0f);
    for (int i = 0; i < numToggles; ++i)
        layout.toggles[(size_t) i] = { rightColumn + i * togglePitch, controlTop + r.len (6.0f), toggleWidth,
                                       r.len (126.0f) };

    const int smallKnobTop = controlTop + r.len (150.0f);
    layout.mixKnob = { rightColumn, smallKnobTop, r.len (80.0f), r.len (58.0f) };
    layout.outputKnob = { rightColumn + r.len (96.0f), smallKnobTop, r.len (80.0f), r.len (58.0f) };

    // Preset bar: the buttons frame the label display (x from 0.39 W, 0.3 W wide, 39 s high at 26 s).
    const int displayLeft = roundedAway (0.39f * widthF);
    const int displayWidth = roundedAway (0.3f * widthF);
    const int buttonSize = r.len (36.0f);
    const int buttonGap = r.len (18.0f);
    const int buttonTop = r.len (26.0f) + (r.len (39.0f) - buttonSize) / 2;
    layout.prevPresetButton = { displayLeft - buttonGap - buttonSize, buttonTop, buttonSize, buttonSize };
    layout.nextPresetButton = { displayLeft + displayWidth + buttonGap, buttonTop, buttonSize, buttonSize };
    const int actionsLeft = layout.nextPresetButton.getRight() + buttonGap;
    layout.saveButton = { actionsLeft, buttonTop, r.len (56.0f), buttonSize };
    layout.initButton = { actionsLeft + r.len (64.0f), buttonTop, r.len (56.0f), buttonSize };
    layout.presetMenuButton = { actionsLeft + r.len (128.0f), buttonTop, r.len (48.0f), buttonSize };
    // The label's box rounds its edges to nearest, ties to even, unlike the display's own edges.
    layout.presetLabel = { juce::roundToInt (0.39f * widthF), r.len (26.0f), juce::roundToInt (0.3f * widthF),
                           r.len (39.0f) };

    layout.headerStrip = { 0, 0, width, truncated (0.17f * heightF) };
    return layout;
}

juce::Rectangle<int> EditorLayout::largeKnobReadoutBounds (juce::Rectangle<int> knob, float scale)
{
    const Scaler r{ scale };
    return { knob.getX(), knob.getBottom() + r.len (10.0f), knob.getWidth(), r.len (16.0f) };
}

juce::Rectangle<int> EditorLayout::smallKnobReadoutBounds (juce::Rectangle<int> knob, float scale)
{
    const Scaler r{ scale };
    return { knob.getX(), knob.getY() - r.len (17.0f), knob.getWidth(), r.len (14.0f) };
}
