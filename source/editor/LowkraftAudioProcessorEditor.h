#pragma once

#include "AccessibleInfo.h"
#include "EditorLayout.h"
#include "FocusRing.h"
#include "KnobTable.h"
#include "ListenToAddedButton.h"
#include "LowkraftKnobSlider.h"
#include "LowkraftLookAndFeel.h"
#include "LowkraftSwitch.h"
#include "OverlayLayer.h"
#include "PanelBackground.h"
#include "PresetBar.h"
#include "PresetCommands.h"
#include "RefreshClock.h"
#include "TrackingSelector.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class EditorModel;
class MassDisplay;
class SegmentMeter;
class SubNoteReadout;

/** The plug-in window, for the host and the standalone program alike: a header with the preset bar,
    the meters around the mass display, four large knobs, four switches and two small knobs. Laid out
    on a 1280 x 720 design that scales with the window's width (see EditorLayout).

    Keyboard: Tab and Shift+Tab visit the controls in reading order (the preset bar from left to
    right, the tracking selector and LISTEN on the mass display, the four large knobs, the four
    switches, MIX and OUTPUT); the knobs and buttons take their
    own keys. No control takes the focus when the editor opens or on a click, and keys that nothing
    uses go on to the host. Screen readers find every control with a title, a description (its
    tooltip) and its value as the readout shows it.

    It knows only its model (the parameters, the meter values, the rings, the presets, the
    tracking and LISTEN), which outlives it: the processor, or the LV2 UI's port mirror.

    It refreshes on the window's vertical blanks (RefreshClock), and keeps a tooltip window only
    while the pointer is over it: every timer in the process wakes the message thread, so an editor
    left open costs little. */
class LowkraftAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LowkraftAudioProcessorEditor (EditorModel&);
    ~LowkraftAudioProcessorEditor() override;

    /** The background, drawn from an image kept for the current size and pixel scale (painted afresh
        into it when one of them has changed) except where the mass display covers it, then the
        preset label's text. */
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Whether painted images are kept between paints (the default) or everything is painted
        afresh every time, which gives the same pixels; the comparison of the two proves it. */
    void setKeepsPaintedImages (bool shouldKeep);

    /** About 30 times a second: feeds and repaints the displays, notices a new preset label and the
        end of a readout hold, and keeps the tooltip window while the pointer is over the editor. */
    void tick();

    const RefreshClock& getRefreshClock() const { return *refreshClock; }

    /** Tab or Shift+Tab while the editor itself has the focus (as after the window got it): into
        the first or the last control. Every other key is left to the host. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Says something to the screen reader (a value changed by a key); the framework's announcement
        unless replaced. */
    std::function<void (const juce::String&)> announce;

    /** "input -12 dB, output -9 dB" (with true minus signs) from the louder channel of each side,
        rounded to whole decibels; a side below the meters' lowest lamp reads "silent". */
    static juce::String describeLevels (float inputDb, float outputDb);

    FocusRing& getFocusRing() { return *focusRing; }

    PresetBar& getPresetBar() { return *presetBar; }
    PresetCommands& getPresetCommands() { return presetCommands; }

    // Knob readouts and the typed value entry.
    /** Editing, pressed, under the pointer, or still within its hold after release. */
    bool isReadoutActive (const LowkraftKnobSlider&) const;
    juce::Rectangle<int> getReadoutBounds (const LowkraftKnobSlider&) const;
    juce::String getValueEditText (const LowkraftKnobSlider&) const;
    void openValueEntry (LowkraftKnobSlider&);
    void commitValueEntry();
    void cancelValueEntry();

private:
    void setupKnob (LowkraftKnobSlider&, const KnobSpec&);
    void handleKnobInteraction (LowkraftKnobSlider&, bool released);
    void handleKnobValueChange (LowkraftKnobSlider&);
    void closeValueEntry (LowkraftKnobSlider& knob);

    /** The row of the knob table that describes one of the six knobs. */
    const KnobSpec& specOf (const LowkraftKnobSlider&) const;
    /** Active by press, hover or hold; the editing state is tested separately by the callers. */
    bool isPressedHoveredOrHeld (const LowkraftKnobSlider&) const;

    /** The knob readouts, the "0" and "100" marks and the switch captions, over every child but the
        tooltip. */
    void paintReadoutsAndCaptions (juce::Graphics&);

    /** The controls in the order Tab visits them, with what screen readers find between them. */
    std::vector<juce::Component*> readingOrder();
    juce::String currentLevelsText() const;

    /** A tooltip window watches the pointer on two timers of its own: it is there only while the
        pointer is over the editor or one of its children, where a tip could show. */
    void updateTooltipWindow();
    void mouseEnter (const juce::MouseEvent&) override;

    EditorModel& model;

    // Declared before every child so that it outlives them all.
    std::unique_ptr<LowkraftLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<MassDisplay> massDisplay;
    std::unique_ptr<SegmentMeter> inputMeter;
    std::unique_ptr<SegmentMeter> outputMeter;

    /** In the knob table's order. */
    std::array<LowkraftKnobSlider, KnobTable::numKnobs> knobs;

    /** In the switch table's order. */
    std::array<LowkraftSwitch, SwitchTable::numSwitches> switches;

    std::unique_ptr<SubNoteReadout> subNoteReadout;
    std::unique_ptr<TrackingSelector> trackingSelector;
    std::unique_ptr<ListenToAddedButton> listenToAddedButton;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<ButtonAttachment>> switchAttachments;

    /** The meters and the mass display as one group for screen readers. */
    std::unique_ptr<AccessibleInfo> levelsInfo;
    juce::String levelsText;
    int ticksSinceLevelsText = 0;

    juce::TextEditor valueEntry;
    LowkraftKnobSlider* editingKnob = nullptr;
    LowkraftKnobSlider* lastReleasedKnob = nullptr;
    bool valueEntryOpenedByKey = false;
    juce::uint32 readoutHoldUntilMs = 0;
    bool anyReadoutActive = false;
    EditorLayout layout;
    PanelBackground background;

    // Their dialog is brought in front of every other child, the readout layer and the tooltip
    // window included, whenever it opens.
    PresetCommands presetCommands;
    std::unique_ptr<PresetBar> presetBar;

    // Added last, so that they lie over every child except the tooltip window and the dialog.
    std::unique_ptr<OverlayLayer> readoutLayer;
    std::unique_ptr<FocusRing> focusRing;

    // Made last, once everything it ticks exists; stopped first.
    std::unique_ptr<RefreshClock> refreshClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftAudioProcessorEditor)
};
