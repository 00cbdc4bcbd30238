#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's dark hardware look: bitmap knobs with a tick scale, lever switches with a lamp,
    recessed text buttons and cyan-edged tooltips. Everything it does not draw keeps the dark
    LookAndFeel_V4 drawing. Holds no state; all geometry comes from each call's arguments. */
class LowkraftLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LowkraftLookAndFeel();
    ~LowkraftLookAndFeel() override = default;

    /** Ignores the colour passed in: the preset bar's buttons always have the same recessed look. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;

    /** A small plate with a round lamp, lit while the button is on, and its caption beside it: the
        mass display's listening toggle. */
    void drawLampButton (juce::Graphics&, juce::Button&, bool highlighted, bool down);

    /** The same plate parted in two halves, each with its lamp and caption; the chosen half is lit:
        the mass display's tracking selector. */
    void drawLampSelector (juce::Graphics&, juce::Button&, const juce::String& leftCaption,
                           const juce::String& rightCaption, bool rightChosen, bool highlighted, bool down);

    /** The whole switch, without its caption (the editor draws the captions). */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Always below and right of the pointer, pushed back inside the parent area, never flipped. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** How many scale ticks a knob lights at a given value angle; exposed for checking the scale. */
    static constexpr int numScaleTicks = 25;
    static bool isScaleTickLit (int tickIndex, float valueAngle, float startAngle, float endAngle);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftLookAndFeel)
};
