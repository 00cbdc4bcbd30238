#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorModel;

/** The small lit toggle beside the mass display's legend: while it is lit, the output is only what
    Lowkraft adds to the signal. It shows the model's listening state, which the editor turns off
    when it closes; the look-and-feel draws it. */
class ListenToAddedButton : public juce::Button
{
public:
    explicit ListenToAddedButton (EditorModel&);

    /** Takes over the model's state (the editor's timer calls this). */
    void update();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void clicked() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    EditorModel& model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenToAddedButton)
};
