// The LV2 plug-ins: the engine behind control ports, with nothing of the framework in between.
#include "Lv2Ports.h"
#include "PortBuffers.h"
#include "UiLink.h"

#include "engine/ImpactEngine.h"
#include "engine/NoDenormals.h"
#include "engine/SettingRamp.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Zero, negative and NaN inputs fail the comparison and give the floor, so log10 sees positive
// values only. Very small levels are held at the same floor. Example: 0.5 gives about -6.02 dB.
float toDb (float linear) noexcept
{
    return linear > 0.0f ? std::max (20.0f * std::log10 (linear), Lv2Ports::silenceDb) : Lv2Ports::silenceDb;
}

// One plug-in instance. connect stores the host's port pointers, and run reads and writes through
// them, so the port values are fetched anew each run. Engine, UI link, fade and meters carry their
// state from run to run until activate clears it.
class LowkraftLv2
{
public:
    // hostMaxBlockLength is 0 where the host does not state one, and map is null where it offers
    // no URID map.
    LowkraftLv2 (double sampleRate, int channels, std::uint32_t hostMaxBlockLength, const LV2_URID_Map* map)
        : numChannels (channels), buffers (channels, hostMaxBlockLength)
    {
        engine.prepare (sampleRate);
        ui.setMap (map);
    }

    void connect (std::uint32_t port, void* data) noexcept
    {
        // Control ports come first, so this test also keeps the index within controls. The two UI
        // ports are numbered by the channel count and are recognised before the audio arithmetic.
        if (port < Lv2Ports::firstAudio)
        {
            controls[port] = static_cast<float*> (data);
            return;
        }
        if (port == Lv2Ports::fromUi (numChannels))
        {
            ui.connectFromUi (static_cast<const LV2_Atom_Sequence*> (data));
            return;
        }
        if (port == Lv2Ports::toUi (numChannels))
        {
            ui.connectToUi (static_cast<LV2_Atom_Sequence*> (data));
            return;
        }
        const auto audioPort = static_cast<int> (port - Lv2Ports::firstAudio);
        // Inputs come before outputs. In stereo, offsets 0 and 1 from firstAudio are inputs, 2 and
        // 3 outputs; in mono, 0 is the input and 1 the output. A higher offset is ignored.
        if (audioPort < numChannels)
            buffers.connectInput (audioPort, static_cast<const float*> (data));
        else if (audioPort < 2 * numChannels)
            buffers.connectOutput (audioPort - numChannels, static_cast<float*> (data));
    }

    /** LV2 asks for a plug-in's state to be cleared here: a host may activate again after a pause. */
    void activate() noexcept
    {
        engine.reset();
        inputLevelDb.fill (Lv2Ports::silenceDb);
        outputLevelDb.fill (Lv2Ports::silenceDb);
        ui.reset();
        // Starts from the processed output: where LISTEN is on, the next run fades to the added
        // part from here.
        addedOnlyFade.jumpTo (0.0f);
    }

    void run (std::uint32_t numFrames) noexcept
    {
        const NoDenormals noDenormals;
        // Read once, so every piece of this run is processed with the same settings.
        const auto settings = readSettings();

        ui.beginRun (numFrames, engine.getSampleRate());
        // The target is set anew each run, and the state is asked for after it, so the first run
        // with LISTEN on already takes the subtracting path.
        addedOnlyFade.glideTo (ui.isListening() ? 1.0f : 0.0f, engine.getCrossfadeFrames());
        // Stays true after LISTEN is switched off until the fade has reached 0; going by
        // isListening alone would cut the fade-out short and click.
        const bool hearsAddedOnly = addedOnlyFade.isGliding() || addedOnlyFade.current > 0.0f;

        RunLevels levels;
        // The piece's offset within the run, kept outside the callback so that it goes on counting
        // if the callback is called more than once. The one-go path sends nothing and leaves it
        // alone.
        std::uint32_t frame = 0;
        buffers.run (numFrames,
                     [&] (float* const* channels, int numSamples)
                     {
                         // Without a UI (and LISTEN) the engine takes what the host gives in one go.
                         if (!hearsAddedOnly && !ui.isServing())
                         {
                             engine.process (channels, numChannels, numSamples, settings);
                             levels.add (engine.stats, numSamples);
                             return;
                         }
                         constexpr int pieceLength = static_cast<int> (Lv2Ports::Messages::maxSamplesPerMessage);
                         // The scratch arrays hold pieceLength frames, so no piece can overrun
                         // them; the last one takes what is left.
                         for (int start = 0; start < numSamples; start += pieceLength)
                         {
                             const int length = std::min (pieceLength, numSamples - start);
                             // With one channel both entries point at the same samples, so the
                             // mono sum (x + x) / 2 in processPiece is x itself.
                             float* const piece[2]{ channels[0] + start, channels[numChannels - 1] + start };
                             processPiece (piece, length, settings, hearsAddedOnly, frame, levels);
                             frame += static_cast<std::uint32_t> (length);
                         }
                     });
        const auto& inputSquares = levels.inputSquares;
        const auto& outputSquares = levels.outputSquares;

        // Each channel's meter smoothed as the editor's; a port carries the louder channel, within
        // the port's range.
        if (numFrames > 0)
        {
            // An empty run has no RMS, as rmsOf divides by the length: the meters keep their
            // values, and the ports below are still written.
            const auto numSamples = static_cast<int> (numFrames);
            const float k = smoothingFactor (numSamples);
            for (size_t channel = 0; channel < 2; ++channel)
            {
                updateMeter (inputLevelDb[channel], rmsOf (inputSquares[channel], numSamples), k);
                updateMeter (outputLevelDb[channel], rmsOf (outputSquares[channel], numSamples), k);
            }
        }
        write (Lv2Ports::inputLevel, Lv2Ports::meterPortValue (std::max (inputLevelDb[0], inputLevelDb[1])));
        write (Lv2Ports::outputLevel, Lv2Ports::meterPortValue (std::max (outputLevelDb[0], outputLevelDb[1])));

        if (ui.isServing())
        {
            // The order is part of the message: smoothed input and output levels, two channels
            // each, then the peaks in the same order. The peaks are this run's own, without
            // smoothing.
            const std::array<float, Lv2Ports::Messages::levelCount> values{
                inputLevelDb[0],         inputLevelDb[1],         outputLevelDb[0],        outputLevelDb[1],
                toDb (levels.inputPeaks[0]), toDb (levels.inputPeaks[1]), toDb (levels.outputPeaks[0]),
                toDb (levels.outputPeaks[1])
            };
            // Stamped with the run's last frame, so that it does not precede a piece's samples:
            // 511 for a run of 512. An empty run uses 0, since 0 - 1 would wrap around in unsigned
            // arithmetic.
            ui.sendLevels (numFrames > 0 ? numFrames - 1 : 0, values, static_cast<float> (engine.getSampleRate()),
                           subNote());
        }
        // Called whether or not the UI is served, to match beginRun.
        ui.endRun();
    }

private:
    /** What the meters take from a run processed in one go or in pieces: sums of squares and
        peaks, per channel. */
    struct RunLevels
    {
        std::array<float, 2> inputSquares{}, outputSquares{}, inputPeaks{}, outputPeaks{};

        void add (const EngineStats& stats, int numSamples) noexcept
        {
            for (size_t channel = 0; channel < 2; ++channel)
            {
                // Weighted by length, so that a short last piece counts for no more than its share
                // of the run.
                inputSquares[channel] += meanSquareTimes (stats.inputRms[channel], numSamples);
                outputSquares[channel] += meanSquareTimes (stats.outputRms[channel], numSamples);
                inputPeaks[channel] = std::max (inputPeaks[channel], stats.inputPeak[channel]);
                outputPeaks[channel] = std::max (outputPeaks[channel], stats.outputPeak[channel]);
            }
        }
    };

    /** A piece of at most maxSamplesPerMessage frames while the UI is open or LISTEN is on: the
        display's mono sums of input and output go to the UI, and while LISTEN is heard the output
        becomes what is added (the output minus the input at the Output trim's gliding gain,
        crossfaded), as in the processor. The display always sees the real effect. */
    void processPiece (float* const* channels, int length, const EngineSettings& settings, bool hearsAddedOnly,
                       std::uint32_t frame, RunLevels& levels) noexcept
    {
        const auto count = static_cast<size_t> (length);
        // Has to come before process, which overwrites the channels in place; the same goes for
        // the copy kept for LISTEN.
        for (size_t i = 0; i < count; ++i)
            inputMono[i] = (channels[1][i] + channels[0][i]) * 0.5f;
        if (hearsAddedOnly)
            for (int channel = 0; channel < numChannels; ++channel)
                std::copy (channels[channel], channels[channel] + count, inputCopy[(size_t) channel].begin());

        // Asked for before process runs, so that the glide begins where this piece does, and
        // stepped one frame at a time in the loop below.
        auto gain = engine.outputGainGlideFor (settings);
        engine.process (channels, numChannels, length, settings);
        // Taken before the LISTEN subtraction, which overwrites the channels again.
        for (size_t i = 0; i < count; ++i)
            outputMono[i] = (channels[1][i] + channels[0][i]) * 0.5f;
        ui.sendSamples (frame, inputMono.data(), outputMono.data(), static_cast<std::uint32_t> (length));

        if (!hearsAddedOnly)
        {
            levels.add (engine.stats, length);
            return;
        }

        // The engine sanitises its input; the input it is compared with must be the same.
        auto sanitised = [] (float x) { return std::isfinite (x) ? std::clamp (x, -16.0f, 16.0f) : 0.0f; };
        // With LISTEN heard, the engine's output statistics describe a signal that does not leave
        // the plug-in, so the output levels are measured again on what does.
        std::array<float, 2> heardSquares{}, heardPeaks{};
        for (size_t i = 0; i < count; ++i)
        {
            // heard = y - w g x: the processed output at w = 0, only what is added at w = 1.
            const float inputGain = addedOnlyFade.next() * gain.next();
            for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
            {
                const float heard = channels[channel][i] - inputGain * sanitised (inputCopy[channel][i]);
                channels[channel][i] = heard;
                heardSquares[channel] += heard * heard;
                heardPeaks[channel] = std::max (heardPeaks[channel], std::abs (heard));
            }
        }
        // A one-channel run reports its channel on both sides, as the engine does.
        if (numChannels == 1)
        {
            heardSquares[1] = heardSquares[0];
            heardPeaks[1] = heardPeaks[0];
        }
        for (size_t channel = 0; channel < 2; ++channel)
        {
            levels.inputSquares[channel] += meanSquareTimes (engine.stats.inputRms[channel], length);
            levels.inputPeaks[channel] = std::max (levels.inputPeaks[channel], engine.stats.inputPeak[channel]);
            levels.outputSquares[channel] += heardSquares[channel];
            levels.outputPeaks[channel] = std::max (levels.outputPeaks[channel], heardPeaks[channel]);
        }
    }

    /** The sub as the mass display shows it, as the processor reads it from the engine. */
    std::array<float, 2> subNote() const noexcept
    {
        // Both values come from one reading, so that the pitch and the sub belong together.
        const auto reading = engine.getSubReading();
        return { reading.shownPitchHz(), reading.shownSubHz() };
    }

    EngineSettings readSettings() const noexcept
    {
        std::array<float, Lv2Ports::numParameters> values{};
        for (std::uint32_t i = 0; i < Lv2Ports::numParameters; ++i)
        {
            const auto& parameter = ParameterTable::parameters[i];
            // A port the host has not connected counts as its default, first put in port units
            // because the next step converts from them.
            const float port = controls[i] != nullptr ? *controls[i] : Lv2Ports::portValue (parameter, parameter.defaultValue);
            values[i] = parameter.kind == ParameterTable::Kind::toggle ? (Lv2Ports::isOn (port) ? 1.0f : 0.0f)
                                                                        : Lv2Ports::parameterValue (parameter, port);
        }

        EngineSettings settings;
        // The indices follow the order of ParameterTable::parameters: a change of order there has
        // to be made here too. Toggles are exactly 0 or 1 by now, so 0.5 separates them.
        settings.sub = values[0];
        settings.body = values[1];
        settings.bite = values[2];
        settings.movement = values[3];
        settings.monoLows = values[4] > 0.5f;
        settings.follow = values[5] > 0.5f;
        settings.drive = values[6] > 0.5f;
        settings.killTrench = values[7] > 0.5f;
        settings.mix = values[8];
        settings.outputDb = values[9];
        // The tracking port lies outside the parameter table and so has its own fallback when
        // unconnected.
        settings.pitchTracking = controls[Lv2Ports::tracking] != nullptr
                                     ? Lv2Ports::pitchTracking (*controls[Lv2Ports::tracking])
                                     : defaultPitchTracking;
        return settings;
    }

    /** The editor's meter smoothing: a one-pole on the dB value with a 0.16 s time constant,
        whatever the block size; k is the factor for one block. */
    float smoothingFactor (int numSamples) const noexcept
    {
        // At 48 kHz, 512 samples give exp (-512 / 7680), about 0.936. Two blocks of 256 multiply
        // to the same factor, which makes the smoothing independent of the block size.
        return std::exp (-static_cast<float> (numSamples) / (static_cast<float> (engine.getSampleRate()) * 0.16f));
    }

    /** A run may be processed in pieces: their levels add up as sums of squares. */
    static float meanSquareTimes (float rms, int numSamples) noexcept
    {
        // Example: 256 samples at an RMS of 0.5 and 256 of silence add up to 64, and rmsOf over
        // 512 gives 0.354; averaging the two RMS values would give 0.25.
        return rms * rms * static_cast<float> (numSamples);
    }

    static float rmsOf (float sumOfSquares, int numSamples) noexcept
    {
        // numSamples must be above 0.
        return std::sqrt (sumOfSquares / static_cast<float> (numSamples));
    }

    static void updateMeter (float& meterDb, float linear, float k) noexcept
    {
        const float target = toDb (linear);
        // k is the share of the old distance that remains: from -20 dB towards -10 dB with k =
        // 0.936 the meter moves to about -19.4 dB.
        meterDb = target + k * (meterDb - target);
    }

    void write (std::uint32_t port, float value) const noexcept
    {
        // An unconnected output port is skipped. The port must be below firstAudio.
        if (controls[port] != nullptr)
            *controls[port] = value;
    }

    const int numChannels;
    ImpactEngine engine;
    // Memory of the host, null until connected; neither allocated nor freed here.
    std::array<float*, Lv2Ports::firstAudio> controls{};
    PortBuffers buffers;
    std::array<float, 2> inputLevelDb{ Lv2Ports::silenceDb, Lv2Ports::silenceDb };
    std::array<float, 2> outputLevelDb{ Lv2Ports::silenceDb, Lv2Ports::silenceDb };

    UiLink ui;
    SettingRamp addedOnlyFade; // 0: the processed output, 1: only what is added
    // The same constant sets the piece length in run; the two must stay equal.
    static constexpr size_t pieceFrames = Lv2Ports::Messages::maxSamplesPerMessage;
    std::array<float, pieceFrames> inputMono{}, outputMono{};
    std::array<std::array<float, pieceFrames>, 2> inputCopy{};
};

const LV2_URID_Map* uridMap (const LV2_Feature* const* features) noexcept
{
    // The feature list ends with a null pointer, and the list itself may be null.
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*feature)->data);
    return nullptr;
}

/** The host's largest block length from its options, or 0 where it does not give it. */
std::uint32_t maxBlockLength (const LV2_Feature* const* features) noexcept
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    // Both features are collected before either is used, as the host may list them in any order.
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);
        else if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*> ((*feature)->data);
    }
    if (map == nullptr || options == nullptr)
        return 0;

    // Option keys and types are integers the host assigns to URIs, so they can be compared only
    // after mapping through its own map.
    const LV2_URID key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map (map->handle, LV2_ATOM__Int);
    const LV2_URID longType = map->map (map->handle, LV2_ATOM__Long);
    // The list ends with an entry whose key is 0 and whose value is null.
    for (auto option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->context != LV2_OPTIONS_INSTANCE || option->key != key || option->value == nullptr)
            continue;
        std::int64_t length = 0;
        // Type and size must both match before the value is read through the pointer; otherwise
        // the length stays 0, which counts as not given.
        if (option->type == intType && option->size == sizeof (std::int32_t))
            length = *static_cast<const std::int32_t*> (option->value);
        else if (option->type == longType && option->size == sizeof (std::int64_t))
            length = *static_cast<const std::int64_t*> (option->value);
        // The first matching option decides. The cap is applied in 64 bits, before the cast, so
        // that a huge length cannot wrap to a small one.
        return length > 0 ? static_cast<std::uint32_t> (std::min<std::int64_t> (length, PortBuffers::largestScratchFrames)) : 0;
    }
    return 0;
}

template <int numChannels>
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    try
    {
        // The host owns the instance until cleanup deletes it. Failed allocation is reported as a
        // null handle, because an exception must not cross the C interface.
        return new LowkraftLv2 (sampleRate, numChannels, maxBlockLength (features), uridMap (features));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle instance, std::uint32_t port, void* data)
{
    static_cast<LowkraftLv2*> (instance)->connect (port, data);
}

void activate (LV2_Handle instance)
{
    static_cast<LowkraftLv2*> (instance)->activate();
}

void run (LV2_Handle instance, std::uint32_t numFrames)
{
    static_cast<LowkraftLv2*> (instance)->run (numFrames);
}

void cleanup (LV2_Handle instance)
{
    delete static_cast<LowkraftLv2*> (instance);
}

const void* extensionData (const char*)
{
    return nullptr;
}

// The null entry is deactivate, which LV2 lets a plug-in leave out. The descriptors are static
// because the host keeps the pointers it is given.
const LV2_Descriptor stereoDescriptor{ Lv2Ports::stereoUri, instantiate<2>, connectPort, activate, run,
                                       nullptr, cleanup, extensionData };
const LV2_Descriptor monoDescriptor{ Lv2Ports::monoUri, instantiate<1>, connectPort, activate, run,
                                     nullptr, cleanup, extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    // Hosts count up from 0 until they get null, so the indices must stay without gaps.
    switch (index)
    {
        case 0: return &stereoDescriptor;
        case 1: return &monoDescriptor;
        default: return nullptr;
    }
}
