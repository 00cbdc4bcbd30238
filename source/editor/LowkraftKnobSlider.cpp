/*
 * Turns pointer and key input on a rotary slider into the base slider's own handling plus
 * callbacks to the owner. Enter, exit, down and up go to juce::Slider and then out through
 * notifyInteraction, with pressed kept in step. Key presses go through keyPressed, which lets
 * valueForKey work out a target and applies it inside a drag gesture. The callbacks are optional,
 * and each is tested before it is called.
 */
#include "LowkraftKnobSlider.h"

const float LowkraftKnobSlider::rotaryStartAngle = juce::MathConstants<float>::pi * 1.2f;
const float LowkraftKnobSlider::rotaryEndAngle = juce::MathConstants<float>::pi * 2.8f;

void LowkraftKnobSlider::applyStandardConfiguration (const juce::String& caption)
{
    setName (caption);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRotaryParameters (rotaryStartAngle, rotaryEndAngle, true);
}

void LowkraftKnobSlider::notifyInteraction (bool released)
{
    if (onInteraction)
        onInteraction (*this, released);
}

void LowkraftKnobSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    notifyInteraction (false);
}

void LowkraftKnobSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    notifyInteraction (false);
}

void LowkraftKnobSlider::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    juce::Slider::mouseDown (e);
    notifyInteraction (false);
}

void LowkraftKnobSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    pressed = false;
    notifyInteraction (true);
}

void LowkraftKnobSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Deliberately the slider's mouse-up, not its double-click: that would jump to the default.
    juce::Slider::mouseUp (e);
    pressed = false;

    if (onDoubleClick)
        onDoubleClick (*this);
}

std::optional<double> LowkraftKnobSlider::valueForKey (const juce::KeyPress& key) const
{
    const auto modifiers = key.getModifiers();
    // Keys with Ctrl, Alt or Command are the host's shortcuts.
    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return std::nullopt;

    const auto code = key.getKeyCode();
    const double span = getMaximum() - getMinimum();
    // A step smaller than the parameter's own would round back to the same value.
    auto stepBy = [this, span] (double fractionOfRange)
    {
        // Raises the step to the slider's interval. With a range of 0 to 100 and an interval of 5,
        // an arrow asks for 1 and gets 5; with no interval the fraction stands.
        const double minimumStep = juce::jmax (getInterval(), 0.0);
        const double step = juce::jmax (std::abs (fractionOfRange) * span, minimumStep);
        // May lie past either end of the range; setValue clamps it later.
        return getValue() + (fractionOfRange < 0.0 ? -step : step);
    };

    constexpr double arrowStep = 0.01, fineArrowStep = 0.001, pageStep = 0.1;
    const double arrow = modifiers.isShiftDown() ? fineArrowStep : arrowStep;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return stepBy (arrow);
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return stepBy (-arrow);
    // Shift only refines the arrows; with any other key it makes the press unused.
    if (modifiers.isShiftDown())
        return std::nullopt;
    if (code == juce::KeyPress::pageUpKey)
        return stepBy (pageStep);
    if (code == juce::KeyPress::pageDownKey)
        return stepBy (-pageStep);
    if (code == juce::KeyPress::homeKey)
        return getMinimum();
    if (code == juce::KeyPress::endKey)
        return getMaximum();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return getDoubleClickReturnValue();
    return std::nullopt;
}

bool LowkraftKnobSlider::keyPressed (const juce::KeyPress& key)
{
    // Equality covers the modifiers too, so Shift+Return falls through to valueForKey and is
    // passed on. Plain Return is consumed even with no callback set.
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        if (onReturnKey)
            onReturnKey (*this);
        return true;
    }

    const auto target = valueForKey (key);
    if (!target.has_value())
        return false;

    {
        // Drag start and end: the parameter attachment turns them into the host's gesture.
        juce::Slider::ScopedDragNotification gesture (*this);
        // Synchronous, so the listeners hear the change before the gesture closes. A key that
        // pushes past an end of the range leaves the value there, yet is still consumed.
        setValue (*target, juce::sendNotificationSync);
    }
    if (onKeyboardChange)
        onKeyboardChange (*this);
    return true;
}
