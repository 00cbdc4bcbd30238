#include "presets/PresetFolderIndex.h"
#include "presets/PresetNames.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** A throw-away user folder, so that the listing never reads the real one. */
struct PresetBenchFolder
{
    PresetBenchFolder()
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("lowkraft-preset-bench-home", {}, false))
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~PresetBenchFolder() { home.deleteRecursively(); }

    const juce::File home;
};
} // namespace

/** One whole listing of the user folder (as after a save, or when a folder changed) with a given
    number of user presets, ten to a folder as a user who sorts them keeps them. */
static void BM_PresetListing (benchmark::State& state)
{
    const PresetBenchFolder folder;
    const auto presets = PresetNames::userPresetFolder();
    constexpr int presetsPerFolder = 10;
    for (int i = 0; i < state.range (0); ++i)
        presets.getChildFile ("Set " + juce::String (i / presetsPerFolder))
            .getChildFile ("Preset " + juce::String (i) + PresetNames::fileExtension)
            .create();

    PresetFolderIndex index;
    for (auto _ : state)
    {
        index.forget();
        benchmark::DoNotOptimize (index.getUserNames());
    }
    if (index.getUserNames().size() != state.range (0))
        state.SkipWithError ("the listing missed presets");
}
BENCHMARK (BM_PresetListing)->Arg (0)->Arg (1000)->Unit (benchmark::kMicrosecond);
