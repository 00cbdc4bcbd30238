/*
 * Presses a focused button on Space or Return; the key test is static so that LowkraftSwitch,
 * which is not derived from this class, can share it.
 */
#include "LowkraftTextButton.h"

LowkraftTextButton::LowkraftTextButton (const juce::String& buttonText)
    : juce::TextButton (buttonText)
{
}

bool LowkraftTextButton::isPressKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::returnKey);
}

bool LowkraftTextButton::keyPressed (const juce::KeyPress& key)
{
    if (!isEnabled() || !isPressKey (key))
        return false;
    triggerClick();
    return true;
}
