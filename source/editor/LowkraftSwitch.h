#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the four lever switches. Space or Return flips it while it has the keyboard focus. To a
    screen reader it is a toggle button whose value reads "on" or "off". */
class LowkraftSwitch : public juce::ToggleButton
{
public:
    LowkraftSwitch() = default;

    bool keyPressed (const juce::KeyPress&) override;

    /** "on" or "off". */
    juce::String getStateText() const;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftSwitch)
};
