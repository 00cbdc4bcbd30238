#include "FocusRing.h"

#include "EditorDesign.h"
#include "displays/Palette.h"

namespace
{
// On the 1280-wide design: the gap between a control and its ring, the ring's line and corner.
constexpr float ringGap = 4.0f;
constexpr float ringThickness = 2.0f;
constexpr float ringCorner = 6.0f;
} // namespace

FocusRing::FocusRing()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool FocusRing::isRingedControl (const juce::Component& component, const juce::Component& area)
{
    return component.getParentComponent() == &area && (dynamic_cast<const juce::Button*> (&component) != nullptr ||
                                                       dynamic_cast<const juce::Slider*> (&component) != nullptr);
}

float FocusRing::scale() const
{
    return static_cast<float> (getWidth()) / static_cast<float> (EditorDesign::designWidth);
}

juce::Rectangle<float> FocusRing::ringBounds (juce::Rectangle<int> control, float s)
{
    return control.toFloat().expanded (ringGap * s);
}

void FocusRing::showAround (juce::Component* control)
{
    auto* area = getParentComponent();
    if (control != nullptr && (area == nullptr || !isRingedControl (*control, *area)))
        control = nullptr;

    if (!ringedArea.isEmpty())
        repaint (ringedArea);
    target = control;
    ringedArea = {};
    if (control != nullptr)
    {
        // The outline and the anti-aliased pixels around it.
        ringedArea = ringBounds (control->getBounds(), scale())
                         .getSmallestIntegerContainer()
                         .expanded (juce::roundToInt (ringThickness * scale()) + 2);
        repaint (ringedArea);
    }
}

void FocusRing::globalFocusChanged (juce::Component* focused)
{
    // A click gives no control the focus (the editor's controls do not take it on a click), but
    // the host's window may hand it on while a button is down: only a keyboard's focus is ringed.
    const bool byMouse = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    showAround (byMouse ? nullptr : focused);
}

void FocusRing::paint (juce::Graphics& g)
{
    auto* control = target.getComponent();
    if (control == nullptr || !control->isVisible())
        return;

    const float s = scale();
    g.setColour (Palette::accentAmber.withAlpha ((juce::uint8) 230));
    g.drawRoundedRectangle (ringBounds (control->getBounds(), s), ringCorner * s, ringThickness * s);
}
