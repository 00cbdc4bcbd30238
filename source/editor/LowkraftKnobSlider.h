#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A rotary slider that tells its owner about pointer activity (for the value readouts) and about
    double-clicks (to open the typed value entry). A double-click never jumps to a default value:
    resetting is left to the slider's Alt-click. */
class LowkraftKnobSlider : public juce::Slider
{
public:
    LowkraftKnobSlider() = default;

    /** The same configuration for every knob of the editor: named after its caption, rotary drag in
        either direction over 288 degrees through the top, no text box, no wrap-around. */
    void applyStandardConfiguration (const juce::String& caption);

    /** Pointer enter, exit and down arrive with released == false, mouse-up with released == true. */
    std::function<void (LowkraftKnobSlider&, bool released)> onInteraction;
    std::function<void (LowkraftKnobSlider&)> onDoubleClick;

    /** True from a mouse-down on the knob until the following mouse-up or double-click. Set before
        the slider handles the press and cleared after it handles the release, so anything the slider
        triggers in between already sees the knob as pressed. */
    bool pressed = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** 1.2 pi: the seven-o'clock position, in radians clockwise from twelve. */
    static const float rotaryStartAngle;
    /** 2.8 pi: five o'clock, one full turn later than the start angle's frame. */
    static const float rotaryEndAngle;

private:
    void notifyInteraction (bool released);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftKnobSlider)
};
