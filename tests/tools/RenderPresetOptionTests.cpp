/*
 * Checks how the render tool's preset, state, tracking and saving options are parsed and what they
 * do to a render. The plain tests call the parser in this process and look at the request or the
 * error it gives. The fixture tests start the real tool as a child that shares the test's user
 * folder, so presets written here are visible there and the other way round. Most effects are
 * proved by comparing whole output files byte for byte: two ways of asking for the same settings
 * must give identical files, which needs a render that repeats exactly.
 */
#include "presets/PresetTestSupport.h"

#include "RenderCommandLine.h"

#include <tuple>

namespace
{
// Turns the literals into the list the parser takes. An empty result means the arguments were
// refused, and error then holds the reason.
std::optional<RenderRequest> parse (std::initializer_list<const char*> arguments, juce::String& error)
{
    juce::StringArray list;
    for (const auto* argument : arguments)
        list.add (argument);
    return parseRenderCommandLine (list, error);
}

/** Runs the render tool in this test's user folder (the child inherits HOME). */
class RenderToolPresetTest : public PresetFixture
{
protected:
    // The exit code stays at -1 when the tool could not be started or did not finish in time, so
    // such a run matches none of the codes expected here.
    struct Run
    {
        int exitCode = -1;
        juce::String standardOutput;
    };

    Run runTool (const juce::StringArray& arguments) const
    {
        juce::StringArray command{ LOWKRAFT_RENDER_TOOL };
        command.addArray (arguments);

        juce::ChildProcess tool;
        Run run;
        // Standard output only: --list-presets must print nothing but names there.
        if (!tool.start (command, juce::ChildProcess::wantStdOut))
            return run;
        // The output is read to its end before the wait. In the other order, a child with more to
        // say than the pipe holds would block on its write while this side waited for it to exit.
        run.standardOutput = tool.readAllProcessOutput();
        constexpr int generousWaitMs = 120000;
        if (tool.waitForProcessToFinish (generousWaitMs))
            run.exitCode = (int) tool.getExitCode();
        return run;
    }

    juce::File outputFile (const char* name) const { return userFolder.home.getChildFile (name); }

    // Renders the demo with the given options and returns the complete file, header included. The
    // options come by value because the demo flag and the output path are added after them.
    juce::MemoryBlock renderDemo (const char* outputName, juce::StringArray options) const
    {
        options.addArray ({ "--demo", outputFile (outputName).getFullPathName() });
        EXPECT_EQ (runTool (options).exitCode, 0) << options.joinIntoString (" ");
        juce::MemoryBlock samples;
        outputFile (outputName).loadFileAsData (samples);
        // Without this check two renders that both failed would compare as equal, and the tests
        // built on equality would pass with nothing rendered.
        EXPECT_GT (samples.getSize(), 0u);
        return samples;
    }
};
} // namespace

TEST (RenderPresetOptions, ParseNamesFilesAndListing)
{
    juce::String error;

    const auto both = parse ({ "--state", "saved.bin", "--preset", "Live/Club", "--demo", "out.wav" }, error);
    ASSERT_TRUE (both.has_value()) << error;
    EXPECT_EQ (*both->presetName, "Live/Club");
    // A relative state path is resolved against the current directory while parsing, so the
    // request carries a full path.
    EXPECT_EQ (*both->stateFile, juce::File::getCurrentWorkingDirectory().getChildFile ("saved.bin"));

    const auto listing = parse ({ "--list-presets" }, error);
    ASSERT_TRUE (listing.has_value()) << error;
    EXPECT_TRUE (listing->listPresets);

    const auto plain = parse ({ "--demo", "out.wav" }, error);
    ASSERT_TRUE (plain.has_value()) << error;
    EXPECT_FALSE (plain->presetName.has_value());
    EXPECT_FALSE (plain->stateFile.has_value());
    EXPECT_FALSE (plain->listPresets);

    // Refused in turn: an option at the end with no value, twice; an empty state path; and a
    // listing combined with an output file.
    for (const auto& arguments : { std::initializer_list<const char*>{ "--demo", "out.wav", "--preset" },
                                   std::initializer_list<const char*>{ "--demo", "out.wav", "--state" },
                                   std::initializer_list<const char*>{ "--demo", "out.wav", "--state", "" },
                                   std::initializer_list<const char*>{ "--list-presets", "out.wav" } })
    {
        // Cleared for each case, so that a message left by the one before cannot stand in for a
        // missing one.
        error.clear();
        EXPECT_FALSE (parse (arguments, error).has_value());
        EXPECT_TRUE (error.isNotEmpty());
    }
}

TEST_F (RenderToolPresetTest, ListsExactlyThePresetNames)
{
    writePresetFile ("Live/Club.xml", "<Lowkraft/>");
    writePresetFile ("Factory/02 Bass Glue.xml", "<Lowkraft/>");

    const auto run = runTool ({ "--list-presets" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.standardOutput, presets.getPresetNames().joinIntoString ("\n") + "\n");
    // The line breaks on both sides make this a match of a whole line, not of part of a longer
    // name.
    EXPECT_TRUE (run.standardOutput.contains ("\nLive/Club\n"));
}

TEST_F (RenderToolPresetTest, BadPresetsAndStateFilesAreErrors)
{
    writePresetFile ("Broken.xml", "<Lowkraft>");
    writePresetFile ("Garbage.bin", "not a state block");

    // The two codes separate the kinds of failure: 2 where the preset name itself is refused, 1
    // where a preset or state file is missing, unreadable or holds the wrong content. The last
    // case gives a folder as the state file.
    const struct
    {
        juce::StringArray options;
        int exitCode;
    } cases[] = {
        { { "--preset", "Factory/05 None" }, 2 },
        { { "--preset", "../Escape" }, 2 },
        { { "--preset", "Broken" }, 1 },
        { { "--state", presetFolder.getChildFile ("Missing.bin").getFullPathName() }, 1 },
        { { "--state", presetFolder.getChildFile ("Garbage.bin").getFullPathName() }, 1 },
        { { "--state", presetFolder.getFullPathName() }, 1 },
    };
    for (const auto& [options, exitCode] : cases)
    {
        auto arguments = options;
        arguments.addArray ({ "--demo", outputFile ("never.wav").getFullPathName() });
        EXPECT_EQ (runTool (arguments).exitCode, exitCode) << options.joinIntoString (" ");
        EXPECT_FALSE (outputFile ("never.wav").exists()) << options.joinIntoString (" ");
    }
}

TEST_F (RenderToolPresetTest, PresetAndStateApplyTheirValuesBeforeSet)
{
    const auto* smallSpeaker = findFactoryPreset ("Factory/03 Small Speaker");
    ASSERT_NE (smallSpeaker, nullptr);
    // The preset spelled out as one --set per parameter. Its render is the yardstick for the same
    // values arriving by preset name and by state file.
    juce::StringArray asSettings;
    for (size_t i = 0; i < factoryPresetParameterIds.size(); ++i)
        asSettings.addArray (
            { "--set", juce::String (factoryPresetParameterIds[i]) + "=" + juce::String (smallSpeaker->values[i]) });

    const auto plain = renderDemo ("plain.wav", {});
    const auto bySettings = renderDemo ("settings.wav", asSettings);
    // Guards the comparisons below: if the preset sounded like the defaults, a tool that ignored
    // --preset and --state would pass them too.
    EXPECT_NE (plain, bySettings);
    EXPECT_EQ (renderDemo ("preset.wav", { "--preset", "Factory/03 Small Speaker" }), bySettings);

    // The state file as a host stores it: the raw bytes of getStateInformation.
    presets.loadFactoryPreset ("Factory/03 Small Speaker");
    const auto stateFile = userFolder.home.getChildFile ("small-speaker.state");
    ASSERT_TRUE (stateFile.replaceWithData (saveState().getData(), saveState().getSize()));
    EXPECT_EQ (renderDemo ("state.wav", { "--state", stateFile.getFullPathName() }), bySettings);

    // A user preset by name; then --set refines the preset, not the other way round.
    set (ParameterIds::output, 0.0f);
    presets.savePresetAs ("Live/Loud", true);
    // The list may already set output; the assignment added last has to win.
    auto loudSettings = asSettings;
    loudSettings.addArray ({ "--set", "output=0" });
    const auto loud = renderDemo ("loud.wav", loudSettings);
    EXPECT_EQ (renderDemo ("user.wav", { "--preset", "Live/Loud" }), loud);
    // Here --set stands before --preset on the command line and still has the last word: the
    // preset's output of -2.5 must end up as 0. The order of application is fixed and does not
    // follow the order of the arguments.
    EXPECT_EQ (renderDemo ("refined.wav", { "--set", "output=0", "--preset", "Factory/03 Small Speaker" }), loud);
}

TEST (RenderPresetOptions, TrackingTakesClassicOrPrecise)
{
    juce::String error;
    const auto plain = parse ({ "--demo", "out.wav" }, error);
    ASSERT_TRUE (plain.has_value()) << error;
    EXPECT_FALSE (plain->pitchTracking.has_value()); // then the state or preset decides

    for (const char* tracking : { "classic", "precise" })
    {
        const auto request = parse ({ "--tracking", tracking, "--demo", "out.wav" }, error);
        ASSERT_TRUE (request.has_value()) << error;
        EXPECT_EQ (*request->pitchTracking, tracking);
    }

    // The refused forms are a missing value, a capital letter and an empty value: the choice is
    // matched exactly, case included.
    for (const auto& arguments : { std::initializer_list<const char*>{ "--demo", "out.wav", "--tracking" },
                                   std::initializer_list<const char*>{ "--tracking", "Precise", "--demo", "out.wav" },
                                   std::initializer_list<const char*>{ "--tracking", "", "--demo", "out.wav" } })
    {
        error.clear();
        EXPECT_FALSE (parse (arguments, error).has_value());
        EXPECT_TRUE (error.isNotEmpty());
    }
}

TEST_F (RenderToolPresetTest, TrackingOverridesWhatTheStateOrPresetSays)
{
    // Without the option the render tool starts as a new instance does: Precise.
    const auto precise = renderDemo ("precise.wav", {});
    const auto classic = renderDemo ("classic.wav", { "--tracking", "classic" });
    // The two modes must differ on the demo, or none of the comparisons below could tell which one
    // was used.
    EXPECT_NE (classic, precise);
    EXPECT_EQ (renderDemo ("explicit.wav", { "--tracking", "precise" }), precise);
    // This also relies on the first factory preset having the same parameter values as a new
    // instance; a change to either breaks the equality.
    EXPECT_EQ (renderDemo ("factory.wav", { "--preset", "Factory/01 Deep Foundation" }), precise);

    // A user preset stored with either choice renders it, unless the option says otherwise.
    for (const auto& [choice, expected, other, otherText] :
         { std::tuple{ PitchTracking::classic, &classic, &precise, "precise" },
           std::tuple{ PitchTracking::precise, &precise, &classic, "classic" } })
    {
        // The choice is set on the test's own processor, from which both the preset and the state
        // block are saved. In the first round the stored choice is classic, so the preset alone
        // must match the classic render and the override the precise one; the second round swaps
        // them.
        processor->setPitchTracking (choice);
        presets.savePresetAs ("Live/Stored", true);
        EXPECT_EQ (renderDemo ("preset.wav", { "--preset", "Live/Stored" }), *expected);
        EXPECT_EQ (renderDemo ("override.wav", { "--preset", "Live/Stored", "--tracking", otherText }), *other);

        // And a state block likewise.
        const auto stateFile = userFolder.home.getChildFile ("stored.state");
        ASSERT_TRUE (stateFile.replaceWithData (saveState().getData(), saveState().getSize()));
        EXPECT_EQ (renderDemo ("state.wav", { "--state", stateFile.getFullPathName() }), *expected);
    }

    // A state saved before the choice was stored renders Classic.
    const auto olderState =
        juce::File (LOWKRAFT_TEST_FIXTURES).getChildFile ("state-from-before-stored-tracking.bin").getFullPathName();
    const auto older = renderDemo ("older.wav", { "--state", olderState });
    // With no choice in the state, the render must equal one with classic asked for. The next line
    // shows that tracking makes a difference for this state, so the equality means something.
    EXPECT_EQ (older, renderDemo ("older-classic.wav", { "--state", olderState, "--tracking", "classic" }));
    EXPECT_NE (older, renderDemo ("older-precise.wav", { "--state", olderState, "--tracking", "precise" }));
}

TEST (RenderPresetOptions, SavePresetParsesWithOrWithoutAudio)
{
    juce::String error;

    // Saving alone is a complete request: no demo, input or output file is needed, and
    // rendersAudio tells the tool to skip the render.
    const auto alone = parse ({ "--preset", "Factory/02 Bass Glue", "--save-preset", "Live/Club" }, error);
    ASSERT_TRUE (alone.has_value()) << error;
    EXPECT_EQ (*alone->savePresetName, "Live/Club");
    EXPECT_FALSE (alone->overwritePreset);
    EXPECT_FALSE (alone->rendersAudio);

    const auto withDemo = parse ({ "--save-preset", "Live/Club", "--overwrite", "--demo", "out.wav" }, error);
    ASSERT_TRUE (withDemo.has_value()) << error;
    EXPECT_TRUE (withDemo->overwritePreset);
    EXPECT_TRUE (withDemo->rendersAudio);

    EXPECT_TRUE (parse ({ "--demo", "out.wav" }, error)->rendersAudio);

    // Refused in turn: no name to save under, --overwrite with nothing to save, listing together
    // with saving, the demo without an output file, and an input without one.
    for (const auto& arguments : { std::initializer_list<const char*>{ "--save-preset" },
                                   std::initializer_list<const char*>{ "--overwrite", "--demo", "out.wav" },
                                   std::initializer_list<const char*>{ "--list-presets", "--save-preset", "x" },
                                   std::initializer_list<const char*>{ "--save-preset", "x", "--demo" },
                                   std::initializer_list<const char*>{ "--save-preset", "x", "in.wav" } })
    {
        error.clear();
        EXPECT_FALSE (parse (arguments, error).has_value());
        EXPECT_TRUE (error.isNotEmpty());
    }
}

TEST_F (RenderToolPresetTest, SavePresetStoresTheSettingsItEndedUpWith)
{
    // The blanks around the name are deliberate: the preset must be found below as Live/Club,
    // without them.
    const auto run =
        runTool ({ "--preset", "Factory/03 Small Speaker", "--set", "sub=0.7", "--save-preset", " Live/Club " });
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.standardOutput.contains ("Live/Club")) << run.standardOutput;

    presets.loadPreset ("Live/Club");
    ASSERT_EQ (presets.getCurrentPresetName(), "Live/Club");
    // One value from each source: sub comes from --set, output from the factory preset, so the
    // saved preset holds the combined settings and not just one part.
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.7f);
    EXPECT_FLOAT_EQ (value (ParameterIds::output), -2.5f);

    // With audio: the render and the preset come from the same settings.
    const auto rendered =
        renderDemo ("saved.wav", { "--preset", "Live/Club", "--set", "bite=0.1", "--save-preset", "Live/Tamed" });
    EXPECT_EQ (renderDemo ("replayed.wav", { "--preset", "Live/Tamed" }), rendered);
}

TEST_F (RenderToolPresetTest, SavePresetRefusesBadAndExistingNames)
{
    writePresetFile ("Live/Club.xml", "<Lowkraft><PARAM id=\"sub\" value=\"0.1\"/></Lowkraft>");
    // A plain file where the preset Blocked/Name needs a folder, so the name is acceptable and the
    // failure comes only when saving.
    writePresetFile ("Blocked", "in the way");
    const auto clubText = presetFolder.getChildFile ("Live/Club.xml").loadFileAsString();

    // Code 2 stands for a name refused as such, including one already taken when --overwrite is
    // absent; code 1 for a write that fails. With .xml the long name has 244 characters, within
    // the usual limit of 255, and only the longer temporary name goes past it.
    const struct
    {
        juce::StringArray options;
        int exitCode;
    } cases[] = {
        { { "--save-preset", "" }, 2 },
        { { "--save-preset", "Factory/02 Bass Glue" }, 2 },
        { { "--save-preset", "../Escape" }, 2 },
        { { "--save-preset", "Live/Club" }, 2 },
        { { "--save-preset", juce::String::repeatedString ("x", 240) }, 2 }, // its temporary file's name: too long
        { { "--save-preset", "Live/Club", "--demo", outputFile ("never.wav").getFullPathName() }, 2 },
        { { "--save-preset", "Blocked/Name" }, 1 },
    };
    for (const auto& [options, exitCode] : cases)
    {
        EXPECT_EQ (runTool (options).exitCode, exitCode) << options.joinIntoString (" ");
        // A refused name must also stop the render asked for in the same command, so no audio file
        // may appear.
        EXPECT_FALSE (outputFile ("never.wav").exists());
    }
    EXPECT_EQ (presetFolder.getChildFile ("Live/Club.xml").loadFileAsString(), clubText);
    // This is where ../Escape would have landed, one level above the preset folder. The next line
    // checks that the refused factory name did not leave a folder behind either.
    EXPECT_FALSE (presetFolder.getParentDirectory().getChildFile ("Escape.xml").exists());
    EXPECT_FALSE (presetFolder.getChildFile ("Factory").exists());

    // The name refused above is accepted with --overwrite, and sub goes from the 0.1 in the file
    // to 0.9.
    EXPECT_EQ (runTool ({ "--set", "sub=0.9", "--save-preset", "Live/Club", "--overwrite" }).exitCode, 0);
    presets.loadPreset ("Live/Club");
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.9f);
}
