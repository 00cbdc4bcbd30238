#pragma once

#include "engine/EngineTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class EditorModel;

/** The pitch tracking choice beside LISTEN: one small plate with two lit halves, CLASSIC and
    PRECISE, the chosen one lit. A click on a half chooses it; Space or Return switches to the other
    one, Left and Right choose the half on that side. It shows the model's choice (the editor's
    timer calls update()) and changes it as the "..." menu does: stored with the project and in
    user presets, not a host parameter, and a change marks the preset modified. To a screen reader
    it is a toggle, "Precise pitch tracking", whose value reads "on" or "off". */
class TrackingSelector : public juce::Button
{
public:
    explicit TrackingSelector (EditorModel&);

    /** Takes over the model's choice; repaints only on a change. */
    void update();

    /** Sets the model's choice and shows it. */
    void choose (PitchTracking);
    PitchTracking getShownChoice() const { return getToggleState() ? PitchTracking::precise : PitchTracking::classic; }

    /** The half under a point in the selector's own coordinates. */
    PitchTracking choiceAt (juce::Point<int>) const;

    /** "on" while Precise is chosen, else "off". */
    juce::String getStateText() const;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void clicked() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    EditorModel& model;
    /** The half that the pointer went down on, chosen if the click completes there. */
    std::optional<PitchTracking> pressedHalf;
    bool releasing = false; // within a mouse release, whose click chooses the pressed half or nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackingSelector)
};
