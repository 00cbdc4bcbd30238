#pragma once

#include "model/EditorModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The sub's note on the mass display, right of its title, so that the tracker can be seen to
    follow: "SUB" and, while a pitch is held, the note that the sub follows and the sub's own
    frequency ("E2 · 41.2 Hz"); with Follow off the sub's fixed frequency ("FIXED · 55.0 Hz");
    while no pitch is held "SUB" alone, dim. Drawn in the display's fonts and colours over it. The
    editor's timer calls update(), which repaints it only when what it shows changes. To a screen
    reader it is a static text, "Sub note". */
class SubNoteReadout : public juce::Component
{
public:
    explicit SubNoteReadout (const EditorModel&);

    /** Takes the model's reading; repaints when the text changes. */
    void update();

    /** What it shows after "SUB"; empty while no pitch is held. */
    const juce::String& getText() const noexcept { return text; }

    /** The readout's text for a reading. */
    static juce::String textFor (const EditorModel::SubNote&);

    /** The nearest equal-tempered note (A4 = 440 Hz, C4 the middle C, sharps): "E2", "C#3"; empty
        for no frequency. */
    static juce::String noteName (float frequencyHz);

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What the text depends on, compared at every tick instead of the text itself. */
    struct Shown
    {
        int note = 0;     // MIDI note number; -1 for the fixed sub, -2 for no pitch held
        int tenthsHz = 0; // the sub's frequency in tenths of a hertz
        bool operator== (const Shown& other) const noexcept { return note == other.note && tenthsHz == other.tenthsHz; }
    };
    static Shown shownFor (const EditorModel::SubNote&);

    const EditorModel& model;
    Shown shown{ -2, 0 };
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubNoteReadout)
};
