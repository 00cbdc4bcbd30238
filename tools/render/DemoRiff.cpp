#include "DemoRiff.h"

#include <cmath>

namespace
{
struct Note
{
    int startStep;   // in sixteenth notes at 120 BPM (0.125 s)
    int lengthSteps;
    int midiNote;
};

// Four bars: a root-and-octave line around E1 with a climb to A2 in the last bar.
constexpr Note riff[] = {
    { 0, 3, 28 },  { 3, 1, 28 },  { 4, 2, 40 },  { 6, 2, 28 },  { 8, 3, 31 },  { 11, 1, 33 },
    { 12, 4, 28 }, { 16, 3, 33 }, { 19, 1, 33 }, { 20, 2, 45 }, { 22, 2, 33 }, { 24, 3, 36 },
    { 27, 1, 35 }, { 28, 4, 31 }, { 32, 3, 28 }, { 35, 1, 28 }, { 36, 2, 40 }, { 38, 2, 28 },
    { 40, 3, 31 }, { 43, 1, 33 }, { 44, 4, 35 }, { 48, 2, 33 }, { 50, 2, 36 }, { 52, 2, 38 },
    { 54, 2, 40 }, { 56, 2, 43 }, { 58, 2, 45 }, { 60, 4, 28 },
};

double noteHz (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }
} // namespace

juce::AudioBuffer<float> DemoRiff::render()
{
    const auto numSamples = static_cast<int> (sampleRate * lengthSeconds);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    constexpr double stepSeconds = 0.125;
    constexpr double attackSeconds = 0.003;
    constexpr double decaySeconds = 0.35;
    constexpr double releaseSeconds = 0.02;
    constexpr double level = 0.45;
    constexpr int numHarmonics = 6;

    for (const auto& note : riff)
    {
        const double frequency = noteHz (note.midiNote);
        const auto start = static_cast<int> (note.startStep * stepSeconds * sampleRate);
        const auto length = static_cast<int> (note.lengthSteps * stepSeconds * sampleRate);
        const auto end = std::min (numSamples, start + length + static_cast<int> (releaseSeconds * 5.0 * sampleRate));

        for (int i = start; i < end; ++i)
        {
            const double t = (i - start) / sampleRate;
            // Pluck: fast rise, exponential decay, short release after the note's end.
            double envelope = (1.0 - std::exp (-t / attackSeconds)) * std::exp (-t / decaySeconds);
            if (i >= start + length)
                envelope *= std::exp (-((i - start - length) / sampleRate) / releaseSeconds);

            // A soft saw: harmonics falling a little faster than 1/k.
            double wave = 0.0;
            for (int k = 1; k <= numHarmonics; ++k)
                wave += std::sin (juce::MathConstants<double>::twoPi * frequency * k * t) / std::pow (k, 1.3);

            const auto sample = static_cast<float> (level * envelope * wave / 1.6);
            buffer.addSample (0, i, sample);
            buffer.addSample (1, i, sample * 0.94f); // slightly off-centre
        }
    }

    return buffer;
}
