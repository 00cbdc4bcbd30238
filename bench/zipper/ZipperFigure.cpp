// Prints how much zipper noise an Output sweep makes: the energy above 1 kHz of the engine's output
// for a sweep from -24 to 0 dB delivered one value per 512-frame block (as a host delivers an
// automation ramp or a knob turn), against the same sweep applied sample by sample. With Mix at 0
// the output is the input times the gain, so the ideal and the block-stepped result without any
// glide ("stepped at once", what an engine without glides gives) are computed directly from the
// input.
#include "engine/ImpactEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float startDb = -24.0f, endDb = 0.0f;
constexpr double sweepStartSeconds = 0.5;
constexpr double settleSeconds = 0.05; // measured on after the sweep, while a glide may still arrive

/** The 8th-order Butterworth high-pass at 1 kHz (four biquads, in double): over 150 dB down at
    the bass line's 100 Hz, so only what lies above 1 kHz is left. */
class HighPass
{
public:
    HighPass()
    {
        const double w0 = 2.0 * M_PI * 1000.0 / sampleRate;
        for (int s = 0; s < 4; ++s)
        {
            const double q = 1.0 / (2.0 * std::cos (M_PI * (2 * s + 1) / 16.0)); // the poles' Q values
            const double alpha = std::sin (w0) / (2.0 * q), cs = std::cos (w0), a0 = 1.0 + alpha;
            sections[s] = { (1.0 + cs) * 0.5 / a0, -(1.0 + cs) / a0, (1.0 + cs) * 0.5 / a0, -2.0 * cs / a0,
                            (1.0 - alpha) / a0 };
        }
    }

    double process (double x)
    {
        for (auto& s : sections)
        {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    };
    Section sections[4];
};

/** A smooth bass line: overlapping notes (41 to 98 Hz, with a second harmonic) that rise over
    10 ms, decay, and fade out over 10 ms, so that nothing in it clicks; the right channel a little
    quieter. Two seconds. */
std::array<std::vector<float>, 2> smoothBassLine()
{
    const int length = static_cast<int> (2.0 * sampleRate);
    const double notesHz[]{ 41.2, 55.0, 73.4, 98.0 };
    const double noteSpacing = 0.25, noteLength = 0.5, edge = 0.01;
    std::array<std::vector<float>, 2> signal{ std::vector<float> ((size_t) length),
                                              std::vector<float> ((size_t) length) };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        double sum = 0.0;
        for (int note = 0; note * noteSpacing < 2.0; ++note)
        {
            const double since = t - note * noteSpacing;
            if (since < 0.0 || since >= noteLength)
                continue;
            const double rise = since < edge ? 0.5 - 0.5 * std::cos (M_PI * since / edge) : 1.0;
            const double fall =
                noteLength - since < edge ? 0.5 - 0.5 * std::cos (M_PI * (noteLength - since) / edge) : 1.0;
            const double phase = 2.0 * M_PI * notesHz[note % 4] * since;
            sum += 0.4 * rise * fall * std::exp (-since / 0.4) * (std::sin (phase) + 0.3 * std::sin (2.0 * phase));
        }
        signal[0][(size_t) i] = static_cast<float> (sum);
        signal[1][(size_t) i] = static_cast<float> (0.9 * sum);
    }
    return signal;
}

/** RMS in dBFS of both channels above 1 kHz over [from, to). */
double energyAbove1kHzDb (const std::array<std::vector<float>, 2>& audio, int from, int to)
{
    double sum = 0.0;
    for (const auto& channel : audio)
    {
        HighPass highPass;
        for (int i = 0; i < to; ++i)
        {
            const double y = highPass.process (channel[(size_t) i]);
            if (i >= from)
                sum += y * y;
        }
    }
    return 10.0 * std::log10 (sum / (2.0 * (to - from)) + 1.0e-30);
}

void printSweep (double sweepSeconds)
{
    const auto input = smoothBassLine();
    const int length = static_cast<int> (input[0].size());
    const int sweepStart = static_cast<int> (sweepStartSeconds * sampleRate);
    const int sweepFrames = static_cast<int> (sweepSeconds * sampleRate);
    const int measureEnd = sweepStart + sweepFrames + static_cast<int> (settleSeconds * sampleRate);

    // The sweep's value at frame i, as the host's automation curve has it.
    auto sweepDb = [&] (int i)
    {
        const double position = std::clamp (static_cast<double> (i - sweepStart) / sweepFrames, 0.0, 1.0);
        return static_cast<float> (startDb + (endDb - startDb) * position);
    };
    auto gainOf = [] (float db) { return std::pow (10.0f, db * 0.05f); };

    auto ideal = input, stepped = input, engineOutput = input;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            ideal[(size_t) c][(size_t) i] *= gainOf (sweepDb (i));
            stepped[(size_t) c][(size_t) i] *= gainOf (sweepDb (i - i % blockSize));
        }

    ImpactEngine engine;
    engine.prepare (sampleRate);
    EngineSettings settings;
    settings.mix = 0.0f;
    for (int start = 0; start < length; start += blockSize)
    {
        settings.outputDb = sweepDb (start);
        float* channels[]{ engineOutput[0].data() + start, engineOutput[1].data() + start };
        engine.process (channels, 2, std::min (blockSize, length - start), settings);
    }

    const double idealDb = energyAbove1kHzDb (ideal, sweepStart, measureEnd);
    const double steppedDb = energyAbove1kHzDb (stepped, sweepStart, measureEnd);
    const double engineDb = energyAbove1kHzDb (engineOutput, sweepStart, measureEnd);
    std::printf ("%5.0f ms   %8.1f   %8.1f  (%+5.1f dB)   %8.1f  (%+5.1f dB)\n", sweepSeconds * 1000.0, idealDb,
                 steppedDb, steppedDb - idealDb, engineDb, engineDb - idealDb);
}
} // namespace

int main()
{
    std::printf ("Output sweep %.0f to %.0f dB, 48 kHz, one value per %d-frame block, smooth bass line at Mix 0.\n"
                 "Energy above 1 kHz in dBFS RMS, from the sweep's start to %.0f ms after its end, and its\n"
                 "excess over the same sweep applied sample by sample (ideal).\n\n",
                 startDb, endDb, blockSize, settleSeconds * 1000.0);
    std::printf ("sweep        ideal    stepped at once            engine\n");
    printSweep (0.25);
    printSweep (0.05);
    return 0;
}
