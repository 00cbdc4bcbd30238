// The plug-ins' run, activate and empty runs watched for allocations, as the processor's
// processBlock is.
#include "Lv2TestHost.h"
#include "UiMessages.h"
#include "processor/realtime/AllocationTracker.h"

#include <cmath>

using namespace Lv2TestHost;

// Each case gets a fresh instance, built before the watch starts and destroyed after it ends, so
// instantiation and freeing are not counted. Within the watch come ordinary runs, runs on shared
// buffers and a restart, and the total must be 0.
TEST (Lv2RealTime, RunNeverAllocatesOrFrees)
{
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.uri);
        // The empty map runs the plug-in at its ports' default values; the other two change some
        // controls away from them.
        const struct
        {
            std::map<std::string, float> ports;
        } cases[]{ { {} },
                   { { { "drive", 1.0f }, { "killTrench", 1.0f }, { "tracking", 1.0f }, { "movement", 100.0f } } },
                   { { { "follow", 0.0f }, { "monoLows", 0.0f }, { "mix", 50.0f }, { "output", 12.0f } } } };
        for (const auto& testCase : cases)
        {
            Hosted hosted (world().plugin (variant.uri), variant.channels);
            for (const auto& [symbol, value] : testCase.ports)
                hosted.set (symbol, value);
            // One block holds both channels: channel 0 starts at 0 and channel 1 at 8192, the
            // longest run below. The mono variant uses only the first half.
            std::vector<float> in (8192 * 2), out (in.size());
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = 0.8f * std::sin (0.0069f * static_cast<float> (i % 8192));
            for (int channel = 0; channel < variant.channels; ++channel)
            {
                // Audio ports follow the 13 control ports, inputs first: stereo has inputs 13 and
                // 14 and outputs 15 and 16, mono has input 13 and output 14.
                lilv_instance_connect_port (hosted.instance, controlPorts + static_cast<uint32_t> (channel), in.data() + channel * 8192);
                lilv_instance_connect_port (hosted.instance, controlPorts + static_cast<uint32_t> (variant.channels + channel),
                                            out.data() + channel * 8192);
            }
            AllocationTracker::startWatchingThisThread();
            // Zero frames is a legal run length in LV2, tried here both before any audio has
            // passed and after the longest block.
            for (const uint32_t frames : { 0u, 1u, 64u, 512u, 8192u, 0u })
                lilv_instance_run (hosted.instance, frames);
            // Outputs on each other's inputs (and a block longer than its scratch buffers): the
            // plug-in works in buffers of its own.
            for (int channel = 0; channel < variant.channels; ++channel)
                lilv_instance_connect_port (hosted.instance, controlPorts + static_cast<uint32_t> (variant.channels + channel),
                                            in.data() + (variant.channels - 1 - channel) * 8192);
            for (const uint32_t frames : { 1u, 8192u })
                lilv_instance_run (hosted.instance, frames);
            // The restart is inside the watch too. It must end activated, because the destructor
            // of Hosted deactivates the instance once more.
            lilv_instance_deactivate (hosted.instance);
            lilv_instance_activate (hosted.instance);
            lilv_instance_run (hosted.instance, 512);
            EXPECT_EQ (AllocationTracker::stopWatching(), 0);
        }
    }
}

TEST (Lv2RealTime, RunWithAnOpenUiNeverAllocatesOrFrees)
{
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.uri);
        // The host declares blocks of at most 512 frames here, yet the list below runs 4096 and
        // 8192 as well.
        Hosted hosted (world().plugin (variant.uri), variant.channels, 512);
        UiMessages::Ports ports (hosted.instance, variant.channels);
        std::vector<float> in (8192 * 2), out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.8f * std::sin (0.0069f * static_cast<float> (i % 8192));
        for (int channel = 0; channel < variant.channels; ++channel)
        {
            lilv_instance_connect_port (hosted.instance, controlPorts + static_cast<uint32_t> (channel), in.data() + channel * 8192);
            lilv_instance_connect_port (hosted.instance, controlPorts + static_cast<uint32_t> (variant.channels + channel),
                                        out.data() + channel * 8192);
        }
        // The messages are made before watching: the watch is on the plug-in's run alone.
        const struct
        {
            int message; // 0: none, 1: open, 2: open with LISTEN, 3: closed
            uint32_t frames;
        } runs[]{ { 1, 512 }, { 2, 8192 }, { 0, 1 }, { 2, 0 }, { 0, 4096 }, { 3, 512 }, { 0, 512 } };
        int allocations = 0;
        for (const auto& run : runs)
        {
            if (run.message == 1 || run.message == 2)
                ports.sayUiState (run.message == 2);
            else if (run.message == 3)
                ports.sayUiClosed();
            ports.prepareToUi();
            AllocationTracker::startWatchingThisThread();
            lilv_instance_run (hosted.instance, run.frames);
            // Watching stops before afterRun, so what the test allocates while reading the
            // messages is not counted. The sum covers all seven runs.
            allocations += AllocationTracker::stopWatching();
            const auto received = ports.afterRun();
            EXPECT_EQ (received.malformed, 0);
        }
        EXPECT_EQ (allocations, 0);
    }
}
