/*
 * Turns the model's RMS and peak levels into a painted stereo lamp meter and limits repaints to
 * the pixels that differ. Raw levels are reduced to a reading, and two readings are compared to
 * decide which areas to invalidate. The member shown links both paths: repaintChangedParts()
 * stores the new values there, a later partial paint() draws from them, and a full paint refreshes
 * them. Invalidating and drawing share one geometry, so a change to either has to keep the areas
 * and the shapes in step.
 */
#include "SegmentMeter.h"

#include "Palette.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float designWidth = 106.0f; // the meter's width in the 1280 x 720 editor design

constexpr float floorDb = -60.0f; // the scale spans -60 .. 0 dB
constexpr float scaleSpanDb = 60.0f;
// Compared with a lamp's threshold, not with the level: segment 15 at about -7.1 dB stays cyan, 16
// at about -3.5 dB turns amber.
constexpr float amberAboveDb = -6.0f; // the top two segments warn in amber

// Bar area as fractions of the component's size.
constexpr float barWidthFraction = 0.28f;
constexpr float barHeightFraction = 0.7f;
constexpr float barTopFraction = 0.14f;
constexpr float barRightMarginFraction = 0.27f;

constexpr float columnGap = 3.0f;  // between the left and the right column
constexpr float segmentGap = 1.8f; // below each segment, within its pitch cell

const juce::Colour caseFill{ 0xff040c0d };
const juce::Colour caseEdge{ 0xff304643 };
const juce::Colour housingTop{ 0xff152324 };
const juce::Colour housingBottom{ 0xff010708 };
const juce::Colour housingEdge{ 0xff304441 };
const juce::Colour unlitTop{ 0xff162528 };
const juce::Colour unlitBottom{ 0xff0b181b };
const juce::Colour peakMarker{ 0xffff563d };
const juce::Colour footShadow{ 0xff03090a };
const juce::Colour footPlate{ 0xff484533 };

constexpr juce::uint8 barShadeAlpha = 184;
constexpr juce::uint8 haloAlpha = 38;
constexpr juce::uint8 segmentEdgeAlpha = 173;
constexpr juce::uint8 footEdgeAlpha = 178;

constexpr float litBrighten = 0.16f;
constexpr float litDarken = 0.23f;

constexpr int scaleLabelsDb[] = { 0, -6, -12, -24, -36, -48 };

void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (
        juce::ColourGradient (top, area.getCentreX(), area.getY(), bottom, area.getCentreX(), area.getBottom(), false));
    g.fillRect (area);
}
} // namespace

SegmentMeter::SegmentMeter (const EditorModel& modelToShow, bool showsInput)
    : model (modelToShow)
    , isInput (showsInput)
{
}

// Eighteen lamps leave 17 steps of 60 / 17, about 3.53 dB: segment 11 lights at about -21.2 dB,
// segment 12 at about -17.6 dB.
float SegmentMeter::segmentThresholdDb (int segmentIndex) noexcept
{
    return static_cast<float> (segmentIndex) * (scaleSpanDb / static_cast<float> (numSegments - 1)) + floorDb;
}

SegmentMeter::MeterValues SegmentMeter::readValues() const
{
    // The audio thread writes these once per block; read each once so the whole paint agrees.
    auto& rmsValues = model.getRmsDb (isInput);
    // Relaxed loads set no order between the values, so one reading may mix different blocks.
    auto& peakValues = model.getPeakDb (isInput);
    return { { rmsValues[0].load (std::memory_order_relaxed), rmsValues[1].load (std::memory_order_relaxed) },
             { peakValues[0].load (std::memory_order_relaxed), peakValues[1].load (std::memory_order_relaxed) } };
}

// Reduces levels to what can be seen: an RMS of -20 dB lights segments 0 to 11, and a peak of +3
// dB becomes 0. A NaN lights no lamp, since its comparisons fail, but passes through the clamp as
// NaN.
SegmentMeter::Reading SegmentMeter::readingOf (const MeterValues& values) noexcept
{
    Reading reading;
    for (size_t channel = 0; channel < 2; ++channel)
    {
        // One bit per lamp in a 32-bit mask, so numSegments may not exceed 32.
        for (int i = 0; i < numSegments; ++i)
            if (values.rmsDb[channel] >= segmentThresholdDb (i))
                reading.litSegments[channel] |= 1u << i;
        reading.peakLevelDb[channel] = juce::jlimit (floorDb, 0.0f, values.peakDb[channel]);
    }
    return reading;
}

// With plain float equality a NaN peak would ask for a full repaint on every check.
bool SegmentMeter::Reading::operator== (const Reading& other) const noexcept
{
    // Bit patterns, so that a value that is not a number compares equal to itself.
    return litSegments == other.litSegments &&
           std::memcmp (peakLevelDb.data(), other.peakLevelDb.data(), sizeof (peakLevelDb)) == 0;
}

// RMS moving from -20 to -19 dB crosses no threshold and needs no paint; a peak move within the
// scale does.
bool SegmentMeter::needsRepaint() const
{
    return !shown.has_value() || !(readingOf (*shown) == readingOf (readValues()));
}

// For a meter of 106 x 200: bw 29.68, bx 106 - 28.62 - 29.68 = 47.7, bh 140, bottom 168,
// columnWidth 13.34, pitch about 7.78. columnWidth may go negative, which repaintChangedParts()
// tests for; segmentWidth and segmentHeight stop at zero to keep lamp rectangles from a negative
// size.
SegmentMeter::BarGeometry SegmentMeter::geometryFor (float w, float h) noexcept
{
    BarGeometry geometry;
    geometry.bw = barWidthFraction * w;
    geometry.bh = barHeightFraction * h;
    geometry.by = barTopFraction * h;
    geometry.bx = w - barRightMarginFraction * w - geometry.bw;
    geometry.bottom = geometry.by + geometry.bh;
    geometry.columnWidth = (geometry.bw - columnGap) / 2.0f;
    geometry.segmentWidth = juce::jmax (geometry.columnWidth, 0.0f);
    geometry.pitch = geometry.bh / static_cast<float> (numSegments);
    geometry.segmentHeight = juce::jmax (geometry.pitch - segmentGap, 0.0f);
    return geometry;
}

// Measured from the bar's right edge for the right column, yet equal to markerLeft() apart from
// float rounding: 47.7 + 29.68 - 13.34 = 47.7 + 13.34 + 3 = 64.04.
float SegmentMeter::BarGeometry::columnX (int channel) const noexcept
{
    return channel == 0 ? bx : (bx + bw) - columnWidth;
}

// The top of the lamp's cell, so the gap falls at the cell's lower end; segment 17 starts at the
// bar's top.
float SegmentMeter::BarGeometry::segmentY (int segmentIndex) const noexcept
{
    return bottom - static_cast<float> (segmentIndex + 1) * pitch;
}

float SegmentMeter::BarGeometry::markerLeft (int channel) const noexcept
{
    return channel == 0 ? bx : bx + columnWidth + columnGap;
}

// Linear in dB: -60 lands on bottom, -6 nine tenths of the way up. An unclamped level would leave
// the bar.
float SegmentMeter::BarGeometry::markerY (float peakLevelDb) const noexcept
{
    return bottom - bh * (peakLevelDb - floorDb) / scaleSpanDb;
}

// Both the area invalidated when a lamp switches and paint()'s test for skipping it, so a wider
// halo in paint() needs a wider area here.
juce::Rectangle<int> SegmentMeter::BarGeometry::lampArea (int channel, int segmentIndex) const noexcept
{
    // The halo reaches 1.2 beyond the lamp's sides and 0.8 above and below it; a pixel to spare.
    const auto x = columnX (channel), y = segmentY (segmentIndex);
    return juce::Rectangle<float> (x - 1.2f, y - 0.8f, segmentWidth + 2.4f, segmentHeight + 1.6f)
        .getSmallestIntegerContainer()
        .expanded (1);
}

juce::Rectangle<int> SegmentMeter::BarGeometry::markerArea (int channel, float peakLevelDb) const noexcept
{
    // A line 1.2 thick across the column; a pixel to spare.
    return juce::Rectangle<float> (markerLeft (channel), markerY (peakLevelDb) - 0.6f, columnWidth, 1.2f)
        .getSmallestIntegerContainer()
        .expanded (1);
}

// Only marks areas; the framework paints them later. Areas from several calls before that paint
// add up, and it draws the latest stored values in them.
void SegmentMeter::repaintChangedParts()
{
    const auto now = readValues();
    if (!shown.has_value())
    {
        repaint();
        return;
    }
    const auto before = readingOf (*shown), after = readingOf (now);
    if (before == after)
        return;

    const auto geometry = geometryFor (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
    // The gap of 3 uses up the bar, 0.28 of the width, at widths below about 10.7.
    bool wholeMeter = geometry.columnWidth <= 0.0f; // too small to tell its parts apart
    for (int channel = 0; channel < 2 && !wholeMeter; ++channel)
    {
        const auto c = static_cast<size_t> (channel);
        // Leaves just the lamps that switched: going from segments 0 to 11 lit to 0 to 9 lit sets
        // bits 10 and 11.
        const auto toggled = before.litSegments[c] ^ after.litSegments[c];
        for (int i = 0; i < numSegments; ++i)
            if ((toggled >> i) & 1u)
                repaint (geometry.lampArea (channel, i));

        const auto from = before.peakLevelDb[c], to = after.peakLevelDb[c];
        if (std::memcmp (&from, &to, sizeof (float)) != 0)
        {
            // After the clamp only NaN can be non-finite here, and it gives no position for a
            // marker area.
            if (!std::isfinite (from) || !std::isfinite (to))
                wholeMeter = true;
            else
            {
                repaint (geometry.markerArea (channel, from));
                repaint (geometry.markerArea (channel, to));
            }
        }
    }
    if (wholeMeter)
        repaint();
    // The partial paint to come takes its values from here, and the next call compares against
    // them.
    shown = now;
}

// Draws back to front within the clip. The opaque case goes first and wipes out old halos and
// markers, so the lamps and markers that the clip touches have to be drawn again over it.
void SegmentMeter::paint (juce::Graphics& g)
{
    // Fresh values in a partial paint could switch a lamp outside the clip, which would then keep
    // its old look.
    if (!shown.has_value() || g.getClipBounds().contains (getLocalBounds()))
        shown = readValues();
    const auto values = *shown;
    const auto& rmsDb = values.rmsDb;
    const auto& peakDb = values.peakDb;

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // Scales the fonts and the title box by width alone; radii, gaps and line widths stay fixed.
    const auto sc = w / designWidth;

    // Case
    g.setColour (caseFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (caseEdge);
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 6.0f, 1.0f);

    // Bar area
    const auto geometry = geometryFor (w, h);
    const auto bw = geometry.bw, bh = geometry.bh, by = geometry.by, bx = geometry.bx, bottom = geometry.bottom;
    const juce::Rectangle<float> bar (bx, by, bw, bh);

    // Housing around the bar
    const juce::Rectangle<float> housing (bx - 4.0f, by - 5.0f, juce::jmax (bw + 8.0f, 0.0f),
                                          juce::jmax (bh + 10.0f, 0.0f));
    g.setGradientFill (juce::ColourGradient (housingTop, housing.getCentreX(), housing.getY(), housingBottom,
                                             housing.getCentreX(), housing.getBottom(), false));
    g.fillRoundedRectangle (housing, 2.5f);
    g.setColour (housingEdge);
    g.drawRoundedRectangle (housing, 2.5f, 0.9f);
    g.setColour (juce::Colours::black.withAlpha (barShadeAlpha));
    g.fillRoundedRectangle (bar, 1.0f);

    // Segments; a repaint of a few of them skips the others.
    const auto columnWidth = geometry.columnWidth;
    const auto segmentWidth = geometry.segmentWidth;
    const auto segmentHeight = geometry.segmentHeight;

    for (int i = 0; i < numSegments; ++i)
    {
        const auto thresholdDb = segmentThresholdDb (i);
        const auto y = geometry.segmentY (i);
        const auto colour = thresholdDb > amberAboveDb ? Palette::accentAmber : Palette::accentCyan;

        for (int channel = 0; channel < 2; ++channel)
        {
            if (!g.clipRegionIntersects (geometry.lampArea (channel, i)))
                continue;
            const auto x = geometry.columnX (channel);
            const juce::Rectangle<float> segment (x, y, segmentWidth, segmentHeight);

            if (rmsDb[channel] >= thresholdDb)
            {
                // The halo lies under the lamp and takes 0.8 of the 1.8 gap from each side, so
                // vertical neighbours stay 0.2 apart.
                g.setColour (colour.withAlpha (haloAlpha));
                g.fillRect (juce::Rectangle<float> (x - 1.2f, y - 0.8f, juce::jmax (segmentWidth + 2.4f, 0.0f),
                                                    juce::jmax (segmentHeight + 1.6f, 0.0f)));
                fillVerticalGradient (g, segment, colour.brighter (litBrighten), colour.darker (litDarken));
            }
            else
            {
                fillVerticalGradient (g, segment, unlitTop, unlitBottom);
            }
            g.setColour (juce::Colours::black.withAlpha (segmentEdgeAlpha));
            g.drawRect (segment, 0.75f);
        }
    }

    // Peak markers: the current block's peak, no hold.
    g.setColour (peakMarker);
    for (int channel = 0; channel < 2; ++channel)
    {
        // The same clamp as in readingOf(), so the line falls inside the area that markerArea()
        // invalidated.
        const auto level = juce::jlimit (floorDb, 0.0f, peakDb[channel]);
        const auto y = geometry.markerY (level);
        const auto left = geometry.markerLeft (channel);
        g.drawLine (left, y, left + columnWidth, y, 1.2f);
    }

    // Foot plate, centred under the bar
    const auto plateWidth = 0.72f * bw;
    const auto plateX = bx + 0.14f * bw;
    const auto plateY = h - 16.0f;
    g.setColour (footShadow);
    g.fillRoundedRectangle (plateX - 2.0f, plateY - 2.0f, juce::jmax (plateWidth + 4.0f, 0.0f), 11.0f, 1.5f);
    g.setColour (footPlate);
    g.fillRoundedRectangle (plateX, plateY, plateWidth, 7.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (footEdgeAlpha));
    g.drawRoundedRectangle (plateX, plateY, plateWidth, 7.0f, 1.0f, 0.8f);

    // Title
    g.setColour (Palette::labelTan);
    g.setFont (juce::Font (11.0f * sc, juce::Font::bold));
    g.drawText (isInput ? "INPUT" : "OUTPUT",
                juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), juce::roundToInt (26.0f * sc))),
                juce::Justification::centred, true);

    // Scale labels, ending 2 units left of the bar and centred on their level
    g.setFont (juce::Font (9.0f * sc, juce::Font::plain));
    for (const auto labelDb : scaleLabelsDb)
    {
        // The same mapping as markerY(), so labels line up with the markers: -12 dB sits 0.8 of
        // the bar's height above its bottom.
        const auto y = bottom - bh * (static_cast<float> (labelDb) - floorDb) / scaleSpanDb;
        g.drawText (juce::String (labelDb),
                    juce::Rectangle<int> (2, static_cast<int> (y) - 6, static_cast<int> (bx) - 4, 12),
                    juce::Justification::right, true);
    }
}
