#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** A rotary slider that tells its owner about pointer activity (for the value readouts) and about
    double-clicks (to open the typed value entry). A double-click never jumps to a default value:
    resetting is left to the slider's Alt-click and to the Delete key.

    Keys, while it has the keyboard focus: Up or Right +1 % of the range, Down or Left -1 % (with
    Shift 0.1 %, at least one step of the parameter), Page Up and Page Down +-10 %, Home and End the
    ends, Delete or Backspace the default, Return the value entry. Each change is one gesture for
    the host. Every other key (Space above all, which hosts use for their transport) is left
    unused, so that it goes on to the host. */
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
    /** Return pressed while the knob has the keyboard focus. */
    std::function<void (LowkraftKnobSlider&)> onReturnKey;
    /** After a value changed by a key. */
    std::function<void (LowkraftKnobSlider&)> onKeyboardChange;

    /** True from a mouse-down on the knob until the following mouse-up or double-click. Set before
        the slider handles the press and cleared after it handles the release, so anything the slider
        triggers in between already sees the knob as pressed. */
    bool pressed = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** 1.2 pi: the seven-o'clock position, in radians clockwise from twelve. */
    static const float rotaryStartAngle;
    /** 2.8 pi: five o'clock, one full turn later than the start angle's frame. */
    static const float rotaryEndAngle;

private:
    void notifyInteraction (bool released);
    /** The value a key asks for, or nothing for a key the knob does not use. */
    std::optional<double> valueForKey (const juce::KeyPress&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftKnobSlider)
};
