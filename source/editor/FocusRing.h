#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The keyboard focus ring: an amber outline around the control of its parent (a direct child, a
    button or a slider) that has the keyboard focus, drawn only when that focus came from the
    keyboard (never while a mouse button is down). A see-through layer over its parent that every
    mouse event passes through and that screen readers ignore; it paints nothing while no ring is
    shown. */
class FocusRing : public juce::Component, private juce::FocusChangeListener
{
public:
    FocusRing();
    ~FocusRing() override;

    /** Puts the ring around `control` (nothing for null or a component the ring is not for). */
    void showAround (juce::Component* control);
    juce::Component* getTarget() const { return target.getComponent(); }

    /** Whether a component gets a ring when it has the keyboard focus: a button or slider that is
        a direct child of `area`. */
    static bool isRingedControl (const juce::Component& component, const juce::Component& area);

    /** The ring's outline for a control's bounds, at the editor's scale s. */
    static juce::Rectangle<float> ringBounds (juce::Rectangle<int> control, float scale);

    void paint (juce::Graphics&) override;

private:
    void globalFocusChanged (juce::Component* focused) override;
    float scale() const;

    juce::Component::SafePointer<juce::Component> target;
    juce::Rectangle<int> ringedArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};
