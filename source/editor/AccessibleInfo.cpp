/*
 * Bridges a text callback to the accessibility interface: a query for the value runs the callback
 * afresh, and valueTextChanged() announces a change without carrying the text.
 */
#include "AccessibleInfo.h"

namespace
{
struct ReadOnlyText : public juce::AccessibilityTextValueInterface
{
    explicit ReadOnlyText (const AccessibleInfo& infoToRead)
        : info (infoToRead)
    {
    }
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return info.getValueText(); }
    void setValueAsString (const juce::String&) override {}

    // A reference suffices because the component owns the handler that holds this object.
    const AccessibleInfo& info;
};
} // namespace

// The callback must not be empty, as getValueText() calls it without a check.
AccessibleInfo::AccessibleInfo (juce::AccessibilityRole roleToUse, const juce::String& title,
                                const juce::String& description, std::function<juce::String()> valueTextToUse)
    : role (roleToUse)
    , valueText (std::move (valueTextToUse))
{
    setTitle (title);
    setDescription (description);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void AccessibleInfo::valueTextChanged()
{
    // There is no handler while the component is not in a window, and then nothing is sent.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleInfo::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, role, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces (std::make_unique<ReadOnlyText> (*this)));
}
