#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button of the editor (the preset bar's, the dialog's) that Space presses as well as
    Return, while it has the keyboard focus. */
class LowkraftTextButton : public juce::TextButton
{
public:
    explicit LowkraftTextButton (const juce::String& buttonText);

    bool keyPressed (const juce::KeyPress&) override;

    /** Space or Return without modifiers: the keys that press a focused button or switch. */
    static bool isPressKey (const juce::KeyPress&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftTextButton)
};
