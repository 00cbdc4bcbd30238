#pragma once

#include "AccessibleInfo.h"
#include "EditorLayout.h"
#include "LowkraftTextButton.h"
#include "engine/EngineTypes.h"
#include "presets/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class EditorModel;
class PresetCommands;

/** The header's preset bar: the label on the amber display, "<" and ">" to step through the list,
    SAVE, INIT, and "..." with its menu (the presets, the preset commands, the pitch tracking) and
    the menu's results. Its buttons are children of the editor (its host), placed from the layout;
    the label's text is painted by the host over its background. */
class PresetBar : private juce::AudioProcessorParameter::Listener
{
public:
    /** Adds the five buttons to `host`, in their order from left to right. */
    PresetBar (EditorModel&, PresetCommands&, juce::Component& host);
    ~PresetBar() override;

    void setBounds (const EditorLayout&);

    /** Paints the label's text, as last worked out, over the display that the background has drawn. */
    void paintLabel (juce::Graphics&) const;

    /** Works the label out again if something it shows may have changed (a parameter, the preset
        manager's name or mark, the kept list), and repaints the header if it did. Cheap when
        nothing changed: no disk, no copy of the parameter tree. The editor's timer calls it. */
    void update();

    /** Loads the previous (-1) or next (+1) preset of the list, wrapping at both ends. A preset
        that does not load is stepped past to the next one that does, and the dialog says why it
        did not; after a whole round without one, nothing has changed. */
    void stepPreset (int delta);
    void showMenu();

    /** The whole "..." menu as showMenu opens it over these names: the presets, the preset
        commands, the pitch tracking. */
    juce::PopupMenu createMenu (const juce::StringArray& names) const;

    /** The label as it is shown after update(): "01  DEEP FOUNDATION", with " *" once the
        parameters differ from the loaded preset or are stored nowhere; a name missing from the
        list has no number ("LIVE/CLUB *" after the current preset was deleted). */
    juce::String getLabelText();

    /** How often the label has been worked out since the bar was made. */
    int getTimesLabelWorkedOut() const { return timesLabelWorkedOut; }

    /** One item per name (ID = index + 1) under its display name, the current one ticked. */
    static juce::PopupMenu createPresetMenu (const juce::StringArray& names, const juce::String& currentName);
    /** The "Pitch tracking" section at the end of the "..." menu: a separator, the heading and
        Classic and Precise, the current one ticked. */
    static void addPitchTrackingSection (juce::PopupMenu& menu, PitchTracking current);
    static constexpr int classicTrackingItemId = 1000101;
    static constexpr int preciseTrackingItemId = 1000102;

    /** What a finished "..." menu does with the item chosen from the names it listed; safe after
        the bar has gone (it then does nothing). A preset that does not load is said in the dialog. */
    static void handleMenuResult (juce::WeakReference<PresetBar> bar, const juce::StringArray& names, int result);

    /** What a screen reader finds on the label display: the preset's name, and "modified" when the
        label carries its mark. */
    AccessibleInfo& getLabelInfo() { return labelInfo; }
    juce::String getSpokenLabel() const;

    LowkraftTextButton prevButton{ "<" }, nextButton{ ">" }, saveButton{ "SAVE" }, initButton{ "INIT" },
        menuButton{ "..." };

private:
    juce::String workOutLabelText() const;

    void parameterValueChanged (int, float) override { parametersMoved.store (true); }
    void parameterGestureChanged (int, bool) override {}

    EditorModel& model;
    PresetCommands& commands;
    juce::Component& host;
    PresetManager::FolderWatch folderWatch;

    /** What the label was worked out from: a change of either count or a parameter's move (on any
        thread) asks for it again. */
    std::atomic<bool> parametersMoved{ true };
    juce::uint32 shownChangeCount = 0, shownListChangeCount = 0;
    int timesLabelWorkedOut = 0;

    juce::Rectangle<int> labelBounds, headerStrip;
    juce::String shownLabel;
    AccessibleInfo labelInfo;
    float scale = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
    JUCE_DECLARE_NON_COPYABLE (PresetBar)
};
