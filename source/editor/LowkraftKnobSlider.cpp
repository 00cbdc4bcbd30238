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
