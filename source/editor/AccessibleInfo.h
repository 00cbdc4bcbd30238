#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What a screen reader finds over a part of the editor that the editor paints itself (the preset
    label, the meters and the mass display): a role, a title, a description and a read-only value
    text. It paints nothing, takes no mouse event and never the keyboard focus. */
class AccessibleInfo : public juce::Component
{
public:
    AccessibleInfo (juce::AccessibilityRole role, const juce::String& title, const juce::String& description,
                    std::function<juce::String()> valueText);

    juce::String getValueText() const { return valueText(); }

    /** Tells the screen reader that the value text has changed. */
    void valueTextChanged();

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::AccessibilityRole role;
    std::function<juce::String()> valueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleInfo)
};
