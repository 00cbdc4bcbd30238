#pragma once

#include "Lv2TestHost.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

/** The plug-ins' two message ports as a host gives them: a sequence from the UI, filled with the
    UI's messages before a run, and one to the UI, read after it. */
namespace UiMessages
{
inline LV2_URID urid (const char* uri)
{
    auto* map = Lv2TestHost::world().uridMap();
    return map->map (map->handle, uri);
}

/** What a run sent to the UI, in order. A message that is not whole or not known is counted in
    malformed. */
struct Received
{
    std::vector<float> inputSamples, outputSamples;
    std::vector<std::array<float, 8>> levels;
    std::vector<std::array<float, 2>> subNotes; // followed pitch, sub frequency; one a levels message
    std::vector<std::uint32_t> sampleFrames; // each samples message's frame
    float sampleRate = 0.0f;
    int malformed = 0;
    int messages = 0;

    void append (const Received& other)
    {
        inputSamples.insert (inputSamples.end(), other.inputSamples.begin(), other.inputSamples.end());
        outputSamples.insert (outputSamples.end(), other.outputSamples.begin(), other.outputSamples.end());
        levels.insert (levels.end(), other.levels.begin(), other.levels.end());
        subNotes.insert (subNotes.end(), other.subNotes.begin(), other.subNotes.end());
        sampleFrames.insert (sampleFrames.end(), other.sampleFrames.begin(), other.sampleFrames.end());
        sampleRate = other.sampleRate != 0.0f ? other.sampleRate : sampleRate;
        malformed += other.malformed;
        messages += other.messages;
    }
};

/** The floats of a Vector atom, or nothing. */
inline std::vector<float> floatsOf (const LV2_Atom* atom)
{
    if (atom == nullptr || atom->type != urid (LV2_ATOM__Vector))
        return {};
    const auto* vector = reinterpret_cast<const LV2_Atom_Vector*> (atom);
    if (vector->body.child_type != urid (LV2_ATOM__Float) || vector->body.child_size != sizeof (float))
        return {};
    const auto* first = reinterpret_cast<const float*> (vector + 1);
    return { first, first + (atom->size - sizeof (LV2_Atom_Vector_Body)) / sizeof (float) };
}

/** Reads one message to the UI into received. */
inline void read (const LV2_Atom& atom, std::uint32_t frame, Received& received)
{
    ++received.messages;
    if (atom.type != urid (LV2_ATOM__Object))
    {
        ++received.malformed;
        return;
    }
    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&atom);
    if (object->body.otype == urid ("urn:quillfen:lowkraft:samples"))
    {
        const LV2_Atom *input = nullptr, *output = nullptr;
        lv2_atom_object_get (object, urid ("urn:quillfen:lowkraft:inputSamples"), &input,
                             urid ("urn:quillfen:lowkraft:outputSamples"), &output, 0);
        const auto in = floatsOf (input), out = floatsOf (output);
        if (in.empty() || in.size() != out.size())
        {
            ++received.malformed;
            return;
        }
        received.inputSamples.insert (received.inputSamples.end(), in.begin(), in.end());
        received.outputSamples.insert (received.outputSamples.end(), out.begin(), out.end());
        received.sampleFrames.push_back (frame);
        return;
    }
    if (object->body.otype == urid ("urn:quillfen:lowkraft:levels"))
    {
        const LV2_Atom *values = nullptr, *rate = nullptr, *note = nullptr;
        lv2_atom_object_get (object, urid ("urn:quillfen:lowkraft:levelValues"), &values,
                             urid ("urn:quillfen:lowkraft:sampleRate"), &rate, urid ("urn:quillfen:lowkraft:subNote"),
                             &note, 0);
        const auto levels = floatsOf (values);
        const auto sub = floatsOf (note);
        if (levels.size() != 8 || rate == nullptr || rate->type != urid (LV2_ATOM__Float) || sub.size() != 2)
        {
            ++received.malformed;
            return;
        }
        std::array<float, 8> entry{};
        std::copy (levels.begin(), levels.end(), entry.begin());
        received.levels.push_back (entry);
        received.subNotes.push_back ({ sub[0], sub[1] });
        received.sampleRate = reinterpret_cast<const LV2_Atom_Float*> (rate)->body;
        return;
    }
    ++received.malformed;
}

/** The two sequences of one instance. */
class Ports
{
public:
    Ports (LilvInstance* instance, int channels, std::uint32_t toUiCapacity = 65536)
        : capacity (toUiCapacity), fromUi (1024), toUi (toUiCapacity / sizeof (std::uint64_t) + 1)
    {
        const auto first = static_cast<std::uint32_t> (Lv2TestHost::controlPorts + 2 * channels);
        lilv_instance_connect_port (instance, first, fromUi.data());
        lilv_instance_connect_port (instance, first + 1, toUi.data());
        clearFromUi();
    }

    /** The UI's state message (it is open; LISTEN lit or not), or that it closed. */
    void sayUiState (bool listening) { say ("urn:quillfen:lowkraft:uiState", &listening); }
    void sayUiClosed() { say ("urn:quillfen:lowkraft:uiClosed", nullptr); }

    /** Before a run: the room the host gives for messages to the UI. */
    void prepareToUi()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (toUi.data());
        sequence->atom.type = 0;
        sequence->atom.size = capacity;
    }

    /** After a run: what it sent; then the UI's messages are cleared. */
    Received afterRun()
    {
        Received received;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (toUi.data());
        if (sequence->atom.type != urid (LV2_ATOM__Sequence))
            ++received.malformed;
        else
            LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
                read (event->body, static_cast<std::uint32_t> (event->time.frames), received);
        clearFromUi();
        return received;
    }

    /** The raw sequence to the UI, for a host that passes its events on. */
    const LV2_Atom_Sequence* toUiSequence() const { return reinterpret_cast<const LV2_Atom_Sequence*> (toUi.data()); }
    /** The sequence from the UI, for a host that fills it with a UI's writes. */
    LV2_Atom_Sequence* fromUiSequence() { return reinterpret_cast<LV2_Atom_Sequence*> (fromUi.data()); }
    std::uint32_t fromUiCapacity() const { return static_cast<std::uint32_t> (fromUi.size() * sizeof (std::uint64_t)); }

    void clearFromUi()
    {
        auto* sequence = fromUiSequence();
        sequence->atom.type = urid (LV2_ATOM__Sequence);
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    /** Appends an atom (a UI's write) at frame 0 of the sequence from the UI. */
    void appendFromUi (const LV2_Atom& atom)
    {
        auto* sequence = fromUiSequence();
        const auto eventSize = static_cast<std::uint32_t> (sizeof (LV2_Atom_Event) + atom.size);
        const auto used = static_cast<std::uint32_t> (sizeof (LV2_Atom) + sequence->atom.size);
        ASSERT_LE (used + lv2_atom_pad_size (eventSize), fromUiCapacity());
        auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<std::uint8_t*> (sequence) + used);
        event->time.frames = 0;
        std::memcpy (&event->body, &atom, sizeof (LV2_Atom) + atom.size);
        sequence->atom.size += lv2_atom_pad_size (eventSize);
    }

private:
    void say (const char* type, const bool* listening)
    {
        std::array<std::uint8_t, 128> buffer{};
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, Lv2TestHost::world().uridMap());
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        auto* atom = reinterpret_cast<LV2_Atom*> (lv2_atom_forge_object (&forge, &frame, 0, urid (type)));
        if (listening != nullptr)
        {
            lv2_atom_forge_key (&forge, urid ("urn:quillfen:lowkraft:listening"));
            lv2_atom_forge_bool (&forge, *listening);
        }
        lv2_atom_forge_pop (&forge, &frame);
        appendFromUi (*atom);
    }

    const std::uint32_t capacity;
    std::vector<std::uint64_t> fromUi, toUi; // 64-bit words: atoms are 8-byte aligned
};

/** Runs the signal through in blocks of blockSize with separate buffers; before each block
    beforeBlock (block index) may add the UI's messages. Returns the output; what was sent to the
    UI goes into received. */
inline ChannelBuffer run (LilvInstance* instance, Ports& ports, const ChannelBuffer& input, int blockSize,
                          const std::function<void (int)>& beforeBlock, Received& received)
{
    const int channels = input.getNumChannels();
    ChannelBuffer output (channels, input.getNumSamples());
    std::vector<std::vector<float>> in (2, std::vector<float> ((size_t) blockSize)), out (in);
    int block = 0;
    for (int start = 0; start < input.getNumSamples(); start += blockSize, ++block)
    {
        const int size = std::min (blockSize, input.getNumSamples() - start);
        for (int channel = 0; channel < channels; ++channel)
        {
            std::copy_n (input.getReadPointer (channel, start), size, in[(size_t) channel].data());
            lilv_instance_connect_port (instance, Lv2TestHost::controlPorts + static_cast<std::uint32_t> (channel),
                                        in[(size_t) channel].data());
            lilv_instance_connect_port (instance,
                                        Lv2TestHost::controlPorts + static_cast<std::uint32_t> (channels + channel),
                                        out[(size_t) channel].data());
        }
        if (beforeBlock)
            beforeBlock (block);
        ports.prepareToUi();
        lilv_instance_run (instance, static_cast<std::uint32_t> (size));
        received.append (ports.afterRun());
        for (int channel = 0; channel < channels; ++channel)
            std::copy_n (out[(size_t) channel].data(), size, output.getWritePointer (channel, start));
    }
    return output;
}
} // namespace UiMessages
