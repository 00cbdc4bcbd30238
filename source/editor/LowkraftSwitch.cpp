/*
 * Makes a lever switch work from the keyboard and describes it to screen readers. Key presses and
 * both accessibility actions end in triggerClick, so the flip itself is left to the button's own
 * click handling. The handler keeps no copy of the state: it asks the switch for its toggle state
 * and text on each query.
 */
#include "LowkraftSwitch.h"

#include "LowkraftTextButton.h"

namespace
{
/** A toggle button with a read-only value ("on" or "off") and the press and toggle actions. */
class SwitchAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit SwitchAccessibilityHandler (LowkraftSwitch& switchToWrap)
        : juce::AccessibilityHandler (
              switchToWrap, juce::AccessibilityRole::toggleButton,
              juce::AccessibilityActions()
                  .addAction (juce::AccessibilityActionType::press, [&switchToWrap] { switchToWrap.triggerClick(); })
                  .addAction (juce::AccessibilityActionType::toggle, [&switchToWrap] { switchToWrap.triggerClick(); }),
              Interfaces (std::make_unique<StateText> (switchToWrap)))
        , lever (switchToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Checkable is set in both states, so that a switch that is off reads as unchecked rather
        // than as having no check state.
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return lever.getToggleState() ? state.withChecked() : state;
    }

private:
    struct StateText : public juce::AccessibilityTextValueInterface
    {
        explicit StateText (LowkraftSwitch& s)
            : lever (s)
        {
        }
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return lever.getStateText(); }
        void setValueAsString (const juce::String&) override {}

        LowkraftSwitch& lever;
    };

    LowkraftSwitch& lever;
};
} // namespace

bool LowkraftSwitch::keyPressed (const juce::KeyPress& key)
{
    if (!isEnabled() || !LowkraftTextButton::isPressKey (key))
        return false;
    // The click is carried out asynchronously, so the toggle state has not changed yet on return.
    triggerClick();
    return true;
}

juce::String LowkraftSwitch::getStateText() const
{
    return getToggleState() ? "on" : "off";
}

std::unique_ptr<juce::AccessibilityHandler> LowkraftSwitch::createAccessibilityHandler()
{
    return std::make_unique<SwitchAccessibilityHandler> (*this);
}
