// The LV2 bundle as a host meets it: loaded from disk with lilv, its ports and presets read back,
// and audio run through it compared with the render tool, which runs the processor.
#include "FloatWav.h"
#include "Lv2TestHost.h"
#include "RenderComparison.h"
#include "support/FactoryPresetTable.h"
#include "support/TestSignals.h"

#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

using namespace Lv2TestHost;
using namespace RenderComparison;

namespace
{
/** Names, ranges and defaults as a host should show them, written out here. */
struct ExpectedPort
{
    // The LV2 symbol, which hosts and presets use to address the port. Hosted::set takes the same
    // strings.
    const char* symbol;
    const char* name;
    // In the port's own units, so a percentage runs from 0 to 100 here although the factory preset
    // table stores it as 0 to 1.
    float minimum, maximum, defaultValue;
    // The unit decides two more expectations: a port without one must be marked as toggled and
    // list no unit, and a port in percent has its preset values multiplied by 100.
    const char* unit; // nullptr for a switch
};

// The order matters: an entry's place is the port's index in the plug-in and also its place in a
// factory preset's values. Moving a row breaks both comparisons. Tracking is left out and checked
// separately, as port 10.
const std::array<ExpectedPort, 10> expectedParameters{ {
    { "sub", "Depth", 0, 100, 45, LV2_UNITS__pc },
    { "body", "Weight", 0, 100, 35, LV2_UNITS__pc },
    { "bite", "Bite", 0, 100, 20, LV2_UNITS__pc },
    { "movement", "Movement", 0, 100, 15, LV2_UNITS__pc },
    { "monoLows", "Mono lows", 0, 1, 1, nullptr },
    { "follow", "Follow", 0, 1, 1, nullptr },
    { "drive", "Drive", 0, 1, 0, nullptr },
    { "killTrench", "Kill trench", 0, 1, 0, nullptr },
    { "mix", "Mix", 0, 100, 100, LV2_UNITS__pc },
    { "output", "Output", -18, 12, 0, LV2_UNITS__db },
} };


} // namespace

// Walks the port list by index in one fixed layout: 0 to 9 the table above, 10 tracking, 11 and 12
// the meters, then the audio ports, then the two message ports. Hosts may connect ports by index,
// so a port that moves fails here even if its symbol is right.
TEST (Lv2Bundle, BothPluginsShowTheirNamesClassAndPorts)
{
    const struct
    {
        const char* uri;
        const char* name;
        // Inputs and outputs together, so the stereo plug-in's 4 are 2 in and 2 out. The check on
        // audio inputs below halves it.
        int audioPorts;
    } cases[]{ { stereoUri, "Lowkraft", 4 }, { monoUri, "Lowkraft Mono", 2 } };

    for (const auto& expected : cases)
    {
        SCOPED_TRACE (expected.uri);
        const LilvPlugin* plugin = world().plugin (expected.uri);
        // The lilv calls below need a plug-in. A failed ASSERT leaves the whole test, so the mono
        // plug-in goes unchecked if the stereo one is not found.
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (lilv_plugin_verify (plugin));

        // lilv hands over a new node for the name, and for the author, which the caller frees. The
        // class and its URI belong to the world and must not be freed.
        LilvNode* name = lilv_plugin_get_name (plugin);
        EXPECT_STREQ (lilv_node_as_string (name), expected.name);
        lilv_node_free (name);
        LilvNode* maker = lilv_plugin_get_author_name (plugin);
        ASSERT_NE (maker, nullptr);
        EXPECT_STREQ (lilv_node_as_string (maker), "Quillfen Audio");
        lilv_node_free (maker);
        EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))),
                      LV2_CORE__DistortionPlugin);
        EXPECT_EQ (lilv_plugin_get_num_ports (plugin),
                   static_cast<uint32_t> (controlPorts + expected.audioPorts + messagePorts));
        // Counts the ports that are of both classes at once, which leaves out the control and
        // message inputs. The nullptr ends the variable argument list and must stay.
        EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, world().uri (LV2_CORE__AudioPort),
                                                      world().uri (LV2_CORE__InputPort), nullptr),
                   static_cast<uint32_t> (expected.audioPorts / 2));
        // No port may be declared as reporting latency; a host would otherwise read a delay from
        // it and shift other tracks to match.
        EXPECT_FALSE (lilv_plugin_has_latency (plugin));

        for (size_t i = 0; i < expectedParameters.size(); ++i)
        {
            const auto& port = expectedParameters[i];
            SCOPED_TRACE (port.symbol);
            const LilvPort* found = lilv_plugin_get_port_by_index (plugin, static_cast<uint32_t> (i));
            ASSERT_NE (found, nullptr);
            EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, found)), port.symbol);
            LilvNode* portName = lilv_port_get_name (plugin, found);
            EXPECT_STREQ (lilv_node_as_string (portName), port.name);
            lilv_node_free (portName);
            EXPECT_TRUE (lilv_port_is_a (plugin, found, world().uri (LV2_CORE__ControlPort)));
            EXPECT_TRUE (lilv_port_is_a (plugin, found, world().uri (LV2_CORE__InputPort)));

            // Each of the three comes back as a node of its own to be freed, or stays null where
            // the bundle states no such value, hence the check before they are read.
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (plugin, found, &def, &min, &max);
            ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
            // Exact comparison is sound because the table's limits and defaults are whole numbers,
            // which a float holds without rounding.
            EXPECT_EQ (lilv_node_as_float (min), port.minimum);
            EXPECT_EQ (lilv_node_as_float (max), port.maximum);
            EXPECT_EQ (lilv_node_as_float (def), port.defaultValue);
            // The defaults are the first factory preset's values.
            EXPECT_FLOAT_EQ (lilv_node_as_float (def), FactoryPresetTable::presets[0].values[i] * (port.unit != nullptr && std::string (port.unit) == LV2_UNITS__pc ? 100.0f : 1.0f));
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);

            // Switches and ports with a unit exclude each other: the property must be there
            // exactly when the table has no unit.
            EXPECT_EQ (lilv_port_has_property (plugin, found, world().uri (LV2_CORE__toggled)), port.unit == nullptr);
            LilvNodes* units = lilv_port_get_value (plugin, found, world().uri (LV2_UNITS__unit));
            if (port.unit != nullptr)
            {
                // Asserted before the first unit is read, since an empty set has no first node.
                ASSERT_EQ (lilv_nodes_size (units), 1u);
                EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get_first (units)), port.unit);
            }
            else
                EXPECT_EQ (lilv_nodes_size (units), 0u);
            // The node read above belongs to this set, so the set is freed after the comparison.
            lilv_nodes_free (units);
        }

        // Tracking: an enumeration of Classic = 0 and Precise = 1, Precise by default.
        const LilvPort* tracking = lilv_plugin_get_port_by_index (plugin, 10);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, tracking)), "tracking");
        EXPECT_TRUE (lilv_port_has_property (plugin, tracking, world().uri (LV2_CORE__enumeration)));
        // Keyed by value, so the order in which the bundle lists the points does not matter.
        // Comparing whole maps also catches a missing point, an extra value or a swapped label.
        std::map<float, std::string> points;
        LilvScalePoints* scalePoints = lilv_port_get_scale_points (plugin, tracking);
        LILV_FOREACH (scale_points, i, scalePoints)
        {
            const LilvScalePoint* point = lilv_scale_points_get (scalePoints, i);
            // The label is copied into a std::string here, so the map stays valid once the scale
            // points are freed.
            points[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (scalePoints);
        EXPECT_EQ (points, (std::map<float, std::string>{ { 0.0f, "Classic" }, { 1.0f, "Precise" } }));
        LilvNode* trackingDefault = nullptr;
        // Null pointers for the minimum and maximum tell lilv that they are not wanted, so there
        // is just the default to free.
        lilv_port_get_range (plugin, tracking, &trackingDefault, nullptr, nullptr);
        ASSERT_NE (trackingDefault, nullptr);
        EXPECT_EQ (lilv_node_as_float (trackingDefault), 1.0f);
        lilv_node_free (trackingDefault);

        // The meter levels are output control ports in dB.
        for (const auto& [index, symbol] : { std::pair{ 11u, "inputLevel" }, std::pair{ 12u, "outputLevel" } })
        {
            const LilvPort* meter = lilv_plugin_get_port_by_index (plugin, index);
            EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, meter)), symbol);
            EXPECT_TRUE (lilv_port_is_a (plugin, meter, world().uri (LV2_CORE__OutputPort)));
            EXPECT_TRUE (lilv_port_is_a (plugin, meter, world().uri (LV2_CORE__ControlPort)));
        }

        // The UI's two message ports follow the audio ports, so that no older index moved.
        const auto firstMessagePort = static_cast<uint32_t> (controlPorts + expected.audioPorts);
        for (const auto& [index, symbol, direction] :
             { std::tuple{ firstMessagePort, "control", LV2_CORE__InputPort },
               std::tuple{ firstMessagePort + 1, "notify", LV2_CORE__OutputPort } })
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            ASSERT_NE (port, nullptr) << symbol;
            EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), symbol);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, world().uri (LV2_ATOM__AtomPort)));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, world().uri (direction)));
        }

        // Its UI is the bundle's X11 one.
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        ASSERT_EQ (lilv_uis_size (uis), 1u);
        const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        // Both plug-ins are expected to name the same UI, and below the same binary, so one shared
        // object has to serve stereo and mono.
        EXPECT_STREQ (lilv_node_as_uri (lilv_ui_get_uri (ui)), "urn:quillfen:lowkraft:ui");
        EXPECT_TRUE (lilv_ui_is_a (ui, world().uri (LV2_UI__X11UI)));
        // Turns the file URI into a plain path, in memory that lilv allocates and lilv_free
        // releases. The bundle path it is compared with must have no slash at its end, as one is
        // added.
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        EXPECT_EQ (std::string (binary), std::string (LOWKRAFT_LV2_BUNDLE) + "/lowkraft_ui.so");
        lilv_free (binary);
        // The UI and the nodes read from it belong to this collection, so it goes last.
        lilv_uis_free (uis);
    }
}

// Checks each plug-in twice against the processor's table. Equal counts, together with every title
// being found, leave no room for an additional or misnamed preset as long as the titles differ.
TEST (Lv2Bundle, TheFactoryPresetsCarryTheFactoryValues)
{
    // Read as hosts that list the presets read them, and, in a world of its own that has loaded
    // nothing but the plug-in, as a host that applies a preset by its URI reads it.
    const struct
    {
        const char* what;
        bool loadResources;
    } readings[]{ { "listed", true }, { "applied by URI", false } };
    for (const auto& variant : variants)
        for (const auto& reading : readings)
        {
            SCOPED_TRACE (std::string (variant.uri) + ", " + reading.what);
            // Made anew for each reading. The shared world keeps what earlier readings loaded, so
            // a preset that cannot be found by its URI alone could still seem complete there.
            World ownWorld;
            auto& presetWorld = reading.loadResources ? world() : ownWorld;
            const auto presets = presetWorld.presets (presetWorld.plugin (variant.uri), reading.loadResources);
            ASSERT_EQ (presets.size(), FactoryPresetTable::presets.size());
            for (const auto& preset : FactoryPresetTable::presets)
            {
                // Drops the first 11 characters, the length of "Factory/NN ", so a name such as
                // "Factory/07 Title" becomes "Title". Every name in the table needs that prefix
                // with a two-digit number, and substr throws on a shorter name.
                const std::string title = std::string (preset.name).substr (std::string ("Factory/NN ").size());
                SCOPED_TRACE (title);
                ASSERT_EQ (presets.count (title), 1u);
                const auto& values = presets.at (title);
                // The ten parameters and tracking make 11. A larger size means that the preset
                // also sets a port it should leave alone, such as a meter.
                EXPECT_EQ (values.size(), expectedParameters.size() + 1);
                for (size_t i = 0; i < expectedParameters.size(); ++i)
                {
                    // The table's 0.45 is 45 at a percent port, while decibels and switches have
                    // the same number on both sides.
                    const bool percent = expectedParameters[i].unit != nullptr && std::string (expectedParameters[i].unit) == LV2_UNITS__pc;
                    // Asserted first because at() below throws for a missing key, which would end
                    // the test without naming the parameter.
                    ASSERT_EQ (values.count (FactoryPresetTable::parameterIds[i]), 1u) << FactoryPresetTable::parameterIds[i];
                    EXPECT_FLOAT_EQ (values.at (FactoryPresetTable::parameterIds[i]), preset.values[i] * (percent ? 100.0f : 1.0f))
                        << FactoryPresetTable::parameterIds[i];
                }
                EXPECT_EQ (values.at ("tracking"), 1.0f); // Precise, as the processor's factory presets
            }
        }
}

// Feeds one signal to the hosted plug-in and to the render tool with the same settings and demands
// identical samples. A difference of rounding size fails too, so both ways through the processor
// must do the same arithmetic.
TEST (Lv2Audio, EqualsTheRenderToolSampleForSample)
{
    struct Case
    {
        const char* what;
        // Values in port units, with anything not listed left at its default.
        std::map<std::string, float> ports;
        // The same settings in the render tool's terms. They must be kept in step by hand: Depth
        // 80 at the port is sub=0.8 here, while Output is -3 dB in both.
        std::string renderOptions;
    };
    std::vector<Case> cases{
        { "defaults", {}, "" },
        { "Classic", { { "tracking", 0.0f } }, "--tracking classic" },
        { "Depth 80 %, Drive on, Output -3 dB, Precise",
          { { "sub", 80.0f }, { "drive", 1.0f }, { "output", -3.0f }, { "tracking", 1.0f } },
          "--set sub=0.8 --set drive=1 --set output=-3 --tracking precise" },
    };
    // The presets as a host applies them, against the same preset in the processor.
    for (const auto& [title, values] : world().presets (world().plugin (stereoUri)))
    {
        // The bundle's titles lack the "Factory/NN " prefix that the tool's preset names have, so
        // the full name is looked up by the part they share. If a title occurs in several names
        // the last one wins, so no title may be part of another.
        std::string name;
        for (const auto& preset : FactoryPresetTable::presets)
            if (std::string (preset.name).find (title) != std::string::npos)
                name = preset.name;
        // The quotes keep the name together as one argument, since it contains spaces. The values
        // include tracking, so they set all eleven input controls.
        cases.push_back ({ "preset", values, "--preset '" + name + "'" });
    }

    // The preset values were read from the stereo plug-in and are used for mono as well, which
    // works because the presets test holds both to the same table.
    for (const auto& variant : variants)
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE (std::string (variant.uri) + ": " + testCase.what + " " + testCase.renderOptions);
            const auto signal = testSignal (variant.channels);
            // A new instance for each case, so that no filter or detector state from the case
            // before reaches the comparison.
            Hosted hosted (world().plugin (variant.uri), variant.channels);
            for (const auto& [symbol, value] : testCase.ports)
                hosted.set (symbol, value);
            const auto expected = render (signal, testCase.renderOptions);
            // firstDifference gives the position of the first unequal sample, and -1 when there is
            // none.
            EXPECT_EQ (firstDifference (hosted.process (signal, { hostBlockSize }), expected), -1);
        }
}

TEST (Lv2Audio, AnyBlockSizeAndBufferArrangementGivesTheSameSamples)
{
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.uri);
        const auto signal = testSignal (variant.channels);
        // Each call builds its own instance with the same settings, so block sizes and buffer use
        // are the sole differences between two runs.
        auto run = [&] (std::vector<int> blockSizes, bool inPlace)
        {
            Hosted hosted (world().plugin (variant.uri), variant.channels);
            hosted.set ("tracking", 1.0f);
            hosted.set ("killTrench", 1.0f);
            return hosted.process (signal, std::move (blockSizes), inPlace);
        };
        // The host's usual block with separate input and output buffers, the arrangement the
        // others are measured against.
        const auto reference = run ({ hostBlockSize }, false);
        const struct
        {
            // A 0 is a run without samples, which hosts may make, for example to update ports.
            // Placed between other blocks it shows whether such a run disturbs the state.
            std::vector<int> blockSizes;
            bool inPlace;
        } cases[]{ { { 1 }, false }, { { 37, 0, 4096, 0, 3 }, false }, { { 65536 }, false }, { { hostBlockSize }, true } };
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE (testing::PrintToString (testCase.blockSizes) + (testCase.inPlace ? " in place" : ""));
            EXPECT_EQ (firstDifference (run (testCase.blockSizes, testCase.inPlace), reference), -1);
        }
    }
}

TEST (Lv2Audio, ActivateAfterAudioGivesTheOutputOfAFreshInstance)
{
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.uri);
        const auto signal = testSignal (variant.channels);
        Hosted fresh (world().plugin (variant.uri), variant.channels);
        const auto expected = fresh.process (signal, { hostBlockSize });

        Hosted used (world().plugin (variant.uri), variant.channels);
        // Runs other settings and block sizes first, so that the engine holds state a fresh
        // instance would not have. The output of this pass is of no interest.
        used.set ("tracking", 0.0f);
        used.process (testSignal (variant.channels), { 300 });
        // Back to the default before reactivating, because the fresh instance had no port set and
        // the two must differ in their past alone.
        used.set ("tracking", 1.0f);
        // LV2 asks for deactivate before a second activate, and activate is what must clear the
        // state. Without this pair the earlier audio would still ring in the comparison.
        lilv_instance_deactivate (used.instance);
        lilv_instance_activate (used.instance);
        EXPECT_EQ (firstDifference (used.process (signal, { hostBlockSize }), expected), -1);
    }
}

TEST (Lv2Audio, TheMeterPortsShowTheSmoothedLevelsInDb)
{
    Hosted hosted (world().plugin (stereoUri), 2);
    // With Mix at 0 the output is nearly the dry input, so its level can be worked out from the
    // input's and the Output gain.
    hosted.set ("mix", 0.0f);
    hosted.set ("output", -6.0f);

    // A full-scale sine reads about -3 dB (its RMS) at the input after two seconds, 6 dB less at
    // the output.
    ChannelBuffer sine (2, 96000);
    TestSignals::fillSine (sine, 1000.0, sampleRate, 1.0f);
    hosted.process (sine, { hostBlockSize });
    const float inputLevel = hosted.get (11);
    // 20 log10 (1 / √2) is -3.01. Two seconds are 12.5 time constants of 0.16 s, which leaves far
    // less of the starting level than the tolerance.
    EXPECT_NEAR (inputLevel, -3.01f, 0.02f);
    EXPECT_NEAR (hosted.get (12), -9.03f, 0.02f);

    // An empty run changes nothing; silence falls toward -100 dB with a 0.16 s time constant.
    lilv_instance_run (hosted.instance, 0);
    EXPECT_EQ (hosted.get (11), inputLevel);
    hosted.process (ChannelBuffer (2, 4800), { 4800 });
    // 4800 samples are 0.1 s, so the distance to -100 dB shrinks by exp (-0.625), about 0.535:
    // from 97 dB to 51.9, which reads about -48.1 dB. That is above the port's lower limit of -60,
    // so the limit does not hide the curve.
    EXPECT_NEAR (hosted.get (11), -100.0f + (inputLevel + 100.0f) * std::exp (-0.1f / 0.16f), 0.01f);
}

// Runs each arrangement twice, with separate buffers and with shared ones, and compares the
// samples. LV2 lets a host connect several ports to one buffer, so an output written too early can
// destroy an input still to be read.
TEST (Lv2Audio, EverySharingOfBuffersGivesTheSamplesOfSeparateBuffers)
{
    // Mix 0 passes the input almost as it is, so that a channel that got the other's input, or
    // its own input overwritten, shows at once; Depth at full adds the sub the engine makes.
    const std::map<std::string, float> settings[]{ { { "mix", 0.0f } }, { { "sub", 100.0f }, { "tracking", 1.0f } } };
    // Blocks longer than the scratch buffers' default length go through them in pieces; a host
    // that gives its largest block length gets scratch buffers of that length.
    const struct
    {
        std::vector<int> blockSizes;
        // 0 stands for a host that does not give its largest block length. When it is given, the
        // blocks in the same row must not exceed it.
        int32_t maxBlockLength;
    } runs[]{ { { 512, 8192, 37 }, 0 }, { { 256, 100 }, 256 } };

    for (const auto& variant : variants)
        for (const auto& ports : settings)
            for (const auto& run : runs)
            {
                // Every arrangement: the inputs on buffers 0 and 1, or both on buffer 0; each
                // output on any of buffers 0 to 3.
                std::vector<BufferArrangement> arrangements;
                // Gives 2 × 4 × 4 = 32 arrangements for stereo and 4 for mono, where the
                // right-hand entries stay fixed. With two settings and two runs that makes 144
                // comparisons, so another value in any list multiplies the time taken.
                for (const int rightInput : variant.channels == 2 ? std::vector<int>{ 1, 0 } : std::vector<int>{ 1 })
                    for (int left = 0; left < 4; ++left)
                        for (int right = 0; right < (variant.channels == 2 ? 4 : 1); ++right)
                            arrangements.push_back ({ { 0, rightInput }, { left, right } });

                for (const auto& arrangement : arrangements)
                {
                    SCOPED_TRACE (std::string (variant.uri) + " " + testing::PrintToString (ports) + " blocks "
                                  + testing::PrintToString (run.blockSizes) + " max " + std::to_string (run.maxBlockLength)
                                  + ": inputs on " + testing::PrintToString (arrangement.inputs) + ", outputs on "
                                  + testing::PrintToString (arrangement.outputs));
                    // What the inputs carry when they share a buffer: the left channel.
                    auto signal = testSignal (variant.channels);
                    // The reference run has separate inputs, so the right channel must hold the
                    // left's samples there too; otherwise the two runs would hear different
                    // signals.
                    if (variant.channels == 2 && arrangement.inputs[1] == arrangement.inputs[0])
                        std::copy_n (signal.getReadPointer (0), signal.getNumSamples(), signal.getWritePointer (1));

                    // Called once for each of the two runs, so neither starts with state left by
                    // the other.
                    auto instance = [&]
                    {
                        auto hosted = std::make_unique<Hosted> (world().plugin (variant.uri), variant.channels, run.maxBlockLength);
                        for (const auto& [symbol, value] : ports)
                            hosted->set (symbol, value);
                        return hosted;
                    };
                    // Inputs on 0 and 1 and outputs on 2 and 3 do not overlap, so no write can
                    // touch a sample still to be read.
                    auto expected = instance()->process (signal, run.blockSizes, BufferArrangement{ { 0, 1 }, { 2, 3 } });
                    // Outputs on one buffer: it holds the later port's samples.
                    if (variant.channels == 2 && arrangement.outputs[0] == arrangement.outputs[1])
                        std::copy_n (expected.getReadPointer (1), expected.getNumSamples(), expected.getWritePointer (0));

                    const auto shared = instance()->process (signal, run.blockSizes, arrangement);
                    // Just for the failure message: it tells a rounding difference from a wrong or
                    // overwritten channel. The check itself asks for equality.
                    float largestError = 0.0f;
                    for (int channel = 0; channel < variant.channels; ++channel)
                        for (int i = 0; i < signal.getNumSamples(); ++i)
                            largestError = std::max (largestError, std::abs (shared.getSample (channel, i) - expected.getSample (channel, i)));
                    EXPECT_EQ (firstDifference (shared, expected), -1) << "largest error " << largestError;
                }
            }
}

TEST (Lv2Audio, TheMeterPortsStayWithinTheirDeclaredRange)
{
    const struct
    {
        const char* what;
        float amplitude;
        std::map<std::string, float> ports;
        // Levels beyond the range are expected at its edge. Silence would settle near -100 dB and
        // a sine of amplitude 0.001 at -60 - 3.01 = -63.01 dB, so both read -60; the loud case's
        // output reads the upper limit, 6.
        float inputAtEnd, outputAtEnd; // NaN: anywhere in the range
    } cases[]{
        { "silence", 0.0f, {}, -60.0f, -60.0f },
        { "a full-scale sine with Output +12 dB and Drive", 1.0f, { { "output", 12.0f }, { "drive", 1.0f }, { "sub", 100.0f } }, NAN, 6.0f },
        { "a quiet sine", 0.001f, {}, -60.0f, NAN },
        { "a full-scale sine with Output -18 dB", 1.0f, { { "output", -18.0f }, { "mix", 0.0f } }, -3.01f, -21.03f },
    };
    for (const auto& variant : variants)
    {
        const LilvPlugin* plugin = world().plugin (variant.uri);
        for (const uint32_t port : { 11u, 12u })
        {
            LilvNode *min = nullptr, *max = nullptr;
            lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, port), nullptr, &min, &max);
            ASSERT_TRUE (min != nullptr && max != nullptr);
            EXPECT_EQ (lilv_node_as_float (min), -60.0f);
            EXPECT_EQ (lilv_node_as_float (max), 6.0f);
            lilv_node_free (min);
            lilv_node_free (max);
        }
        for (const auto& testCase : cases)
        {
            SCOPED_TRACE (std::string (variant.uri) + ": " + testCase.what);
            Hosted hosted (plugin, variant.channels);
            for (const auto& [symbol, value] : testCase.ports)
                hosted.set (symbol, value);
            ChannelBuffer sine (variant.channels, hostBlockSize);
            // Both start well outside the range, so the first reading replaces them.
            float lowest = 1000.0f, highest = -1000.0f;
            // One block at a time, reading the meters after each, so that a value out of range on
            // the way is caught and not just one at the end. The instance keeps its state between
            // calls, which lets the smoothed level settle.
            for (int block = 0; block < 200; ++block)
            {
                for (int channel = 0; channel < variant.channels; ++channel)
                    for (int i = 0; i < hostBlockSize; ++i)
                        sine.setSample (channel, i, testCase.amplitude * std::sin (0.13f * static_cast<float> (block * hostBlockSize + i)));
                hosted.process (sine, { hostBlockSize });
                for (const uint32_t port : { 11u, 12u })
                {
                    lowest = std::min (lowest, hosted.get (port));
                    highest = std::max (highest, hosted.get (port));
                }
            }
            EXPECT_GE (lowest, -60.0f);
            EXPECT_LE (highest, 6.0f);
            // NaN compares false with everything, so EXPECT_NEAR would fail on it; such an end
            // value is skipped and the range check alone applies.
            if (! std::isnan (testCase.inputAtEnd))
            {
                EXPECT_NEAR (hosted.get (11), testCase.inputAtEnd, 0.02f);
            }
            if (! std::isnan (testCase.outputAtEnd))
            {
                EXPECT_NEAR (hosted.get (12), testCase.outputAtEnd, 0.02f);
            }
        }
    }
}

TEST (Lv2Bundle, TheStereoAudioPortsFormStereoGroups)
{
    // The namespace of the port groups extension, to which the class and property names below are
    // appended.
    constexpr const char* pg = "http://lv2plug.in/ns/ext/port-groups#";
    const LilvPlugin* plugin = world().plugin (stereoUri);
    ASSERT_NE (plugin, nullptr);
    // Gives the text of a single value and an empty string for none or several, so that an
    // ambiguous statement counts as missing. It takes over the set and frees it, after copying the
    // text out.
    auto only = [] (LilvNodes* nodes)
    {
        std::string text = lilv_nodes_size (nodes) == 1 ? lilv_node_as_string (lilv_nodes_get_first (nodes)) : "";
        lilv_nodes_free (nodes);
        return text;
    };
    const std::string input = only (lilv_plugin_get_value (plugin, world().uri (std::string (pg) + "mainInput")));
    const std::string output = only (lilv_plugin_get_value (plugin, world().uri (std::string (pg) + "mainOutput")));
    // Has to stop the test: with an empty group name, a port that states no group would also give
    // an empty string and match.
    ASSERT_FALSE (input.empty());
    ASSERT_FALSE (output.empty());
    EXPECT_NE (input, output);

    const struct
    {
        uint32_t index;
        // A reference to one of the two strings above, which must outlive this array.
        const std::string& group;
        const char* designation;
    } ports[]{ { 13, input, "left" }, { 14, input, "right" }, { 15, output, "left" }, { 16, output, "right" } };
    for (const auto& port : ports)
    {
        SCOPED_TRACE (port.index);
        const LilvPort* found = lilv_plugin_get_port_by_index (plugin, port.index);
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (only (lilv_port_get_value (plugin, found, world().uri (std::string (pg) + "group"))), port.group);
        EXPECT_EQ (only (lilv_port_get_value (plugin, found, world().uri (LV2_CORE__designation))), std::string (pg) + port.designation);
    }
    // Asks whether the bundle states both types for each group: the general stereo one, which
    // gives left and right their meaning, and the one for its direction.
    for (const auto& [group, kind] : { std::pair{ input, "InputGroup" }, std::pair{ output, "OutputGroup" } })
        for (const std::string& type : { std::string (pg) + "StereoGroup", std::string (pg) + kind })
            EXPECT_TRUE (lilv_world_ask (world().world, world().uri (group), world().uri (LILV_NS_RDF "type"), world().uri (type)))
                << group << " a " << type;
}
