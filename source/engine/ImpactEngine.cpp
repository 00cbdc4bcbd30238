#include "ImpactEngine.h"

#include <cmath>

using lowkraft::Float4;

void ImpactEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0);
    const auto fs = static_cast<float> (sampleRate);

    lowCoef = std::exp (-565.4867f / fs);   // exp (-2pi 90 / fs)
    bodyCoef = std::exp (-1633.6282f / fs); // exp (-2pi 260 / fs)
    trench.setSampleRate (fs);

    reset();
}

void ImpactEngine::reset() noexcept
{
    lowState = Float4::zero();
    bodyState = Float4::zero();
    envelope = Float4::zero();
    pitchFollower.reset();
    subOscillator.reset();
    trench.reset();
    stats = {};
}

void ImpactEngine::process (juce::AudioBuffer<float>& buffer, const EngineSettings& settings) noexcept
{
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() <= 0 || numSamples <= 0)
        return;

    float* leftOut = buffer.getWritePointer (0);
    // A one-channel buffer feeds the same samples to both lanes, which then compute the same
    // results, so the right lane may write its (equal) value back to channel 0 as well.
    float* rightOut = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : leftOut;
    const float* left = leftOut;
    const float* right = rightOut;

    if (settings.killTrench && ! trench.wasOn)
        trench.clearState(); // the filter starts from rest whenever it is switched on

    // The three switches are fixed for the block: each combination gets its own loop.
    using Loop = void (ImpactEngine::*) (const float*, const float*, float*, float*, int, const EngineSettings&);
    static constexpr Loop loops[2][2][2] {
        { { &ImpactEngine::processSamples<false, false, false>, &ImpactEngine::processSamples<false, false, true> },
          { &ImpactEngine::processSamples<false, true, false>, &ImpactEngine::processSamples<false, true, true> } },
        { { &ImpactEngine::processSamples<true, false, false>, &ImpactEngine::processSamples<true, false, true> },
          { &ImpactEngine::processSamples<true, true, false>, &ImpactEngine::processSamples<true, true, true> } }
    };
    (this->*loops[settings.monoLows][settings.drive][settings.killTrench]) (left, right, leftOut, rightOut, numSamples,
                                                                           settings);

    trench.wasOn = settings.killTrench;
}

template <bool monoLowsOn, bool driveOn, bool trenchOn>
void ImpactEngine::processSamples (const float* left, const float* right, float* leftOut, float* rightOut,
                                   int numSamples, const EngineSettings& settings) noexcept
{
    const auto fs = static_cast<float> (sampleRate);
    const float gain = settings.outputDb > -100.0f ? std::pow (10.0f, settings.outputDb * 0.05f) : 0.0f;

    const float sub = juce::jlimit (0.0f, 1.0f, settings.sub);
    const float body = juce::jlimit (0.0f, 1.0f, settings.body);
    const float bite = juce::jlimit (0.0f, 1.0f, settings.bite);
    const float movement = juce::jlimit (0.0f, 1.0f, settings.movement);
    const float mix = juce::jlimit (0.0f, 1.0f, settings.mix);

    const auto attack = Float4::broadcast (std::exp (-1.0f / (fs * 0.008f)));  // 8 ms
    const auto release = Float4::broadcast (std::exp (-1.0f / (fs * 0.18f))); // 180 ms

    const auto pitchConstants = PitchFollower::makeBlockConstants (fs, settings.follow);
    const auto subConstants = SubOscillator::makeBlockConstants (sub, movement, settings.follow, fs);
    const auto shaperConstants = HarmonicShapers::makeBlockConstants (body, bite);
    const auto trenchConstants = trench.coefficients();

    const auto lowCoefs = Float4::broadcast (lowCoef);
    const auto lowInputCoefs = Float4::broadcast (1.0f - lowCoef);
    const auto bodyCoefs = Float4::broadcast (bodyCoef);
    const auto bodyInputCoefs = Float4::broadcast (1.0f - bodyCoef);
    const auto mixAmount = Float4::broadcast (mix);
    const auto outputGain = Float4::broadcast (gain);
    const auto limit = Float4::broadcast (16.0f);
    const auto half = Float4::broadcast (0.5f);
    const auto four = Float4::broadcast (4.0f);
    const auto one = Float4::broadcast (1.0f);

    auto inputSquares = Float4::zero();
    auto outputSquares = Float4::zero();
    auto inputPeaks = Float4::zero();
    auto outputPeaks = Float4::zero();

    for (int i = 0; i < numSamples; ++i)
    {
        // Non-finite input counts as silence, anything else is limited to +-16.
        auto x = Float4::leftRight (left[i], right[i]);
        x = keepWhere (isFinite (x), clamp (x, -limit, limit));

        lowState = lowCoefs * lowState + lowInputCoefs * x;
        bodyState = bodyCoefs * bodyState + bodyInputCoefs * x;
        const auto low = lowState;
        const auto bodyBand = bodyState;

        // Envelope of the low band: 8 ms attack, 180 ms release.
        const auto level = abs (low);
        const auto envelopeCoef = select (lessEqual (envelope, level), attack, release);
        envelope = level + envelopeCoef * (envelope - level);
        const auto envAmount = clamp (four * envelope, Float4::zero(), one);

        const auto pitch = pitchFollower.process (low, pitchConstants);
        const auto [subTone, motion] = subOscillator.process (pitch, envAmount, subConstants);
        const auto harmonics = HarmonicShapers::harmonics (bodyBand, low, envAmount, shaperConstants);

        // Mono lows: each channel's low band is replaced by the average of both.
        auto wet = x;
        if constexpr (monoLowsOn)
            wet = x - low + (low + swapChannels (low)) * half;

        wet = wet + subTone + motion * harmonics;
        if constexpr (driveOn)
            wet = HarmonicShapers::drive (wet, shaperConstants);

        auto y = (x + mixAmount * (wet - x)) * outputGain;
        if constexpr (trenchOn)
            y = trench.process (y, trenchConstants);

        y = keepWhere (isFinite (y), clamp (y, -limit, limit));

        _mm_store_ss (leftOut + i, y.v);
        _mm_store_ss (rightOut + i, _mm_shuffle_ps (y.v, y.v, _MM_SHUFFLE (1, 1, 1, 1)));

        inputSquares += x * x;
        outputSquares += y * y;
        inputPeaks = max (inputPeaks, abs (x));
        outputPeaks = max (outputPeaks, abs (y));
    }

    const float perSample = 1.0f / static_cast<float> (numSamples);
    for (int c = 0; c < 2; ++c)
    {
        stats.inputRms[c] = std::sqrt (inputSquares.lane (c) * perSample);
        stats.outputRms[c] = std::sqrt (outputSquares.lane (c) * perSample);
        stats.inputPeak[c] = inputPeaks.lane (c);
        stats.outputPeak[c] = outputPeaks.lane (c);
    }
}
