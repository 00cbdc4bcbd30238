/*
 * Runs a row of preset buttons and the text label beside them, turning clicks and menu choices
 * into calls on the preset manager, the command object or the model. The label is kept as text:
 * update() works it out from the manager's current name, list position and modified mark, and
 * paintLabel() only draws the result. Parameter callbacks do no more than set an atomic flag,
 * which the next update() collects along with two change counts. Stepping and the menu both load
 * by name from a list fetched for that action, then refresh the label and repaint the host before
 * reporting a failure.
 */
#include "PresetBar.h"

#include "PresetCommands.h"
#include "presets/PresetManager.h"
#include "model/EditorModel.h"

PresetBar::PresetBar (EditorModel& modelToUse, PresetCommands& presetCommands, juce::Component& hostComponent)
    : model (modelToUse)
    , commands (presetCommands)
    , host (hostComponent)
    , folderWatch (modelToUse.getPresetManager())
    , labelInfo (juce::AccessibilityRole::staticText, "Preset", "The current preset.",
                 [this] { return getSpokenLabel(); })
{
    for (auto* button : { &prevButton, &nextButton, &saveButton, &initButton, &menuButton })
        host.addAndMakeVisible (*button);
    host.addAndMakeVisible (labelInfo);

    // Titles as a screen reader says them; each description is the button's tooltip.
    const struct
    {
        juce::Button& button;
        const char* title;
        const char* tooltip;
    } words[] = {
        { prevButton, "Previous preset", "Load the previous preset of the list." },
        { nextButton, "Next preset", "Load the next preset of the list." },
        { saveButton, "Save preset", "Save the settings into the current preset." },
        { initButton, "Initial preset", "Load the initial preset." },
        { menuButton, "Preset menu", "All presets, the preset commands and the pitch tracking." },
    };
    // The struct is const but holds a reference, so the button itself can still be changed here.
    for (const auto& [button, title, tooltip] : words)
    {
        button.setTitle (title);
        button.setTooltip (tooltip);
        button.setDescription (tooltip);
    }

    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };
    saveButton.onClick = [this]
    {
        commands.saveCurrentPreset();
        update();
    };
    initButton.onClick = [this]
    {
        model.getPresetManager().loadDefaultPreset();
        update();
        host.repaint();
    };
    menuButton.onClick = [this] { showMenu(); };

    // Listens to every parameter, since a move of any of them can change the modified mark.
    for (auto* parameter : model.getParameterTree().processor.getParameters())
        parameter->addListener (this);
    // The flag starts out true and no label has been worked out yet, so this call cannot take
    // update()'s early return.
    update();
}

PresetBar::~PresetBar()
{
    // The parameters keep plain pointers to their listeners, so each registration from the
    // constructor must be undone while the processor still exists.
    for (auto* parameter : model.getParameterTree().processor.getParameters())
        parameter->removeListener (this);
}

void PresetBar::setBounds (const EditorLayout& layout)
{
    prevButton.setBounds (layout.prevPresetButton);
    nextButton.setBounds (layout.nextPresetButton);
    saveButton.setBounds (layout.saveButton);
    initButton.setBounds (layout.initButton);
    menuButton.setBounds (layout.presetMenuButton);

    labelBounds = layout.presetLabel;
    labelInfo.setBounds (labelBounds);
    headerStrip = layout.headerStrip;
    scale = layout.scale;
}

// Expects a context with the host's origin, as labelBounds is in the host's coordinates.
void PresetBar::paintLabel (juce::Graphics& g) const
{
    if (!g.clipRegionIntersects (labelBounds))
        return;

    g.setColour (juce::Colour (0xff2d1e0d));
    g.setFont (juce::Font (15.0f * scale, juce::Font::bold));
    g.drawText (shownLabel, labelBounds, juce::Justification::centred, true);
}

void PresetBar::update()
{
    const auto& presets = model.getPresetManager();
    const auto changeCount = presets.getChangeCount();
    const auto listChangeCount = presets.getPresetListChangeCount();
    // The flag is cleared before the work, not after: a parameter that moves meanwhile sets it
    // again, and the next call picks that up.
    const bool moved = parametersMoved.exchange (false);
    if (!moved && changeCount == shownChangeCount && listChangeCount == shownListChangeCount && timesLabelWorkedOut > 0)
        return;

    auto label = workOutLabelText();
    ++timesLabelWorkedOut;
    // Read after the work: working the label out may list the folder, which moves the list count.
    shownChangeCount = changeCount;
    // If the list count moved during the work, the old value stays so that the next call works the
    // label out again. With 3 shown, 4 read before and 5 after, 3 is kept; the next call finds 5,
    // and settles on it if it holds still.
    shownListChangeCount = presets.getPresetListChangeCount() == listChangeCount ? listChangeCount : shownListChangeCount;
    // Further parameter moves on an already marked preset give the same text, and so cost no
    // repaint or screen reader notice.
    if (label != shownLabel)
    {
        shownLabel = std::move (label);
        host.repaint (headerStrip);
        labelInfo.valueTextChanged();
    }
}

juce::String PresetBar::getLabelText()
{
    update();
    return shownLabel;
}

void PresetBar::stepPreset (int delta)
{
    auto& presets = model.getPresetManager();
    const auto names = presets.getPresetNames();
    const int numNames = names.size();
    if (numNames == 0)
        return;

    // A current name missing from the list counts as the first entry.
    const int current = juce::jmax (names.indexOf (presets.getCurrentPresetName()), 0);
    juce::String firstFailure;
    int failures = 0;
    // Runs up to numNames inclusive, so the last try is the starting entry itself; a list of one
    // reloads that preset.
    for (int steps = 1; steps <= numNames; ++steps)
    {
        // C++'s % keeps the sign, hence the second round: from entry 0 of 5 with delta -1, -1 % 5
        // is -1, plus 5 is 4, the last entry.
        const int next = ((current + steps * delta) % numNames + numNames) % numNames;
        const auto loaded = presets.loadPreset (names[next]);
        if (loaded.wasDone())
            break;
        // Only the first reason is kept; later failures are just counted.
        if (failures++ == 0)
            firstFailure = loaded.reason;
    }
    update();
    host.repaint();

    // Three failures add " 2 more presets did not load either." to the first reason, two add " 1
    // more preset".
    if (failures > 1)
        firstFailure << " " << (failures - 1) << (failures == 2 ? " more preset" : " more presets")
                     << " did not load either.";
    // Reached even when a later preset did load, so the user learns why one was passed over.
    if (failures > 0)
        commands.showFailedLoad (firstFailure);
}

juce::String PresetBar::workOutLabelText() const
{
    const auto& presets = model.getPresetManager();
    const auto current = presets.getCurrentPresetName();

    // A name missing from the list (deleted, or restored from elsewhere) shows no number: another
    // preset's would pass it off as that one.
    constexpr int minimumDigits = 2;
    // Index 0 shows as "01" and index 99 as "100": the padding sets a minimum width, not a limit.
    const auto index = presets.indexOfPreset (current);
    const auto number = index < 0 ? juce::String() : juce::String (index + 1).paddedLeft ('0', minimumDigits) + "  ";

    return number + PresetManager::getDisplayName (current).toUpperCase() + (presets.isModified() ? " *" : "");
}

// Asks the manager directly rather than reading shownLabel, and leaves out the number and the
// capitals.
juce::String PresetBar::getSpokenLabel() const
{
    const auto& presets = model.getPresetManager();
    return PresetManager::getDisplayName (presets.getCurrentPresetName()) + (presets.isModified() ? ", modified" : "");
}

juce::PopupMenu PresetBar::createPresetMenu (const juce::StringArray& names, const juce::String& currentName)
{
    juce::PopupMenu menu;
    // IDs start at 1 because a popup menu returns 0 when dismissed. The tick compares stored
    // names, not display names.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, PresetManager::getDisplayName (names[i]), true, names[i] == currentName);
    return menu;
}

void PresetBar::addPitchTrackingSection (juce::PopupMenu& menu, PitchTracking current)
{
    menu.addSeparator();
    menu.addSectionHeader ("Pitch tracking");
    menu.addItem (classicTrackingItemId, "Classic", true, current == PitchTracking::classic);
    menu.addItem (preciseTrackingItemId, "Precise", true, current == PitchTracking::precise);
}

juce::PopupMenu PresetBar::createMenu (const juce::StringArray& names) const
{
    const auto currentName = model.getPresetManager().getCurrentPresetName();
    auto menu = createPresetMenu (names, currentName);
    PresetCommands::addToMenu (menu, currentName);
    addPitchTrackingSection (menu, model.getPitchTracking());
    return menu;
}

void PresetBar::showMenu()
{
    // The callback gets its own copy of these names, so a chosen ID still means the entry the user
    // saw if the list changes while the menu is open.
    const auto names = model.getPresetManager().getPresetNames();
    auto menu = createMenu (names);

    // The choice may arrive after the window has closed: the callback holds a weak reference, not `this`.
    juce::WeakReference<PresetBar> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        [safeThis, names] (int result) { handleMenuResult (safeThis, names, result); });
}

void PresetBar::handleMenuResult (juce::WeakReference<PresetBar> weakBar, const juce::StringArray& names, int result)
{
    auto* bar = weakBar.get();
    if (bar == nullptr)
        return;
    // Command and tracking IDs are sorted out first; what remains is a dismissal or a position in
    // names.
    if (PresetCommands::isCommand (result))
    {
        bar->commands.run (result);
        return;
    }

    if (result == classicTrackingItemId || result == preciseTrackingItemId)
    {
        bar->model.setPitchTracking (result == preciseTrackingItemId ? PitchTracking::precise
                                                                              : PitchTracking::classic);
        bar->update();
        bar->host.repaint();
        return;
    }

    // Item IDs are list index + 1; 0 means the menu was dismissed.
    if (result < 1 || result > names.size())
        return;

    // ID 3 loads names[2]. The label and host are refreshed whether or not the load succeeded.
    const auto loaded = bar->model.getPresetManager().loadPreset (names[result - 1]);
    bar->update();
    bar->host.repaint();
    if (!loaded.wasDone())
        bar->commands.showFailedLoad (loaded.reason);
}
