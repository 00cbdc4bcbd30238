/*
 * Shows which note the sub follows and at what frequency, as a line of text for the eye and for a
 * screen reader. Each update() reduces the model's reading to a note number and tenths of a hertz,
 * and rebuilds the text and repaints only when that pair changes. paint() and the accessibility
 * handler both work from the stored text, so neither reads the model itself.
 */
#include "SubNoteReadout.h"

#include "Palette.h"

#include <cmath>

namespace
{
constexpr int noPitch = -2;
constexpr int fixedSub = -1;

/** The box's height at the display's design size: the display's scale is the height over it. */
constexpr float designHeight = 16.0f;

// Needs a frequency above zero, which both callers check first. 82.4 Hz lies 29 semitones below
// 440 Hz, giving 69 - 29 = 40.
int midiNoteOf (float frequencyHz)
{
    return static_cast<int> (std::lround (69.0 + 12.0 * std::log2 (static_cast<double> (frequencyHz) / 440.0)));
}

// Integer digits keep exactly one decimal: 412 gives "41.2 Hz".
juce::String hertzText (int tenthsHz)
{
    return juce::String (tenthsHz / 10) + "." + juce::String (tenthsHz % 10) + " Hz";
}

// The wrapper marks the bytes as UTF-8; JUCE expects plain ASCII from a bare char pointer.
const juce::String middleDot (juce::CharPointer_UTF8 ("\xc2\xb7"));

struct ReadOnlyText : public juce::AccessibilityTextValueInterface
{
    explicit ReadOnlyText (const SubNoteReadout& readoutToRead)
        : readout (readoutToRead)
    {
    }
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override
    {
        // Fetched on request, so it follows the latest update. The dot becomes a comma for speech:
        // "E2, 41.2 Hz".
        const auto& text = readout.getText();
        return text.isEmpty() ? juce::String ("no pitch held") : text.replace (" " + middleDot, ",");
    }
    void setValueAsString (const juce::String&) override {}

    const SubNoteReadout& readout;
};
} // namespace

SubNoteReadout::SubNoteReadout (const EditorModel& modelToRead)
    : model (modelToRead)
{
    setTitle ("Sub note");
    setDescription ("The note that the sub follows and the sub's frequency, while a pitch is held.");
    // Lets clicks through to the display underneath.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    update();
}

// The sub's frequency decides first: without it there is no pitch to show, even if a followed
// pitch is set.
SubNoteReadout::Shown SubNoteReadout::shownFor (const EditorModel::SubNote& note)
{
    const int tenthsHz = static_cast<int> (std::lround (10.0f * note.subFrequencyHz));
    if (note.followedPitchHz > 0.0f && note.subFrequencyHz > 0.0f)
        return { midiNoteOf (note.followedPitchHz), tenthsHz };
    if (note.subFrequencyHz > 0.0f)
        return { fixedSub, tenthsHz };
    return { noPitch, 0 };
}

juce::String SubNoteReadout::noteName (float frequencyHz)
{
    // Written as a negation so that NaN is turned away too.
    if (!(frequencyHz > 0.0f))
        return {};
    static const char* const names[]{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int note = midiNoteOf (frequencyHz);
    // Shifting negative notes by 11 makes the division round down: note -1 gives -12 / 12 - 1 =
    // -2, so "B-2", while note 40 gives 3 - 1 = 2, so "E2".
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 1;
    return juce::String (names[((note % 12) + 12) % 12]) + juce::String (octave);
}

juce::String SubNoteReadout::textFor (const EditorModel::SubNote& note)
{
    const auto what = shownFor (note);
    if (what.note == noPitch)
        return {};
    const auto name = what.note == fixedSub ? juce::String ("FIXED") : noteName (note.followedPitchHz);
    return name + " " + middleDot + " " + hertzText (what.tenthsHz);
}

void SubNoteReadout::update()
{
    const auto note = model.getSubNote();
    const auto now = shownFor (note);
    // The pair fixes the whole text, so equal pairs need no new string.
    if (now == shown)
        return;
    shown = now;
    text = textFor (note);
    // Not announced: while music plays it changes with every note, and a reader reads it on request.
    repaint();
}

void SubNoteReadout::paint (juce::Graphics& g)
{
    // Sizes and offsets follow the height: at 32 high the scale is 2 and the note starts at 56.
    const auto sc = static_cast<float> (getHeight()) / designHeight;
    const auto r = [sc] (float v) { return juce::roundToInt (v * sc); };
    const bool held = text.isNotEmpty();

    // "SUB" in the legend's font, dim while nothing is held.
    g.setColour (Palette::labelTan.withAlpha (held ? 0.85f : 0.4f));
    g.setFont (juce::Font (9.0f * sc, juce::Font::bold));
    g.drawText ("SUB", juce::Rectangle<int> (0, 0, r (26.0f), getHeight()), juce::Justification::centredLeft, false);

    if (!held)
        return;
    // The note in the "ADDED" amber: the sub is what Lowkraft adds.
    g.setColour (Palette::accentAmber.withAlpha (static_cast<juce::uint8> (235)));
    g.setFont (juce::Font (11.0f * sc, juce::Font::bold));
    g.drawText (text, juce::Rectangle<int> (r (28.0f), 0, getWidth() - r (28.0f), getHeight()),
                juce::Justification::centredLeft, true);
}

std::unique_ptr<juce::AccessibilityHandler> SubNoteReadout::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces (std::make_unique<ReadOnlyText> (*this)));
}
