#pragma once

#include "Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>

/** The plug-in's side of the message ports to its UI: what the UI says (that it is open, whether
    LISTEN is lit) and what it is sent (the meter levels and the display's samples).

    Nothing is sent while no UI has spoken within the last uiSilenceSeconds, nor where the host
    gave no URID map or left a port unconnected: a host that never opens the UI pays for one look
    at an empty sequence a run. A message that does not fit in what the host gave is left out
    whole, never cut, so that a host short of space leaves the display coarse, never wrong.
    Allocates nothing and takes no lock after setMap. */
class UiLink
{
public:
    /** At instantiation (the host's map may allocate): without a map the UI is never served. */
    void setMap (const LV2_URID_Map* map) noexcept
    {
        if (map == nullptr)
            return;
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (map));
        auto id = [map] (const char* uri) { return map->map (map->handle, uri); };
        urids = { id (LV2_ATOM__Object), id (LV2_ATOM__Bool), id (LV2_ATOM__Float), id (Lv2Ports::Messages::uiState),
                  id (Lv2Ports::Messages::uiClosed), id (Lv2Ports::Messages::listening), id (Lv2Ports::Messages::levels),
                  id (Lv2Ports::Messages::levelValues), id (Lv2Ports::Messages::sampleRate), id (Lv2Ports::Messages::subNote),
                  id (Lv2Ports::Messages::samples), id (Lv2Ports::Messages::inputSamples),
                  id (Lv2Ports::Messages::outputSamples) };
        mapped = true;
    }

    void connectFromUi (const LV2_Atom_Sequence* port) noexcept { fromUi = port; }
    void connectToUi (LV2_Atom_Sequence* port) noexcept { toUi = port; }

    /** Forgets any UI (activation after a pause starts without one). */
    void reset() noexcept
    {
        uiOpen = false;
        listening = false;
    }

    /** At the start of a run: reads the UI's messages and starts the sequence to it. */
    void beginRun (std::uint32_t numFrames, double sampleRate) noexcept
    {
        sending = false;
        if (!mapped)
            return;

        if (fromUi != nullptr)
            LV2_ATOM_SEQUENCE_FOREACH (fromUi, event)
                read (event->body);

        if (uiOpen)
        {
            framesSinceUiSpoke += numFrames;
            if (static_cast<double> (framesSinceUiSpoke) > Lv2Ports::Messages::uiSilenceSeconds * sampleRate)
                reset();
        }

        if (toUi == nullptr)
            return;
        // The host says how much room there is in the port's atom size; what is not written is an
        // empty sequence.
        const std::uint32_t capacity = toUi->atom.size;
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (toUi), capacity);
        sending = uiOpen && lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0) != 0;
        if (!sending && capacity >= sizeof (LV2_Atom_Sequence))
        {
            // A valid empty sequence for the host to pass on.
            toUi->atom.type = forge.Sequence;
            toUi->atom.size = sizeof (LV2_Atom_Sequence_Body);
            toUi->body.unit = 0;
            toUi->body.pad = 0;
        }
    }

    /** Whether a UI is open and is sent its samples and levels this run. */
    bool isServing() const noexcept { return sending; }
    /** LISTEN, as the open UI last said; off with no UI. */
    bool isListening() const noexcept { return listening; }

    /** The display's samples of a piece of the run starting at frame, at most
        maxSamplesPerMessage of each. */
    void sendSamples (std::uint32_t frame, const float* input, const float* output, std::uint32_t count) noexcept
    {
        if (!sending || count == 0 || !fits (objectSize ({ vectorSize (count), vectorSize (count) })))
            return;
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_object (&forge, &object, 0, urids.samples);
        lv2_atom_forge_key (&forge, urids.inputSamples);
        lv2_atom_forge_vector (&forge, sizeof (float), urids.floatType, count, input);
        lv2_atom_forge_key (&forge, urids.outputSamples);
        lv2_atom_forge_vector (&forge, sizeof (float), urids.floatType, count, output);
        lv2_atom_forge_pop (&forge, &object);
    }

    /** The meters' values (in the order the levels message gives them) and the sub's note at the
        end of the run. */
    void sendLevels (std::uint32_t frame, const std::array<float, Lv2Ports::Messages::levelCount>& levels,
                     float sampleRate, const std::array<float, 2>& subNote) noexcept
    {
        if (!sending || !fits (objectSize ({ vectorSize (Lv2Ports::Messages::levelCount), floatSize(), vectorSize (2) })))
            return;
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_object (&forge, &object, 0, urids.levels);
        lv2_atom_forge_key (&forge, urids.levelValues);
        lv2_atom_forge_vector (&forge, sizeof (float), urids.floatType, Lv2Ports::Messages::levelCount, levels.data());
        lv2_atom_forge_key (&forge, urids.sampleRate);
        lv2_atom_forge_float (&forge, sampleRate);
        lv2_atom_forge_key (&forge, urids.subNote);
        lv2_atom_forge_vector (&forge, sizeof (float), urids.floatType, 2, subNote.data());
        lv2_atom_forge_pop (&forge, &object);
    }

    /** At the end of a run: closes the sequence to the UI. */
    void endRun() noexcept
    {
        if (sending)
            lv2_atom_forge_pop (&forge, &sequenceFrame);
        sending = false;
    }

private:
    void read (const LV2_Atom& atom) noexcept
    {
        if (atom.type != urids.object)
            return;
        const auto& object = reinterpret_cast<const LV2_Atom_Object&> (atom);
        if (object.body.otype == urids.uiClosed)
        {
            reset();
            return;
        }
        if (object.body.otype != urids.uiState)
            return;

        const LV2_Atom* listeningValue = nullptr;
        lv2_atom_object_get (&object, urids.listening, &listeningValue, 0);
        listening = listeningValue != nullptr && listeningValue->type == urids.boolType &&
                    listeningValue->size >= sizeof (std::int32_t) &&
                    reinterpret_cast<const LV2_Atom_Bool*> (listeningValue)->body != 0;
        uiOpen = true;
        framesSinceUiSpoke = 0;
    }

    static constexpr std::uint32_t padded (std::uint32_t size) noexcept { return (size + 7u) & ~7u; }
    static constexpr std::uint32_t vectorSize (std::uint32_t count) noexcept
    {
        return padded (static_cast<std::uint32_t> (sizeof (LV2_Atom_Vector)) + count * static_cast<std::uint32_t> (sizeof (float)));
    }
    static constexpr std::uint32_t floatSize() noexcept { return padded (sizeof (LV2_Atom_Float)); }
    /** An event holding an object of properties of these sizes. */
    static constexpr std::uint32_t objectSize (std::initializer_list<std::uint32_t> propertySizes) noexcept
    {
        std::uint32_t size = sizeof (LV2_Atom_Event) + sizeof (LV2_Atom_Object_Body);
        for (const auto property : propertySizes)
            size += 2u * sizeof (std::uint32_t) + property;
        return size;
    }
    bool fits (std::uint32_t size) const noexcept { return forge.offset + size <= forge.size; }

    struct Urids
    {
        LV2_URID object = 0, boolType = 0, floatType = 0, uiState = 0, uiClosed = 0, listening = 0, levels = 0,
                 levelValues = 0, sampleRate = 0, subNote = 0, samples = 0, inputSamples = 0, outputSamples = 0;
    };

    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame sequenceFrame{};
    Urids urids;
    bool mapped = false;
    const LV2_Atom_Sequence* fromUi = nullptr;
    LV2_Atom_Sequence* toUi = nullptr;
    bool uiOpen = false, listening = false, sending = false;
    std::uint64_t framesSinceUiSpoke = 0;
};
