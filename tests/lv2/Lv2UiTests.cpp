// The plug-ins' UI module in a host of the tests' own that embeds it in an X window, with the
// plug-in running beside it: what it shows, what its controls write, what the plug-in sends it, and
// what it leaves behind. Runs on a virtual display (on-virtual-display.sh).
#include "RenderComparison.h"
#include "UiTestHost.h"
#include "editor/EditorLayout.h"
#include "support/FactoryPresetTable.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <cstdlib>
#include <filesystem>

using namespace Lv2TestHost;
using namespace RenderComparison;
using UiTestHost::Session;

namespace
{
/** The UI's presets go to a user folder of the test's own. */
class IsolatedHome : public testing::Environment
{
public:
    void SetUp() override
    {
        home = std::filesystem::temp_directory_path() / ("lowkraft-lv2-ui-home-" + std::to_string (getpid()));
        std::filesystem::create_directories (home);
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all (home); }

private:
    std::filesystem::path home;
};
[[maybe_unused]] auto* const isolatedHome = testing::AddGlobalTestEnvironment (new IsolatedHome);

const EditorLayout& layout()
{
    static const EditorLayout atDesignSize = EditorLayout::compute (1280, 720);
    return atDesignSize;
}

std::vector<std::uint32_t> pixelsOf (Session& session, const juce::Rectangle<int>& area)
{
    return session.pixels (area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

/** Opens the UI with the pointer resting outside it (a hovered knob shows its readout). */
bool openAway (Session& session)
{
    if (!session.open())
        return false;
    session.movePointerTo (1350, 760);
    session.idleFor (200);
    return true;
}

/** How many pixels differ by more than two levels in a colour: painting a part afresh may
    round a blended pixel a level otherwise than painting the whole. */
int pixelsApart (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.size() != b.size())
        return static_cast<int> (std::max (a.size(), b.size()));
    int apart = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs (static_cast<int> ((a[i] >> shift) & 0xff) - static_cast<int> ((b[i] >> shift) & 0xff)) > 2)
            {
                ++apart;
                break;
            }
    return apart;
}

int countEntries (const char* folder)
{
    int count = 0;
    if (DIR* directory = opendir (folder))
    {
        while (readdir (directory) != nullptr)
            ++count;
        closedir (directory);
    }
    return count;
}

const juce::Rectangle<int> depthKnob = layout().largeKnobs[0];
const juce::Rectangle<int> weightKnob = layout().largeKnobs[1];
const juce::Rectangle<int> driveSwitch = layout().toggles[2];
} // namespace

/** Every case runs with the module loaded directly and as lilv and suil load it. */
class Lv2Ui : public testing::TestWithParam<UiTestHost::Loading>
{
};
INSTANTIATE_TEST_SUITE_P (BothWaysOfLoading, Lv2Ui,
                          testing::Values (UiTestHost::Loading::directly, UiTestHost::Loading::throughSuil),
                          [] (const testing::TestParamInfo<UiTestHost::Loading>& loadingInfo)
                          { return std::string (UiTestHost::nameOf (loadingInfo.param)); });

#define SKIP_WITHOUT_DISPLAY(session)                              \
    if (!(session).hasDisplay())                                   \
        GTEST_SKIP() << "no X display (run on-virtual-display.sh)"; \
    ASSERT_NE (UiTestHost::descriptor(), nullptr)

TEST_P (Lv2Ui, OpensInsideTheHostsWindowAtTheEditorsSize)
{
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.uri);
        Session session (variant, GetParam());
        SKIP_WITHOUT_DISPLAY (session);
        ASSERT_TRUE (openAway (session));
        const auto [parent, size] = session.widgetPlace();
        EXPECT_EQ (parent, session.parent);
        EXPECT_EQ (size, std::make_pair (1280, 720));
        EXPECT_EQ (session.reportedSize, std::make_pair (1280, 720));
        // Opening writes nothing: the host's values stay as they are.
        EXPECT_TRUE (session.controlWrites.empty());
    }
}

TEST_P (Lv2Ui, TakesTheSizeTheHostGivesAndScalesTheEditorToIt)
{
    Session session (variants[0], GetParam());
    SKIP_WITHOUT_DISPLAY (session);
    ASSERT_TRUE (openAway (session));
    ASSERT_TRUE (session.resizeTo (1920, 1080));
    EXPECT_EQ (session.widgetPlace().second, std::make_pair (1920, 1080));
    // The preset label's amber, where the larger layout puts it.
    const auto label = EditorLayout::compute (1920, 1080).presetLabel.getCentre();
    const auto pixel = session.pixels (label.x, label.y, 1, 1);
    ASSERT_EQ (pixel.size(), 1u);
    EXPECT_GT ((pixel[0] >> 16) & 0xff, 200u);
    EXPECT_LT (pixel[0] & 0xff, 110u);
    // Not of the editor's shape: the editor takes the largest 16:9 size that fits.
    ASSERT_TRUE (session.resizeTo (1500, 1000));
    EXPECT_EQ (session.widgetPlace().second, std::make_pair (1500, 1000));
}

TEST_P (Lv2Ui, WithoutAHostWindowItIsAWindowOfItsOwnThatTheHostShowsAndHides)
{
    Session session (variants[0], GetParam());
    SKIP_WITHOUT_DISPLAY (session);
    ASSERT_TRUE (session.open (false));
    EXPECT_NE (session.widgetPlace().first, session.parent);
    EXPECT_FALSE (session.isWidgetViewable());
    ASSERT_TRUE (session.show (true));
    EXPECT_TRUE (session.isWidgetViewable());
    ASSERT_TRUE (session.show (false));
    EXPECT_FALSE (session.isWidgetViewable());
}

TEST_P (Lv2Ui, ShowsThePortsValuesWhenItOpensAndWhenTheHostChangesThem)
{
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.uri);
        // Opened on Depth 80 % and Drive on.
        std::vector<std::uint32_t> depthAt80, driveOn, weightThen;
        {
            Session session (variant, GetParam());
            SKIP_WITHOUT_DISPLAY (session);
            session.plugin.setPort (0, 80.0f);
            session.plugin.setPort (6, 1.0f);
            ASSERT_TRUE (openAway (session));
            depthAt80 = pixelsOf (session, depthKnob);
            driveOn = pixelsOf (session, driveSwitch);
            weightThen = pixelsOf (session, weightKnob);
        }
        // Opened on the defaults, then the host moves the same two ports.
        Session session (variant, GetParam());
        ASSERT_TRUE (openAway (session));
        EXPECT_GT (pixelsApart (pixelsOf (session, depthKnob), depthAt80), 100);
        EXPECT_GT (pixelsApart (pixelsOf (session, driveSwitch), driveOn), 100);
        EXPECT_EQ (pixelsApart (pixelsOf (session, weightKnob), weightThen), 0);
        session.sendPort (0, 80.0f);
        session.sendPort (6, 1.0f);
        session.sendPort (10, 1.0f); // tracking: Precise
        session.idleFor (300);
        // As opened there, but for a pixel here and there of a lamp's glow.
        EXPECT_LT (pixelsApart (pixelsOf (session, depthKnob), depthAt80), depthKnob.getWidth() * depthKnob.getHeight() / 100);
        EXPECT_LT (pixelsApart (pixelsOf (session, driveSwitch), driveOn), driveSwitch.getWidth() * driveSwitch.getHeight() / 100);
        // The host's own changes are not written back to it.
        EXPECT_TRUE (session.controlWrites.empty());
        for (const auto& write : session.controlWrites)
            ADD_FAILURE() << "written: port " << write.port << " = " << write.value;
    }
}

namespace
{
/** Drags the Depth knob up by 48 pixels. */
void dragDepthUp (Session& session)
{
    const auto centre = depthKnob.getCentre();
    session.movePointerTo (centre.x, centre.y);
    session.pressButton (true);
    for (int step = 1; step <= 6; ++step)
        session.movePointerTo (centre.x, centre.y - 8 * step);
    session.pressButton (false);
    session.movePointerTo (1350, 760);
}

/** Gives the window the keyboard focus with a click on the mass display (which takes none
    itself), walks the focus with Tab until it rings the Depth knob, then presses Up five times. */
void keyDepthUp (Session& session)
{
    const auto display = layout().massDisplay.getCentre();
    session.click (display.x, display.y);
    session.movePointerTo (1350, 760);
    const auto ringed = depthKnob.expanded (8);
    const auto unfocused = pixelsOf (session, ringed);
    bool focused = false;
    for (int tab = 0; tab < 30 && !focused; ++tab)
    {
        session.pressKey (XK_Tab);
        session.idleFor (60);
        focused = pixelsApart (pixelsOf (session, ringed), unfocused) > 50;
    }
    ASSERT_TRUE (focused) << "Tab never reached the Depth knob";
    for (int press = 0; press < 5; ++press)
        session.pressKey (XK_Up);
    session.idleFor (100);
}
} // namespace

TEST_P (Lv2Ui, TheMouseOrKeysOnAKnobWriteItsPortInGesturesAndTheSoundFollowsAsTheRenderTools)
{
    const struct
    {
        const char* what;
        void (*turn) (Session&);
    } ways[]{ { "a drag", dragDepthUp }, { "Tab and Up", keyDepthUp } };
    for (const auto& variant : variants)
        for (const auto& way : ways)
        {
            SCOPED_TRACE (std::string (variant.uri) + ", " + way.what);
            Session session (variant, GetParam());
            SKIP_WITHOUT_DISPLAY (session);
            ASSERT_TRUE (openAway (session));
            way.turn (session);
            if (HasFatalFailure())
                return;

            ASSERT_GE (session.touches.size(), 2u);
            EXPECT_EQ (session.touches.front().port, 0u);
            EXPECT_TRUE (session.touches.front().grabbed);
            EXPECT_EQ (session.touches.back().port, 0u);
            EXPECT_FALSE (session.touches.back().grabbed);
            ASSERT_FALSE (session.controlWrites.empty());
            float previous = 45.0f;
            for (const auto& write : session.controlWrites)
            {
                EXPECT_EQ (write.port, 0u);
                EXPECT_GT (write.value, previous);
                previous = write.value;
            }
            const float depth = session.controlWrites.back().value;
            EXPECT_LE (depth, 100.0f);

            // The plug-in plays what the render tool plays at that depth.
            const auto signal = testSignal (variant.channels);
            char option[64];
            std::snprintf (option, sizeof option, "--set sub=%.4f", static_cast<double> (depth) / 100.0);
            SCOPED_TRACE (option);
            session.close();
            EXPECT_EQ (firstDifference (session.plugin.process (signal, { hostBlockSize }), render (signal, option)), -1);
        }
}

TEST_P (Lv2Ui, MetersAndTheMassDisplayMoveWhileAudioFlows)
{
    Session session (variants[0], GetParam());
    SKIP_WITHOUT_DISPLAY (session);
    ASSERT_TRUE (openAway (session));
    const juce::Rectangle<int> areas[]{ layout().inputMeter, layout().outputMeter, layout().massDisplay };
    std::vector<std::vector<std::uint32_t>> before;
    for (const auto& area : areas)
        before.push_back (pixelsOf (session, area));

    session.play (testSignal (2), 2);
    session.idleFor (200);
    for (size_t i = 0; i < before.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_GT (pixelsApart (pixelsOf (session, areas[i]), before[i]), 20);
    }
}

TEST_P (Lv2Ui, ListenPlaysWhatIsAddedAndGoesOffWhenTheUiCloses)
{
    const auto& variant = variants[0];
    const auto signal = testSignal (variant.channels);
    Hosted reference (world().plugin (variant.uri), variant.channels, hostBlockSize);
    const auto processed = reference.process (signal, { hostBlockSize });

    Session session (variant, GetParam());
    SKIP_WITHOUT_DISPLAY (session);
    ASSERT_TRUE (openAway (session));
    const auto listen = layout().listenToAdded.getCentre();
    session.click (listen.x, listen.y);
    session.movePointerTo (1350, 760);
    ASSERT_FALSE (session.listeningSaid.empty());
    EXPECT_TRUE (session.listeningSaid.back());

    const auto heard = session.play (signal);
    const int crossfadeFrames = static_cast<int> (0.01 * sampleRate);
    int notAdded = 0;
    for (int i = crossfadeFrames; i < signal.getNumSamples(); ++i)
        for (int channel = 0; channel < variant.channels; ++channel)
            notAdded += heard.getSample (channel, i) != processed.getSample (channel, i) - signal.getSample (channel, i);
    EXPECT_EQ (notAdded, 0);

    session.close();
    EXPECT_FALSE (session.listeningSaid.back());
    ASSERT_FALSE (session.messageTypes.empty());
    EXPECT_EQ (session.messageTypes.back(), UiMessages::urid ("urn:quillfen:lowkraft:uiClosed"));
}

TEST_P (Lv2Ui, ThePresetBarAppliesAFactoryPresetToEveryPort)
{
    Session session (variants[0], GetParam());
    SKIP_WITHOUT_DISPLAY (session);
    ASSERT_TRUE (openAway (session));
    const auto next = layout().nextPresetButton.getCentre();
    session.click (next.x, next.y);
    session.movePointerTo (1350, 760);

    const auto& glue = FactoryPresetTable::presets[1];
    std::map<std::uint32_t, float> last;
    for (const auto& write : session.controlWrites)
        last[write.port] = write.value;
    const std::array<bool, 10> isAmount{ true, true, true, true, false, false, false, false, true, false };
    for (std::uint32_t port = 0; port < 10; ++port)
    {
        SCOPED_TRACE (FactoryPresetTable::parameterIds[port]);
        const float expected = glue.values[port] * (isAmount[port] ? 100.0f : 1.0f);
        // A port already at the preset's value may be left alone.
        const float shown = last.count (port) > 0 ? last[port] : session.plugin.get (port);
        EXPECT_NEAR (shown, expected, 1.0e-3f);
        EXPECT_NEAR (session.plugin.get (port), expected, 1.0e-3f);
    }
    // Depth, Weight, Bite and Movement differ from the first preset's: they were written.
    for (std::uint32_t port = 0; port < 4; ++port)
        EXPECT_EQ (last.count (port), 1u) << port;
}

namespace
{
std::filesystem::path userPresetFile (const std::string& name)
{
    return std::filesystem::path (std::getenv ("HOME")) / ".config" / "Lowkraft" / "Presets" / (name + ".xml");
}

void clickOn (Session& session, const juce::Rectangle<int>& area)
{
    const auto centre = area.getCentre();
    session.click (centre.x, centre.y);
    session.movePointerTo (1350, 760);
    session.idleFor (200);
}

/** Opens the preset menu and picks an entry with the keys, going up from its end, where the menu
    holds the two tracking choices, "Show preset folder", then (those enabled of) "Restore factory
    preset", "Delete", "Rename..." and "Save as...". */
void pickFromMenuEnd (Session& session, int upPresses)
{
    clickOn (session, layout().presetMenuButton);
    for (int press = 0; press < upPresses; ++press)
        session.pressKey (XK_Up);
    session.pressKey (XK_Return);
    session.idleFor (300);
}

/** What a plug-in started afresh with the session's port values plays. */
ChannelBuffer playedFromRest (Session& session, const ChannelBuffer& signal)
{
    Hosted fresh (world().plugin (session.variant.uri), session.variant.channels, hostBlockSize);
    for (std::uint32_t port = 0; port < controlPorts; ++port)
        fresh.setPort (port, session.plugin.get (port));
    return fresh.process (signal, { hostBlockSize });
}

void typeName (Session& session, const std::string& name)
{
    session.type (name);
    session.pressKey (XK_Return);
    session.idleFor (300);
}
} // namespace

TEST_P (Lv2Ui, SaveSaveAsRenameAndDeleteWriteTheUserPresetFilesThatTheRenderToolReads)
{
    const auto& variant = variants[0];
    Session session (variant, GetParam());
    SKIP_WITHOUT_DISPLAY (session);
    session.plugin.setPort (0, 73.0f); // Depth
    session.plugin.setPort (2, 55.0f); // Bite
    session.plugin.setPort (6, 1.0f);  // Drive
    ASSERT_TRUE (openAway (session));
    const auto signal = testSignal (variant.channels);
    const auto played = playedFromRest (session, signal);
    ASSERT_NE (firstDifference (render (signal, "--preset 'Factory/01 Deep Foundation'"), played), -1);

    // SAVE on a factory preset keeps the user's version of it in the user folder.
    clickOn (session, layout().saveButton);
    const auto shadow = userPresetFile ("Factory/01 Deep Foundation");
    ASSERT_TRUE (std::filesystem::is_regular_file (shadow));
    EXPECT_EQ (firstDifference (render (signal, "--preset 'Factory/01 Deep Foundation'"), played), -1);

    // Save as... (Rename... and Delete are off for a factory preset).
    pickFromMenuEnd (session, 5);
    typeName (session, "low end");
    ASSERT_TRUE (std::filesystem::is_regular_file (userPresetFile ("low end")));
    EXPECT_EQ (firstDifference (render (signal, "--preset 'low end'"), played), -1);

    // Rename... (Restore factory preset is off for a preset of the user's).
    pickFromMenuEnd (session, 5);
    typeName (session, "club");
    EXPECT_FALSE (std::filesystem::exists (userPresetFile ("low end")));
    ASSERT_TRUE (std::filesystem::is_regular_file (userPresetFile ("club")));
    EXPECT_EQ (firstDifference (render (signal, "--preset club"), played), -1);

    // SAVE on a preset of the user's writes what the controls say now.
    session.sendPort (0, 40.0f);
    session.idleFor (200);
    clickOn (session, layout().saveButton);
    const auto playedAt40 = playedFromRest (session, signal);
    ASSERT_NE (firstDifference (playedAt40, played), -1);
    EXPECT_EQ (firstDifference (render (signal, "--preset club"), playedAt40), -1);

    // Delete, and the question confirmed.
    pickFromMenuEnd (session, 4);
    session.pressKey (XK_Return);
    session.idleFor (300);
    EXPECT_FALSE (std::filesystem::exists (userPresetFile ("club")));
    // Nothing but the presets' files was written, and the host's values stayed.
    EXPECT_TRUE (session.controlWrites.empty());
    std::filesystem::remove (shadow);
}

TEST_P (Lv2Ui, AUserPresetChosenInTheUiSetsEveryPortAtOnce)
{
    const auto& variant = variants[0];
    const auto signal = testSignal (variant.channels);
    std::filesystem::remove (userPresetFile ("Factory/01 Deep Foundation"));
    {
        Session saver (variant, GetParam());
        SKIP_WITHOUT_DISPLAY (saver);
        saver.plugin.setPort (0, 73.0f);
        saver.plugin.setPort (2, 55.0f);
        saver.plugin.setPort (6, 1.0f);
        saver.plugin.setPort (8, 60.0f); // Mix
        ASSERT_TRUE (openAway (saver));
        pickFromMenuEnd (saver, 4); // Save as...
        typeName (saver, "chosen");
    }
    ASSERT_TRUE (std::filesystem::is_regular_file (userPresetFile ("chosen")));

    Session session (variant, GetParam());
    ASSERT_TRUE (openAway (session));
    // From the first factory preset, "<" wraps round to the last entry of the list, the user preset.
    clickOn (session, layout().prevPresetButton);
    std::map<std::uint32_t, int> writesPerPort;
    for (const auto& write : session.controlWrites)
        ++writesPerPort[write.port];
    for (const std::uint32_t port : { 0u, 2u, 6u, 8u })
        EXPECT_EQ (writesPerPort[port], 1) << port;
    EXPECT_EQ (firstDifference (render (signal, "--preset chosen"), playedFromRest (session, signal)), -1);
    std::filesystem::remove (userPresetFile ("chosen"));
}

TEST_P (Lv2Ui, TwoUisAtOnceEachFollowTheirOwnPlugInAndOneOutlivesTheOther)
{
    Session stereo (variants[0], GetParam());
    SKIP_WITHOUT_DISPLAY (stereo);
    Session mono (variants[1], GetParam());
    ASSERT_TRUE (openAway (stereo));
    ASSERT_TRUE (openAway (mono));
    const auto before = pixelsOf (mono, depthKnob);
    stereo.sendPort (0, 80.0f);
    stereo.idleFor (200);
    EXPECT_EQ (pixelsApart (pixelsOf (mono, depthKnob), before), 0); // the other UI's knob stays

    stereo.close();
    mono.sendPort (0, 80.0f);
    mono.idleFor (300);
    EXPECT_GT (pixelsApart (pixelsOf (mono, depthKnob), before), 100);
    const auto centre = depthKnob.getCentre();
    mono.movePointerTo (centre.x, centre.y);
    mono.pressButton (true);
    mono.movePointerTo (centre.x, centre.y - 30);
    mono.pressButton (false);
    ASSERT_FALSE (mono.controlWrites.empty());
    EXPECT_GT (mono.controlWrites.back().value, 80.0f);
    EXPECT_TRUE (stereo.controlWrites.empty());
}

TEST_P (Lv2Ui, OpeningAndClosingAgainLeavesNoThreadWindowOrFileAndNoMemoryBehind)
{
    Session session (variants[0], GetParam());
    SKIP_WITHOUT_DISPLAY (session);
    const int threadsBefore = countEntries ("/proc/self/task");
    const int filesBefore = countEntries ("/proc/self/fd");

    // The first opening may keep what the system's libraries cache for good (fonts); later ones
    // must give back everything they take.
    ASSERT_TRUE (openAway (session));
    session.play (testSignal (2), 8);
    EXPECT_GT (countEntries ("/proc/self/task"), threadsBefore); // the framework's timer runs
    session.close();
    const auto inUseAfterFirst = mallinfo2().uordblks;
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (openAway (session));
        session.play (testSignal (2), 8);
        session.close();
    }
    EXPECT_EQ (countEntries ("/proc/self/task"), threadsBefore);
    EXPECT_EQ (countEntries ("/proc/self/fd"), filesBefore);
    EXPECT_EQ (session.childrenOfHostWindow(), 0u);
    const auto inUseAfterMore = mallinfo2().uordblks;
    EXPECT_LT (inUseAfterMore, inUseAfterFirst + 256 * 1024)
        << "in use after the first opening " << inUseAfterFirst << ", after three more " << inUseAfterMore;
}
