#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LowkraftAudioProcessor;

/** The small lit toggle beside the mass display's legend: while it is lit, the output is only what
    Lowkraft adds to the signal. It shows the processor's listening state, which the processor turns
    off by itself when the editor closes; the look-and-feel draws it. */
class ListenToAddedButton : public juce::Button
{
public:
    explicit ListenToAddedButton (LowkraftAudioProcessor&);

    /** Takes over the processor's state (the editor's timer calls this). */
    void update();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void clicked() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    LowkraftAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenToAddedButton)
};
