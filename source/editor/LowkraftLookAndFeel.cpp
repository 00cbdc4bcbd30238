#include "LowkraftLookAndFeel.h"

#include "displays/Artwork.h"
#include "displays/Palette.h"

#include <cmath>

namespace
{
const juce::Colour black = juce::Colours::black;
const juce::Colour white = juce::Colours::white;

// Used both to measure and to draw the tip; if the two differed, the choice between one line and
// two would no longer suit the text.
constexpr float tooltipFontHeight = 13.5f;

// Screen y grows downwards, hence the minus: angle 0 gives the point straight above the centre and
// pi / 2 the one to its right.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // Angles run clockwise from twelve o'clock, as the slider reports them.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Rectangle<float> circleSquare (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}
} // namespace

LowkraftLookAndFeel::LowkraftLookAndFeel()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1d3135));
    setColour (juce::TextButton::textColourOffId, Palette::textPale);
    setColour (juce::ToggleButton::textColourId, Palette::textPale);
    setColour (juce::Slider::textBoxTextColourId, Palette::textPale);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
}

void LowkraftLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool highlighted, bool down)
{
    // A 1-unit margin keeps the 1.2-thick outline inside the component.
    const auto w = static_cast<float> (juce::jmax (button.getWidth() - 2, 0));
    const auto h = static_cast<float> (juce::jmax (button.getHeight() - 2, 0));
    const juce::Rectangle<float> frame{ 1.0f, 1.0f, w, h };

    g.setColour (juce::Colour (0xff030a0b));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (juce::Colour (0xff3c514d));
    g.drawRoundedRectangle (frame, 4.0f, 1.2f);

    // The face is inset by 3 units on each side within the frame.
    const juce::Rectangle<float> face{ 4.0f, 4.0f, juce::jmax (w - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f) };
    // Pressed is tested first, since a button held down is usually under the pointer as well and
    // would otherwise show the hover colour.
    g.setColour (down          ? juce::Colour (0xff0c1617)
                 : highlighted ? juce::Colour (0xff1f2f2f)
                               : juce::Colour (0xff121f20));
    g.fillRoundedRectangle (face, 2.5f);

    // Top-edge highlight, brighter under the pointer.
    g.setColour (white.withAlpha (highlighted ? 0.12f : 0.06f));
    // Starts and ends 2 units inside the face: on a button 80 wide the face runs from 4 to 76 and
    // the line from 6 to 74.
    g.drawLine (6.0f, 5.0f, face.getWidth() + 2.0f, 5.0f, 1.0f);

    g.setColour (black.withAlpha ((juce::uint8) 191));
    g.drawRoundedRectangle (face, 2.5f, 1.0f);
}

void LowkraftLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const bool isOn = button.getToggleState();
    const auto w = static_cast<float> (juce::jmax (button.getWidth() - 6, 0));
    const auto h = static_cast<float> (juce::jmax (button.getHeight() - 6, 0));
    const float centreX = 3.0f + 0.5f * w;
    const juce::Rectangle<float> body{ 3.0f, 3.0f, w, h };

    // Body: a drop shadow 1.4 below, the dark plate and a double edge.
    g.setColour (black.withAlpha ((juce::uint8) 107));
    g.fillRoundedRectangle (body.translated (0.0f, 1.4f), 7.0f);
    g.setColour (juce::Colour (0xff020809));
    g.fillRoundedRectangle (body, 7.0f);
    g.setColour (juce::Colour (0xff435752));
    g.drawRoundedRectangle (body, 7.0f, 1.1f);
    g.setColour (black.withAlpha ((juce::uint8) 209));
    g.drawRoundedRectangle ({ 5.2f, 5.2f, juce::jmax (w - 4.4f, 0.0f), juce::jmax (h - 4.4f, 0.0f) }, 5.3f, 1.1f);

    // Lamp: 44 % of the body wide, 7 high, 18 from the top.
    const juce::Rectangle<float> lamp{ centreX - 0.22f * w, 18.0f, 0.44f * w, 7.0f };
    if (isOn)
    {
        // The glow reaches 4 units past the lamp at the sides and 3 above and below, and goes down
        // first so that the lamp covers its middle.
        g.setColour (Palette::accentAmber.withAlpha ((juce::uint8) 51));
        g.fillRoundedRectangle ({ lamp.getX() - 4.0f, 15.0f, juce::jmax (0.44f * w + 8.0f, 0.0f), 13.0f }, 3.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffe07b), centreX, lamp.getY(),
                                                 Palette::accentAmber.darker (0.1f), centreX, lamp.getBottom(), false));
    }
    else
    {
        g.setColour (juce::Colour (0xff0f1919));
    }
    // Uses whichever fill the branch above left set, gradient or flat colour, so no other
    // setColour may come between.
    g.fillRoundedRectangle (lamp, 1.4f);
    g.setColour (juce::Colour (0xff6d5226));
    g.drawRoundedRectangle (lamp, 1.4f, 0.8f);

    // Slot from y = 38 down to 8 above the body's bottom; not clamped, so a short switch loses it.
    const float slotHeight = h - 46.0f;
    const juce::Rectangle<float> slot{ centreX - 0.3f * w, 38.0f, 0.6f * w, slotHeight };
    // The surround is 2 units larger than the slot on each side. Its size is clamped because
    // slotHeight turns negative once the button is under 52 units high.
    const juce::Rectangle<float> slotSurround{ slot.getX() - 2.0f, 36.0f, juce::jmax (0.6f * w + 4.0f, 0.0f),
                                               juce::jmax (slotHeight + 4.0f, 0.0f) };
    g.setColour (juce::Colour (0xff000506));
    g.fillRoundedRectangle (slotSurround, 3.5f);
    g.setColour (juce::Colour (0xff263331));
    g.drawRoundedRectangle (slotSurround, 3.5f, 0.9f);

    // Lever: 72 % of the slot, 1.5 from its top edge when on, from its bottom edge when off.
    const float leverHeight = 0.72f * slotHeight;
    // On a switch 120 high, h is 114 and the slot runs from 38 to 106. The lever height is 48.96,
    // so its top is at 39.5 when on and at 58.54 when off. The drawn height loses 3, which leaves
    // 1.5 free at the bottom when off: 58.54 + 45.96 = 104.5.
    const float leverY = isOn ? 39.5f : (slotHeight + 38.0f) - leverHeight + 1.5f;
    const juce::Rectangle<float> lever{ slot.getX() + 2.0f, leverY, juce::jmax (0.6f * w - 4.0f, 0.0f),
                                        juce::jmax (juce::jmax (leverHeight, 0.0f) - 3.0f, 0.0f) };
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff384140), lever.getCentreX(), lever.getY(),
                                             juce::Colour (0xff131b1b), lever.getCentreX(), lever.getBottom(), false));
    g.fillRoundedRectangle (lever, 2.2f);
    g.setColour (juce::Colour (0x9e606c65));
    g.drawRoundedRectangle (lever, 2.2f, 0.8f);
    g.setColour (black.withAlpha ((juce::uint8) 117));
    g.drawLine (lever.getX() + 2.0f, lever.getBottom() - 2.0f, lever.getRight() - 2.0f, lever.getBottom() - 2.0f, 1.0f);

    if (highlighted || down)
    {
        g.setColour (white.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (body, 6.0f);
    }
}

namespace
{
/** A round lamp at the left of an area of a lamp plate, its glow around it while lit, and a caption
    right of it, amber while lit; h is the plate's height, which sizes both. */
void drawLampAndCaption (juce::Graphics& g, juce::Rectangle<float> area, float h, const juce::String& caption,
                         bool isLit)
{
    const float lampSize = 0.42f * h;
    const juce::Rectangle<float> lamp{ area.getX() + 0.35f * h, area.getCentreY() - 0.5f * lampSize, lampSize,
                                       lampSize };
    if (isLit)
    {
        g.setColour (Palette::accentAmber.withAlpha ((juce::uint8) 60));
        g.fillEllipse (lamp.expanded (0.25f * lampSize));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffe07b), lamp.getCentreX(), lamp.getY(),
                                                 Palette::accentAmber.darker (0.1f), lamp.getCentreX(),
                                                 lamp.getBottom(), false));
    }
    else
    {
        g.setColour (juce::Colour (0xff0f1919));
    }
    g.fillEllipse (lamp);
    g.setColour (juce::Colour (0xff6d5226));
    g.drawEllipse (lamp, 0.8f);

    g.setColour (isLit ? Palette::accentAmber : Palette::labelTan.withAlpha ((juce::uint8) 200));
    g.setFont (juce::Font (0.56f * h, juce::Font::bold));
    const auto textLeft = lamp.getRight() + 0.3f * h;
    g.drawText (caption, juce::Rectangle<float> (textLeft, area.getY(), area.getRight() - textLeft, h),
                juce::Justification::centredLeft, false);
}

/** The dark plate of the lamp buttons, with the lever switches' edge (amber when it says so). */
void drawLampPlate (juce::Graphics& g, juce::Rectangle<float> bounds, bool amberEdge)
{
    const float corner = 0.3f * bounds.getHeight();
    g.setColour (juce::Colour (0xff020809));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (amberEdge ? Palette::accentAmber.withAlpha ((juce::uint8) 150) : juce::Colour (0xff435752));
    g.drawRoundedRectangle (bounds, corner, 1.0f);
}

void drawPlateHover (juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted, bool down)
{
    if (highlighted || down)
    {
        g.setColour (white.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (bounds, 0.3f * bounds.getHeight());
    }
}
} // namespace

void LowkraftLookAndFeel::drawLampButton (juce::Graphics& g, juce::Button& button, bool highlighted, bool down)
{
    const bool isOn = button.getToggleState();
    const auto bounds = button.getLocalBounds().toFloat().reduced (1.0f);
    drawLampPlate (g, bounds, isOn);
    drawLampAndCaption (g, bounds, bounds.getHeight(), button.getButtonText(), isOn);
    drawPlateHover (g, bounds, highlighted, down);
}

void LowkraftLookAndFeel::drawLampSelector (juce::Graphics& g, juce::Button& button, const juce::String& leftCaption,
                                            const juce::String& rightCaption, bool rightChosen, bool highlighted,
                                            bool down)
{
    const auto bounds = button.getLocalBounds().toFloat().reduced (1.0f);
    const float h = bounds.getHeight();
    drawLampPlate (g, bounds, false);

    // The two halves, parted by a groove in the plate.
    const auto left = bounds.withWidth (0.5f * bounds.getWidth());
    const auto right = bounds.withLeft (left.getRight());
    g.setColour (juce::Colour (0xff435752));
    g.fillRect (juce::Rectangle<float> (left.getRight() - 0.5f, bounds.getY() + 0.2f * h, 1.0f, 0.6f * h));
    drawLampAndCaption (g, left, h, leftCaption, !rightChosen);
    drawLampAndCaption (g, right, h, rightCaption, rightChosen);
    drawPlateHover (g, bounds, highlighted, down);
}

bool LowkraftLookAndFeel::isScaleTickLit (int tickIndex, float valueAngle, float startAngle, float endAngle)
{
    // The 0.01 rad tolerance keeps a tick lit when rounding leaves the value a hair short of it.
    constexpr float tolerance = 0.01f;
    const float tickAngle =
        (endAngle - startAngle) * static_cast<float> (tickIndex) / static_cast<float> (numScaleTicks - 1) + startAngle;
    return valueAngle + tolerance >= tickAngle;
}

// Works from one centre and one face radius. A knob of 100 by 100 has an inner square of 82, a
// face radius of 31.98, the scale's outer end at 46.98 and the well's edge at 47.98. The rings and
// ticks around the face keep fixed distances from it, whatever the size.
void LowkraftLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // A 9-unit margin on every side leaves room for the well and the scale around the face.
    constexpr float margin = 9.0f;
    // The 18 here and below is twice the margin; change them together, or the centre drifts from
    // the middle of the bounds.
    const float innerWidth = static_cast<float> (juce::jmax (width - 18, 0));
    const float innerHeight = static_cast<float> (juce::jmax (height - 18, 0));
    const juce::Point<float> centre{ static_cast<float> (x) + margin + 0.5f * innerWidth,
                                     static_cast<float> (y) + margin + 0.5f * innerHeight };
    const float faceRadius = 0.39f * juce::jmin (innerWidth, innerHeight);
    // sliderPos is the proportion from 0 to 1: with the editor's angles of 1.2 pi and 2.8 pi, 0.25
    // gives 1.6 pi.
    const float valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // The well and its rim; the scale's outer ends touch the rim at R + 15.
    const float scaleOuterRadius = faceRadius + 15.0f;
    g.setColour (juce::Colour (0xff050d0e));
    g.fillEllipse (circleSquare (centre, faceRadius + 16.0f));
    g.setColour (juce::Colour (0xff314846));
    g.drawEllipse (circleSquare (centre, scaleOuterRadius), 1.0f);

    // Every fourth tick is a long one.
    constexpr int longTickEvery = 4;
    for (int i = 0; i < numScaleTicks; ++i)
    {
        // Must stay the same formula as in isScaleTickLit, or ticks would light at angles other
        // than where they are drawn.
        const float tickAngle =
            (rotaryEndAngle - rotaryStartAngle) * static_cast<float> (i) / static_cast<float> (numScaleTicks - 1) +
            rotaryStartAngle;
        // Long ticks fall on 0, 4 and so on up to 24, so both ends and the middle of the travel
        // get one.
        const float tickLength = (i % longTickEvery == 0) ? 7.0f : 4.0f;
        const bool lit = isScaleTickLit (i, valueAngle, rotaryStartAngle, rotaryEndAngle);

        g.setColour (lit ? Palette::accentCyan.withAlpha ((juce::uint8) 240) : juce::Colour (0x616e7f7a));
        g.drawLine ({ pointOnCircle (centre, scaleOuterRadius - tickLength, tickAngle),
                      pointOnCircle (centre, scaleOuterRadius, tickAngle) },
                    lit ? 2.5f : 0.75f);
    }

    // Face backing and ring, visible wherever the face image is transparent.
    g.setColour (juce::Colour (0xff050c0d));
    g.fillEllipse (circleSquare (centre, faceRadius + 4.0f));
    g.setColour (juce::Colour (0xff68756e));
    g.drawEllipse (circleSquare (centre, faceRadius + 1.5f), 1.2f);

    // The face image is stretched to the square, whatever its aspect; it covers the backing and ring.
    if (const auto& face = knobFaceImage(); face.isValid())
        g.drawImage (face, circleSquare (centre, faceRadius + 2.0f), juce::RectanglePlacement::stretchToFit);

    // Value arc just inside the face's edge.
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, faceRadius - 6.0f, faceRadius - 6.0f, 0.0f, rotaryStartAngle, valueAngle,
                       true);
    g.setColour (Palette::accentCyan.withAlpha ((juce::uint8) 43));
    g.strokePath (arc, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Pointer: a bar from 12 % to 68 % of the face radius, turned to the value angle.
    constexpr float pointerWidth = 2.5f;
    juce::Path pointer;
    // Built pointing at twelve with the knob's centre at the origin, where negative y is up: the
    // bar starts at 0.68 R and is 0.56 R long, ending at 0.12 R.
    pointer.addRoundedRectangle (-0.5f * pointerWidth, -0.68f * faceRadius, pointerWidth, 0.56f * faceRadius,
                                 0.5f * pointerWidth);
    // Rotation has to come before translation; the other way round the bar would swing about the
    // drawing origin instead of the knob's centre.
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (centre));
    g.setColour (juce::Colour (0xffe9e5cf));
    g.fillPath (pointer);
}

juce::Rectangle<int> LowkraftLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    // 9 units of padding either side; one line fits up to 218, longer text wraps onto a second.
    constexpr int padding = 18;
    constexpr int minimumWidth = 112;
    constexpr int maximumWidth = 218;
    constexpr int oneLineHeight = 28;
    constexpr int twoLineHeight = 44;
    constexpr int offsetFromPointer = 12;

    const float textWidth = juce::Font (tooltipFontHeight).getStringWidthFloat (tipText);
    // Rounded up so that a fraction of a unit is not lost. A 150.3-wide text needs 151 + 18 = 169
    // and stays on one line; a 230-wide one needs 248, so the tip is 218 wide and 44 high; a
    // 40-wide one is widened to 112.
    const int paddedWidth = static_cast<int> (std::ceil (textWidth)) + padding;
    const int width = paddedWidth < minimumWidth ? minimumWidth : juce::jmin (paddedWidth, maximumWidth);
    const int height = paddedWidth > maximumWidth ? twoLineHeight : oneLineHeight;

    return juce::Rectangle<int> (screenPos.x + offsetFromPointer, screenPos.y + offsetFromPointer, width, height)
        .constrainedWithin (parentArea);
}

void LowkraftLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = static_cast<float> (juce::jmax (width - 2, 0));
    const auto h = static_cast<float> (juce::jmax (height - 2, 0));
    const juce::Rectangle<float> body{ 1.0f, 1.0f, w, h };

    g.setColour (black.withAlpha ((juce::uint8) 122));
    g.fillRoundedRectangle (body.translated (0.0f, 2.0f), 4.0f);
    g.setColour (juce::Colour (0xff040f10));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (Palette::accentCyan.withAlpha ((juce::uint8) 122));
    g.drawRoundedRectangle (body, 4.0f, 0.9f);

    constexpr int maximumLines = 2;
    g.setColour (Palette::textPale.brighter (0.08f));
    g.setFont (juce::Font (tooltipFontHeight));
    // The text area is the tip's width less 18, the same padding getTooltipBounds added, so a
    // 169-wide tip gives back the 151 measured. Longer text is squeezed or cut to fit the two
    // lines.
    g.drawFittedText (
        text, { 9, 5, juce::roundToInt (juce::jmax (w - 16.0f, 0.0f)), juce::roundToInt (juce::jmax (h - 8.0f, 0.0f)) },
        juce::Justification::centredLeft, maximumLines);
}
