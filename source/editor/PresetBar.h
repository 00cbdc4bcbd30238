#pragma once

#include "EditorLayout.h"
#include "engine/EngineTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LowkraftAudioProcessor;
class PresetCommands;

/** The header's preset bar: the label on the amber display, "<" and ">" to step through the list,
    SAVE, INIT, and "..." with its menu (the presets, the preset commands, the pitch tracking) and
    the menu's results. Its buttons are children of the editor (its host), placed from the layout;
    the label's text is painted by the host over its background. */
class PresetBar
{
public:
    /** Adds the five buttons to `host`, in their order from left to right. */
    PresetBar (LowkraftAudioProcessor&, PresetCommands&, juce::Component& host);

    void setBounds (const EditorLayout&);

    /** Paints the label's text over the display that the background has drawn. */
    void paintLabel (juce::Graphics&) const;

    /** Notices a changed label (another preset, or its modified mark) and repaints the header. */
    void update();

    /** Loads the previous (-1) or next (+1) preset of the list, wrapping at both ends. */
    void stepPreset (int delta);
    void showMenu();

    /** "01  DEEP FOUNDATION", with " *" once the parameters differ from the loaded preset. */
    juce::String getLabelText() const;

    /** One item per name (ID = index + 1) under its display name, the current one ticked. */
    static juce::PopupMenu createPresetMenu (const juce::StringArray& names, const juce::String& currentName);
    /** The "Pitch tracking" section at the end of the "..." menu: a separator, the heading and
        Classic and Precise, the current one ticked. */
    static void addPitchTrackingSection (juce::PopupMenu& menu, PitchTracking current);
    static constexpr int classicTrackingItemId = 1000101;
    static constexpr int preciseTrackingItemId = 1000102;

    /** What a finished "..." menu does with the item chosen from the names it listed; safe after
        the bar has gone (it then does nothing). */
    static void handleMenuResult (juce::WeakReference<PresetBar> bar, const juce::StringArray& names, int result);

    juce::TextButton prevButton{ "<" }, nextButton{ ">" }, saveButton{ "SAVE" }, initButton{ "INIT" },
        menuButton{ "..." };

private:
    LowkraftAudioProcessor& audioProcessor;
    PresetCommands& commands;
    juce::Component& host;

    juce::Rectangle<int> labelBounds, headerStrip;
    juce::String shownLabel;
    float scale = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
    JUCE_DECLARE_NON_COPYABLE (PresetBar)
};
