#pragma once

#include "FloatWav.h"
#include "Lv2TestHost.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

/** What the LV2 tests hold the plug-ins' audio against: the render tool, which runs the processor. */
namespace RenderComparison
{
/** A second and a half of a bass line, in the first channels of the stereo one. */
inline ChannelBuffer testSignal (int channels)
{
    const auto stereo = TestSignals::bassLine (static_cast<int> (Lv2TestHost::sampleRate * 1.5), Lv2TestHost::sampleRate);
    ChannelBuffer signal (channels, stereo.getNumSamples());
    for (int channel = 0; channel < channels; ++channel)
        std::copy_n (stereo.getReadPointer (channel), stereo.getNumSamples(), signal.getWritePointer (channel));
    return signal;
}

/** The render tool's output for the signal with these options (512-sample blocks, like Hosted's
    default use here). */
inline ChannelBuffer render (const ChannelBuffer& signal, const std::string& options)
{
    // Named after the process: other builds' tests may run at the same time.
    const std::string folder = testing::TempDir() + "lowkraft-lv2-" + std::to_string (getpid());
    const std::string in = folder + "-in.wav", out = folder + "-out.wav";
    FloatWav::write (in, signal, static_cast<int> (Lv2TestHost::sampleRate));
    const std::string command = std::string ("'") + LOWKRAFT_RENDER_TOOL + "' --block "
                                + std::to_string (Lv2TestHost::hostBlockSize) + " " + options + " '" + in + "' '" + out
                                + "' >/dev/null";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    auto audio = FloatWav::read (out);
    EXPECT_TRUE (audio.has_value()) << out;
    std::remove (in.c_str());
    std::remove (out.c_str());
    return audio.value_or (ChannelBuffer (0, 0));
}

/** The index of the first sample that differs, or -1 when both are equal bit for bit. */
inline int firstDifference (const ChannelBuffer& a, const ChannelBuffer& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return i;
    return -1;
}
} // namespace RenderComparison
