#pragma once

#include "FolderOpener.h"
#include "LowkraftKnobSlider.h"
#include "LowkraftLookAndFeel.h"
#include "OverlayLayer.h"
#include "PresetDialog.h"
#include "engine/EngineTypes.h"

#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class LowkraftAudioProcessor;
class MassDisplay;
class SegmentMeter;

/** The plug-in window, for the host and the standalone program alike: a header with the preset bar,
    the meters around the mass display, four large knobs, four switches and two small knobs. Laid out
    on a 1280 x 720 design that scales with the window's width (see EditorLayout). */
class LowkraftAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit LowkraftAudioProcessorEditor (LowkraftAudioProcessor&);
    ~LowkraftAudioProcessorEditor() override;

    /** The background, drawn from an image kept for the current size and pixel scale (painted afresh
        into it when one of them has changed), then the preset label's text. */
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Whether painted images are kept between paints (the default) or everything is painted
        afresh every time, which gives the same pixels; the comparison of the two proves it. */
    void setKeepsPaintedImages (bool shouldKeep);

    /** About 30 times a second: feeds and repaints the displays, notices a new preset label and the
        end of a readout hold. */
    void timerCallback() override;

    // Preset bar.
    /** Loads the previous (-1) or next (+1) preset of the list, wrapping at both ends. */
    void stepPreset (int delta);
    void showPresetMenu();
    /** "01  DEEP FOUNDATION", with " *" once the parameters differ from the loaded preset. */
    juce::String getPresetLabelText() const;

    /** One item per name (ID = index + 1) under its display name, the current one ticked. */
    static juce::PopupMenu createPresetMenu (const juce::StringArray& names, const juce::String& currentName);
    /** The "Pitch tracking" section at the end of the "..." menu: a separator, the heading and
        Classic and Precise, the current one ticked. */
    static void addPitchTrackingSection (juce::PopupMenu& menu, PitchTracking current);
    static constexpr int classicTrackingItemId = 1000101;
    static constexpr int preciseTrackingItemId = 1000102;

    /** What a finished preset menu does; safe after the editor has gone (it then does nothing). */
    static void handlePresetMenuResult (juce::Component::SafePointer<LowkraftAudioProcessorEditor> editor,
                                        const juce::StringArray& names, int result);

    /** The commands under the preset list. Their IDs lie far above any preset's (1..N) and below
        the menu's other sections. */
    enum PresetCommand
    {
        saveAsCommand = 1000001,
        renameCommand,
        deleteCommand,
        restoreFactoryCommand,
        showFolderCommand,
        lastPresetCommand = showFolderCommand
    };

    /** After a separator: Save as, Rename and Delete (for a user preset whose file exists),
        Restore factory preset (for a factory name that a user file shadows), Show preset folder. */
    static void addPresetCommands (juce::PopupMenu& menu, const juce::String& currentName);
    void runPresetCommand (int command);

    /** The Save as dialog, holding the current name (a factory preset's title without its number,
        since factory names are not for user files). */
    void showSaveAsDialog();
    void showRenameDialog();
    void confirmDeletePreset();
    void confirmRestoreFactoryPreset();
    /** Opens the user preset folder in the file manager; if none opens, the dialog shows its path. */
    void showPresetFolder();
    PresetDialog& getPresetDialog() { return presetDialog; }

    // Knob readouts and the typed value entry.
    /** Editing, pressed, under the pointer, or still within its hold after release. */
    bool isReadoutActive (const LowkraftKnobSlider&) const;
    juce::Rectangle<int> getReadoutBounds (const LowkraftKnobSlider&) const;
    juce::String getValueEditText (const LowkraftKnobSlider&) const;
    void openValueEntry (LowkraftKnobSlider&);
    void commitValueEntry();
    void cancelValueEntry();

private:
    static constexpr int numKnobs = 6;
    static constexpr int numLargeKnobs = 4;

    void setupKnob (LowkraftKnobSlider&, const juce::String& label);
    void handleKnobInteraction (LowkraftKnobSlider&, bool released);
    void handleKnobValueChange (LowkraftKnobSlider&);
    void closeValueEntry (LowkraftKnobSlider& knob);

    void finishSaveAs (const juce::String& typedName, bool replaceConfirmed);
    void finishRename (const juce::String& oldName, const juce::String& typedName);
    /** Closes the dialog after a done operation, or shows why it was not done. */
    void showOutcome (const juce::String& title, const PresetManager::FileResult& result);

    std::array<LowkraftKnobSlider*, numKnobs> allKnobs();
    std::array<const LowkraftKnobSlider*, numKnobs> allKnobs() const;
    bool isLargeKnob (const LowkraftKnobSlider&) const;
    /** The parameter ID of one of the six knobs. */
    const char* parameterIdOf (const LowkraftKnobSlider&) const;
    /** Active by press, hover or hold; the editing state is tested separately by the callers. */
    bool isPressedHoveredOrHeld (const LowkraftKnobSlider&) const;
    float scale() const;

    /** Everything the background shows but the preset label's text, painted straight into the
        context. */
    void paintBackground (juce::Graphics&);
    void paintPresetLabel (juce::Graphics&);
    /** Draws the kept background, first painting it if it does not fit; false (nothing drawn) when
        the context's pixels do not line up with whole pixels of a kept image. */
    bool drawKeptBackground (juce::Graphics&);
    /** The knob readouts, the "0" and "100" marks and the switch captions, over every child but the
        tooltip. */
    void paintReadoutsAndCaptions (juce::Graphics&);

    LowkraftAudioProcessor& audioProcessor;

    // Declared before every child so that it outlives them all.
    std::unique_ptr<LowkraftLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<MassDisplay> massDisplay;
    std::unique_ptr<SegmentMeter> inputMeter;
    std::unique_ptr<SegmentMeter> outputMeter;

    LowkraftKnobSlider depthKnob, weightKnob, biteKnob, movementKnob, mixKnob, outputKnob;

    juce::ToggleButton monoLowsButton{ "MONO LOWS" }, followButton{ "FOLLOW" }, driveButton{ "DRIVE" },
        killTrenchButton{ "KILL TRENCH" };

    juce::TextButton prevPresetButton{ "<" }, nextPresetButton{ ">" }, saveButton{ "SAVE" }, initButton{ "INIT" },
        presetMenuButton{ "..." };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::unique_ptr<ButtonAttachment> monoLowsAttachment, followAttachment, driveAttachment, killTrenchAttachment;

    juce::TextEditor valueEntry;
    LowkraftKnobSlider* editingKnob = nullptr;
    LowkraftKnobSlider* lastReleasedKnob = nullptr;
    juce::uint32 readoutHoldUntilMs = 0;
    bool anyReadoutActive = false;
    juce::String presetLabel;

    /** The background as last painted, with what it depends on. */
    struct KeptBackground
    {
        juce::Image image;
        int width = 0, height = 0;
        float pixelScale = 0.0f;
    };
    KeptBackground keptBackground;
    bool keepsPaintedImages = true;

    // Added last, so that it lies over every child except the tooltip window.
    std::unique_ptr<OverlayLayer> readoutLayer;

    // Brought in front of every other child, the readout layer and the tooltip window included,
    // whenever it opens.
    PresetDialog presetDialog;
    FolderOpener folderOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowkraftAudioProcessorEditor)
};
