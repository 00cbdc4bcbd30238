/*
 * Exercises the preset bar through its buttons and its menu, and checks the current preset name,
 * the label and the error dialog that follow. Buttons are clicked by calling their handlers
 * directly, and menu choices by passing an item ID to PresetBar::handleMenuResult, so no menu has
 * to be shown. The label combines the preset's place in the list, its name in capitals and a star
 * once the state differs from the preset. The tests on damaged files write real user presets and
 * then shorten them on disk.
 */
#include "EditorFixture.h"
#include "processor/ParameterIds.h"

#include <functional>

namespace
{
class PresetBarTest : public EditorFixture
{
protected:
    // Runs the handler directly, so its effect is there when the call returns. The button must
    // have an onClick set, as calling an empty one throws.
    void click (const juce::String& text) { button (text).onClick(); }

    juce::String label() const { return editor->getPresetBar().getLabelText(); }

    // Holds copies, so a list of these outlives the menu it was read from; some tests pass itemsOf
    // a temporary menu.
    struct MenuItem
    {
        int id;
        juce::String text;
        bool ticked;
    };

    static std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuItem> items;
        // The iterator starts before the first item, so next() must succeed before getItem() is
        // used. Separators and headings are visited too, submenus are not entered.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isTicked });
        }
        return items;
    }

    /** Cuts a preset file to its first 60 bytes, as a full disk or a crash leaves one. */
    static void cutShort (const juce::File& file)
    {
        // The file must hold at least 60 bytes, since that many are taken from this block. A
        // failed ASSERT leaves this helper, not the test that called it.
        juce::MemoryBlock whole;
        ASSERT_TRUE (file.loadFileAsData (whole));
        ASSERT_TRUE (file.replaceWithData (whole.getData(), 60));
    }
};
} // namespace

TEST_F (PresetBarTest, StepsThroughTheFactoryPresetsWithWrapAround)
{
    EXPECT_EQ (label(), "01  DEEP FOUNDATION");

    click (">");
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/02 Bass Glue");
    click ("<");
    // The first step back returns to preset 01, this one passes the start of the list and lands on
    // 04. The ">" further down wraps the other way.
    click ("<");
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/04 Wreck the Trawl");
    EXPECT_EQ (label(), "04  WRECK THE TRAWL");
    click (">");
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/01 Deep Foundation");
}

TEST_F (PresetBarTest, ACurrentNameMissingFromTheListCountsAsTheFirst)
{
    // Stepping starts from the first, but the label gives it no other preset's number.
    presets().setCurrentPresetName ("Live/Gone");
    // No number in front and no double space: the name is simply shown in capitals.
    EXPECT_EQ (label(), "LIVE/GONE");

    // Counted as index 0, so the next one is index 1, the second preset.
    click (">");
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/02 Bass Glue");

    presets().setCurrentPresetName ("Live/Gone");
    // One before index 0 wraps to the end of the list. The missing name had to be set again,
    // because the click before loaded a real preset.
    click ("<");
    EXPECT_EQ (presets().getCurrentPresetName(), presets().getPresetNames().strings.getLast());
}

TEST_F (PresetBarTest, TheLabelIsWorkedOutWhenWhatItShowsChangesNotPerTickOrPaint)
{
    auto& bar = editor->getPresetBar();
    editor->setSize (1280, 720);
    // Stands for a while of idle running: 30 timer ticks and two repaints.
    auto ticksAndPaints = [this]
    {
        for (int i = 0; i < 30; ++i)
            editor->tick();
        paintEditor();
        paintEditor();
    };
    // A first round lets the label settle after the resize before its count is taken as the
    // baseline.
    ticksAndPaints();
    auto worked = bar.getTimesLabelWorkedOut();
    ticksAndPaints();
    EXPECT_EQ (bar.getTimesLabelWorkedOut(), worked) << "worked out with nothing changed";

    // The order matters, as each change builds on the one before. "Mine/Later" is first just a
    // name without an entry in the list, so it gets no number; once saved under that name it comes
    // after the four factory presets and is shown as 05.
    const struct
    {
        const char* what;
        std::function<void()> change;
        const char* label;
    } changes[] = {
        { "a parameter", [this] { setParameter (ParameterIds::bite, 0.9f); }, "01  DEEP FOUNDATION *" },
        { "the preset name", [this] { presets().loadFactoryPreset ("Factory/03 Small Speaker"); }, "03  SMALL SPEAKER" },
        { "the name from the host", [this] { presets().setCurrentPresetName ("Mine/Later"); }, "MINE/LATER" },
        { "the kept list", [this] { presets().savePresetAs ("Mine/Later", true); }, "05  MINE/LATER" },
    };
    for (const auto& [what, change, expected] : changes)
    {
        change();
        ticksAndPaints();
        EXPECT_GT (bar.getTimesLabelWorkedOut(), worked) << what;
        // One or two workings-out are accepted per change, far fewer than the 30 ticks and two
        // paints that follow it.
        EXPECT_LE (bar.getTimesLabelWorkedOut(), worked + 2) << what;
        EXPECT_EQ (label(), expected) << what;
        // The next change is measured from here.
        worked = bar.getTimesLabelWorkedOut();
    }
}

TEST_F (PresetBarTest, LabelPrintsThreeDigitNumbersInFull)
{
    constexpr int numUserPresets = 120;
    for (int i = 0; i < numUserPresets; ++i)
        presets().savePresetAs ("Mine/Take " + juce::String (i), true);

    const auto names = presets().getPresetNames();
    ASSERT_EQ (names.size(), 4 + numUserPresets);

    // Indexes are zero-based and the label counts from one: 8 gives "09", 98 gives "99", 99 gives
    // "100", and 123 is the last of the 4 + 120 entries, "124".
    for (int index : { 8, 98, 99, 123 })
    {
        presets().setCurrentPresetName (names[index]);
        // Padding only adds zeros up to two digits and never cuts a longer number.
        const auto expectedNumber = juce::String (index + 1).paddedLeft ('0', 2);
        EXPECT_EQ (label(), expectedNumber + "  " + names[index].toUpperCase());
    }
}

TEST_F (PresetBarTest, ModifiedMarkFollowsKnobMovesLoadsAndSaves)
{
    auto& depth = knob ("DEPTH");
    // The synchronous notification carries the move to the parameter before the call returns, so
    // the label can be read right away.
    depth.setValue (0.8, juce::sendNotificationSync);
    EXPECT_EQ (label(), "01  DEEP FOUNDATION *");

    click (">");
    EXPECT_EQ (label(), "02  BASS GLUE");

    knob ("MIX").setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (label(), "02  BASS GLUE *");
    click ("SAVE");
    EXPECT_EQ (label(), "02  BASS GLUE");
    // Saving over a factory preset's name leaves a preset file of that name on disk.
    EXPECT_TRUE (PresetManager::getPresetFile ("Factory/02 Bass Glue").existsAsFile());

    depth.setValue (0.1, juce::sendNotificationSync);
    // INIT loads the first preset, which discards the 0.1 just set and brings back the default of
    // 0.45.
    click ("INIT");
    EXPECT_EQ (label(), "01  DEEP FOUNDATION");
    EXPECT_NEAR (parameterValue (ParameterIds::sub), 0.45f, 1.0e-6f);
}

TEST_F (PresetBarTest, MenuListsDisplayNamesAndTicksTheCurrentOne)
{
    presets().savePresetAs ("Live/Club", true);
    const auto names = presets().getPresetNames();
    // Display names lose the "Factory/" folder and the number, while a user's own folder stays:
    // "Live/Club".
    const auto items = itemsOf (PresetBar::createPresetMenu (names, "Factory/03 Small Speaker"));

    ASSERT_EQ (items.size(), 5u);
    const char* expectedTexts[] = { "Deep Foundation", "Bass Glue", "Small Speaker", "Wreck the Trawl", "Live/Club" };
    for (size_t i = 0; i < items.size(); ++i)
    {
        // IDs start at 1 because a popup menu returns 0 when it is dismissed.
        EXPECT_EQ (items[i].id, (int) i + 1);
        EXPECT_EQ (items[i].text, expectedTexts[i]);
        EXPECT_EQ (items[i].ticked, i == 2) << items[i].text;
    }

    // Case matters: nothing is ticked for a name that only differs in case.
    for (const auto& item : itemsOf (PresetBar::createPresetMenu (names, "factory/03 small speaker")))
        EXPECT_FALSE (item.ticked);
}

TEST_F (PresetBarTest, MenuResultLoadsFromItsOwnCopyAndIgnoresDismissal)
{
    // Differs from the manager's list on purpose: ID 2 means Small Speaker here but Bass Glue
    // there, so the result shows which list was used.
    const juce::StringArray namesWhenOpened{ "Factory/01 Deep Foundation", "Factory/03 Small Speaker" };
    juce::WeakReference<PresetBar> bar (&editor->getPresetBar());

    // 0 is a dismissed menu; -1 and 3 lie outside the valid IDs 1 and 2.
    for (int outOfRange : { 0, -1, 3 })
    {
        PresetBar::handleMenuResult (bar, namesWhenOpened, outOfRange);
        EXPECT_EQ (presets().getCurrentPresetName(), "Factory/01 Deep Foundation");
    }

    PresetBar::handleMenuResult (bar, namesWhenOpened, 2);
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/03 Small Speaker");
}

TEST_F (PresetBarTest, MenuResultAfterTheEditorClosedDoesNothing)
{
    juce::WeakReference<PresetBar> bar (&editor->getPresetBar());
    // Destroys the bar with its editor, which turns the weak reference null. The processor and its
    // presets live on, so the current name can still be checked.
    editor.reset();

    PresetBar::handleMenuResult (bar, { "Factory/02 Bass Glue" }, 1);
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/01 Deep Foundation");
}

TEST_F (PresetBarTest, MenuEndsWithThePitchTrackingSectionTickingTheCurrentChoice)
{
    const auto names = presets().getPresetNames();
    for (const auto current : { PitchTracking::classic, PitchTracking::precise })
    {
        auto menu = PresetBar::createPresetMenu (names, "Factory/01 Deep Foundation");
        PresetBar::addPitchTrackingSection (menu, current);
        const auto items = itemsOf (menu);

        // The preset list keeps its IDs; the section follows a separator and its heading.
        ASSERT_EQ (items.size(), (size_t) names.size() + 4);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (items[(size_t) i].id, i + 1);
        const auto* section = &items[(size_t) names.size()];
        EXPECT_EQ (section[0].id, 0); // separator
        EXPECT_EQ (section[1].text, "Pitch tracking");
        EXPECT_EQ (section[2].id, PresetBar::classicTrackingItemId);
        EXPECT_EQ (section[2].text, "Classic");
        EXPECT_EQ (section[2].ticked, current == PitchTracking::classic);
        EXPECT_EQ (section[3].id, PresetBar::preciseTrackingItemId);
        EXPECT_EQ (section[3].text, "Precise");
        EXPECT_EQ (section[3].ticked, current == PitchTracking::precise);
    }
}

TEST_F (PresetBarTest, ChoosingATrackerSetsItAndLoadsNoPreset)
{
    juce::WeakReference<PresetBar> bar (&editor->getPresetBar());
    const juce::StringArray names{ "Factory/02 Bass Glue" };

    // A new instance is Precise: Classic is the change, Precise its undoing.
    PresetBar::handleMenuResult (bar, names, PresetBar::classicTrackingItemId);
    EXPECT_EQ (processor->getPitchTracking(), PitchTracking::classic);
    EXPECT_EQ (presets().getCurrentPresetName(), "Factory/01 Deep Foundation");
    // The tracker counts towards the modified mark, and the mark goes once the choice is undone:
    // it follows the state, not the fact that something was touched.
    EXPECT_EQ (label(), "01  DEEP FOUNDATION *");

    PresetBar::handleMenuResult (bar, names, PresetBar::preciseTrackingItemId);
    EXPECT_EQ (processor->getPitchTracking(), PitchTracking::precise);
    EXPECT_EQ (label(), "01  DEEP FOUNDATION");
}

TEST_F (PresetBarTest, ADamagedPresetIsSteppedPastAndSaysSo)
{
    // Three user presets, the middle one a file cut short, in whatever order the system lists them.
    for (const auto* name : { "A good", "B broken", "C good" })
        ASSERT_TRUE (presets().savePresetAs (name, false).wasDone());
    // Cut after saving, so the preset is still listed but can no longer be read.
    cutShort (PresetManager::getPresetFile ("B broken"));

    const auto names = presets().getPresetNames();
    const int n = names.size();
    ASSERT_EQ (n, (int) factoryPresets.size() + 3);
    auto& dialog = editor->getPresetCommands().getDialog();
    for (const auto* direction : { ">", "<" })
    {
        const int delta = juce::String (direction) == ">" ? 1 : -1;
        for (int start = 0; start < n; ++start)
        {
            // Cannot be loaded, so it cannot serve as a starting point.
            if (names[start] == "B broken")
                continue;
            presets().loadPreset (names[start]);
            click (direction);

            // Adding n keeps the sum from going negative: with 7 presets, "<" from 0 gives (0 - 1
            // + 7) % 7 = 6. If the broken one is hit, the same step is taken once more in the same
            // direction.
            auto expected = (start + delta + n) % n;
            const bool skipsBroken = names[expected] == "B broken";
            if (skipsBroken)
                expected = (expected + delta + n) % n;
            EXPECT_EQ (presets().getCurrentPresetName(), names[expected]) << direction << " from " << names[start];
            EXPECT_EQ (dialog.isVisible(), skipsBroken) << direction << " from " << names[start];
            if (skipsBroken)
            {
                EXPECT_EQ (dialog.getTitle(), "Load preset");
                EXPECT_EQ (dialog.getMessage(), "Cannot read the preset file of \"B broken\".");
            }
            // Otherwise the dialog of this round would still be visible in the next one.
            dialog.close();
        }
    }

    // Chosen from the menu, it changes nothing and says so as a failed save does.
    presets().loadPreset ("A good");
    // An edit that a load would overwrite: the 0.9 and the star in the label both have to survive
    // the failed choice.
    setParameter (ParameterIds::sub, 0.9f);
    const juce::WeakReference<PresetBar> bar (&editor->getPresetBar());
    // The list index plus one is the menu ID.
    PresetBar::handleMenuResult (bar, names, names.indexOf ("B broken") + 1);
    EXPECT_EQ (presets().getCurrentPresetName(), "A good");
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::sub), 0.9f);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Load preset");
    EXPECT_EQ (dialog.getMessage(), "Cannot read the preset file of \"B broken\".");
    EXPECT_EQ (label(), juce::String (names.indexOf ("A good") + 1).paddedLeft ('0', 2) + "  A GOOD *");
}

TEST_F (PresetBarTest, StepsPastEveryDamagedPresetInARowAndCountsThem)
{
    for (const auto* name : { "Broken 1", "Broken 2", "Broken 3" })
    {
        ASSERT_TRUE (presets().savePresetAs (name, false).wasDone());
        cutShort (PresetManager::getPresetFile (name));
    }

    // From the last factory preset, ">" passes all three user files and wraps to the first.
    presets().loadFactoryPreset (factoryPresets.back().name);
    // The last factory preset is index 3 and the broken files take 4 to 6, so the step ends at 7 %
    // 7 = 0.
    click (">");
    EXPECT_EQ (presets().getCurrentPresetName(), factoryPresets.front().name);
    const auto message = editor->getPresetCommands().getDialog().getMessage();
    // Which of the three is named depends on the order in which the files are listed, so only the
    // common start is compared; the other two are counted at the end.
    EXPECT_TRUE (message.startsWith ("Cannot read the preset file of \"Broken ")) << message;
    EXPECT_TRUE (message.endsWith (" 2 more presets did not load either.")) << message;
    EXPECT_FALSE (message.containsChar ('\n'));
}
