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
    float* rightOut = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    const float* left = leftOut;
    const float* right = rightOut != nullptr ? rightOut : leftOut;

    if (settings.killTrench && ! trench.wasOn)
        trench.clearState(); // the filter starts from rest whenever it is switched on

    if (settings.drive)
    {
        if (settings.killTrench)
            processSamples<true, true> (left, right, leftOut, rightOut, numSamples, settings);
        else
            processSamples<true, false> (left, right, leftOut, rightOut, numSamples, settings);
    }
    else
    {
        if (settings.killTrench)
            processSamples<false, true> (left, right, leftOut, rightOut, numSamples, settings);
        else
            processSamples<false, false> (left, right, leftOut, rightOut, numSamples, settings);
    }

    trench.wasOn = settings.killTrench;
}

template <bool driveOn, bool trenchOn>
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

    const auto pitchConstants = PitchFollower::makeBlockConstants (fs);
    const auto subConstants = SubOscillator::makeBlockConstants (sub, movement, settings.follow, fs);
    const auto shaperConstants = HarmonicShapers::makeBlockConstants (body, bite);
    const auto trenchConstants = trench.coefficients();

    const auto lowCoefs = Float4::broadcast (lowCoef);
    const auto lowInputCoefs = Float4::broadcast (1.0f - lowCoef);
    const auto bodyCoefs = Float4::broadcast (bodyCoef);
    const auto bodyInputCoefs = Float4::broadcast (1.0f - bodyCoef);
    const auto monoLowsMask = Float4 { _mm_castsi128_ps (_mm_set1_epi32 (settings.monoLows ? -1 : 0)) };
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

        const auto pitch = pitchFollower.process (low, subConstants.followMask, pitchConstants);
        const auto [subTone, motion] = subOscillator.process (pitch, envAmount, subConstants);
        const auto harmonics = HarmonicShapers::harmonics (bodyBand, low, envAmount, shaperConstants);

        // Mono lows: each channel's low band is replaced by the average of both.
        const auto monoDry = x - low + (low + swapChannels (low)) * half;
        const auto dry = select (monoLowsMask, monoDry, x);

        auto wet = dry + subTone + motion * harmonics;
        if constexpr (driveOn)
            wet = HarmonicShapers::drive (wet, shaperConstants);

        auto y = (x + mixAmount * (wet - x)) * outputGain;
        if constexpr (trenchOn)
            y = trench.process (y, trenchConstants);

        y = keepWhere (isFinite (y), clamp (y, -limit, limit));

        alignas (16) float out[4];
        _mm_store_ps (out, y.v);
        leftOut[i] = out[0];
        if (rightOut != nullptr)
            rightOut[i] = out[1];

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
