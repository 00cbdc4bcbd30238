/*
 * Carries changes between a mirror processor and the host's ports in both directions. Parameter
 * and tree listeners turn the mirror's changes into float writes through writeControl, while
 * portEvent sorts what arrives into control values for setControlFromHost and atom messages for
 * readMessage. Three pieces of state keep the two directions from echoing each other:
 * applyingHostValue, writtenTracking and inGesture. The URIDs must be mapped before a message is
 * sent or read, so the constructor does that first and starts the timer last.
 */
#include "Lv2UiModel.h"

#include "lv2/Lv2Ports.h"
#include "presets/StoredTree.h"
#include "processor/ParameterTable.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>

#include <array>

namespace
{
/** A vector of floats inside a message, or nothing where the atom is not one. */
struct FloatVector
{
    // Points into the atom itself, with no copy made, so it must not outlive the message.
    const float* values = nullptr;
    std::uint32_t count = 0;
};

// The atom's size counts the vector's body header but not the atom's own: a size of 16 less the
// 8-byte body leaves 8 bytes, which is 2 floats. A null atom, another type or another element size
// gives a count of 0, so callers need only check the count.
FloatVector floatsOf (const LV2_Atom* atom, LV2_URID vectorType, LV2_URID floatType)
{
    // The size test also protects the unsigned subtraction below, which would wrap to a huge count
    // for an atom shorter than the vector body.
    if (atom == nullptr || atom->type != vectorType || atom->size < sizeof (LV2_Atom_Vector_Body))
        return {};
    const auto* vector = reinterpret_cast<const LV2_Atom_Vector*> (atom);
    if (vector->body.child_type != floatType || vector->body.child_size != sizeof (float))
        return {};
    return { reinterpret_cast<const float*> (vector + 1),
             static_cast<std::uint32_t> ((atom->size - sizeof (LV2_Atom_Vector_Body)) / sizeof (float)) };
}
} // namespace

Lv2UiModel::Lv2UiModel (const Lv2UiHost& hostToUse, int numChannels)
    : host (hostToUse)
    , fromUiPort (Lv2Ports::fromUi (numChannels))
    , toUiPort (Lv2Ports::toUi (numChannels))
{
    auto id = [this] (const char* uri) { return host.map->map (host.map->handle, uri); };
    namespace Messages = Lv2Ports::Messages;
    // Filled by position: the order here must match the order of the fields in Urids, since a swap
    // would still compile and mix up the message types.
    urids = { id (LV2_ATOM__eventTransfer), id (LV2_ATOM__Object),     id (LV2_ATOM__Bool),
              id (LV2_ATOM__Float),         id (LV2_ATOM__Vector),     id (Messages::uiState),
              id (Messages::uiClosed),      id (Messages::listening),  id (Messages::levels),
              id (Messages::levelValues),   id (Messages::sampleRate), id (Messages::subNote),  id (Messages::samples),
              id (Messages::inputSamples),  id (Messages::outputSamples) };

    // The listener's index, the place in this array and the control port number are used as one
    // and the same number, so the order of the mirror's parameters must be that of the ports.
    for (auto* parameter : mirror.getParameters())
    {
        parameters.add (dynamic_cast<juce::RangedAudioParameter*> (parameter));
        parameter->addListener (this);
    }
    jassert (parameters.size() == static_cast<int> (Lv2Ports::numParameters));
    mirror.apvts.state.addListener (this);
    // Starts from the mirror's own option, so that tree changes that leave the tracking alone
    // write nothing to the port.
    writtenTracking = mirror.getPitchTracking();

    // Sent at once, so that the plug-in need not wait a whole timer interval to learn of the UI.
    sendUiState();
    startTimer (Lv2Ports::Messages::uiStateIntervalMs);
}

Lv2UiModel::~Lv2UiModel()
{
    // The timer stops first, so that no further UI state can follow the closing message.
    stopTimer();
    mirror.apvts.state.removeListener (this);
    for (auto* parameter : mirror.getParameters())
        parameter->removeListener (this);
    listening = false;
    sendUiClosed();
}

void Lv2UiModel::setListeningToAdded (bool shouldListen) noexcept
{
    // Sent straight away as well as by the timer, so that the switch acts without a delay.
    listening = shouldListen;
    sendUiState();
}

//==============================================================================
void Lv2UiModel::parameterValueChanged (int index, float newValue)
{
    // A value the host has just set comes back through this listener; writing it out again would
    // send the host its own change.
    if (applyingHostValue || !juce::isPositiveAndBelow (index, parameters.size()))
        return;
    const auto& spec = ParameterTable::parameters[(size_t) index];
    // Switches are decided at the middle of the normalised range, so 0.7 becomes 1 and 0.3 becomes
    // 0; the others are converted to their real range before portValue makes the port's value of
    // them.
    const float value = spec.kind == ParameterTable::Kind::toggle ? (newValue >= 0.5f ? 1.0f : 0.0f)
                                                                  : parameters[index]->convertFrom0to1 (newValue);
    writeControl (static_cast<std::uint32_t> (index), Lv2Ports::portValue (spec, value));
}

void Lv2UiModel::parameterGestureChanged (int index, bool gestureIsStarting)
{
    // Kept even where the host has no touch feature, because setControlFromHost relies on it.
    if (gestureIsStarting)
        inGesture.insert (index);
    else
        inGesture.erase (index);
    if (host.touch != nullptr && host.touch->touch != nullptr)
        host.touch->touch (host.touch->handle, static_cast<std::uint32_t> (index), gestureIsStarting);
}

void Lv2UiModel::trackingMayHaveChanged()
{
    // From the tree itself: the mirror's own reading of it may not have heard of the change yet.
    const auto tracking = LowkraftAudioProcessor::pitchTrackingFromText (
        StoredTree::getOption (mirror.apvts.state, LowkraftAudioProcessor::trackingOption));
    if (tracking == writtenTracking)
        return;
    // Remembered even when the host made the change, so that a later tree callback for the same
    // value is not taken for a change of the UI's.
    writtenTracking = tracking;
    if (!applyingHostValue)
        writeControl (Lv2Ports::tracking,
                      tracking == PitchTracking::precise ? Lv2Ports::preciseTracking : Lv2Ports::classicTracking);
}

void Lv2UiModel::writeControl (std::uint32_t port, float value)
{
    if (host.write != nullptr)
        host.write (host.controller, port, sizeof (float), 0, &value);
}

//==============================================================================
void Lv2UiModel::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    if (buffer == nullptr)
        return;
    // Format 0 is LV2's plain float for a control port; other formats are URIDs.
    if (format == 0 && bufferSize >= sizeof (float))
    {
        setControlFromHost (port, *static_cast<const float*> (buffer));
        return;
    }
    if (port == toUiPort && format == urids.eventTransfer && bufferSize >= sizeof (LV2_Atom))
    {
        const auto& atom = *static_cast<const LV2_Atom*> (buffer);
        // The atom's size leaves out its own 8-byte header: a size of 32 needs a buffer of at
        // least 40 bytes, or the message is dropped.
        if (sizeof (LV2_Atom) + atom.size <= bufferSize)
            readMessage (atom);
    }
}

void Lv2UiModel::setControlFromHost (std::uint32_t port, float value)
{
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    if (port == Lv2Ports::tracking)
    {
        const auto tracking = Lv2Ports::pitchTracking (value);
        // Set before the mirror changes, so that the tree callback finds nothing new, even if it
        // comes after applyingHostValue has been reset.
        writtenTracking = tracking;
        if (tracking != mirror.getPitchTracking())
            mirror.setPitchTracking (tracking);
        return;
    }
    if (port >= Lv2Ports::numParameters)
        return; // the level ports: the meters take the plug-in's messages

    const auto index = static_cast<int> (port);
    if (inGesture.count (index) > 0)
        return;
    const auto& spec = ParameterTable::parameters[port];
    const float parameterValue = spec.kind == ParameterTable::Kind::toggle ? (Lv2Ports::isOn (value) ? 1.0f : 0.0f)
                                                                           : Lv2Ports::parameterValue (spec, value);
    auto* parameter = parameters[index];
    const float normalised = parameter->convertTo0to1 (parameterValue);
    // An unchanged value sets off no notification to the attached controls.
    if (parameter->getValue() != normalised)
        parameter->setValueNotifyingHost (normalised);
}

void Lv2UiModel::readMessage (const LV2_Atom& atom)
{
    if (atom.type != urids.object || atom.size < sizeof (LV2_Atom_Object_Body))
        return;
    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (atom);

    if (object.body.otype == urids.levels)
    {
        const LV2_Atom* values = nullptr;
        const LV2_Atom* rate = nullptr;
        const LV2_Atom* note = nullptr;
        // A key that the message lacks leaves its pointer null, which the checks below treat as
        // absent; the final 0 ends the list of keys.
        lv2_atom_object_get (&object, urids.levelValues, &values, urids.sampleRate, &rate, urids.subNote, &note, 0);
        const auto sub = floatsOf (note, urids.vector, urids.floatType);
        // Any other count keeps the last note.
        if (sub.count == 2)
            subNote = { sub.values[0], sub.values[1] };
        const auto levels = floatsOf (values, urids.vector, urids.floatType);
        if (levels.count == Lv2Ports::Messages::levelCount)
        {
            std::array<MeterValues*, 4> meters{ &mirror.inputRmsDb, &mirror.outputRmsDb, &mirror.inputPeakDb,
                                                &mirror.outputPeakDb };
            // The values come in left and right pairs, in the order of the meters above: value 3
            // goes to meters[1], channel 1, the output's RMS on the right. Four meters hold eight
            // values, so a larger levelCount would run past them.
            for (size_t i = 0; i < levels.count; ++i)
                (*meters[i / 2])[i % 2].store (levels.values[i], std::memory_order_relaxed);
        }
        if (rate != nullptr && rate->type == urids.floatType && rate->size >= sizeof (float))
        {
            const double sampleRate = reinterpret_cast<const LV2_Atom_Float*> (rate)->body;
            // Only a positive rate that differs is passed on, so repeated messages do not set the
            // mirror up again.
            if (sampleRate > 0.0 && sampleRate != mirror.getSampleRate())
                mirror.setRateAndBufferSizeDetails (sampleRate, mirror.getBlockSize());
        }
        return;
    }

    if (object.body.otype == urids.samples)
    {
        const LV2_Atom* input = nullptr;
        const LV2_Atom* output = nullptr;
        lv2_atom_object_get (&object, urids.inputSamples, &input, urids.outputSamples, &output, 0);
        const auto in = floatsOf (input, urids.vector, urids.floatType);
        const auto out = floatsOf (output, urids.vector, urids.floatType);
        // Both halves of one run of frames or nothing: the display's two signals stay in step.
        if (in.count == 0 || in.count != out.count)
            return;
        // The mono sums come as they are: a ring's (x + x) / 2 is x itself.
        const auto count = static_cast<int> (in.count);
        // One place is held back: with a capacity of 1024 and 100 unread, 923 frames fit and 924
        // are dropped.
        if (count > mirror.analysisRing.capacity - 1 - mirror.analysisRing.getNumUnreadInput())
            return; // a full ring drops whole blocks, as the processor's does
        mirror.analysisRing.pushInput (in.values, in.values, count);
        mirror.analysisRing.pushOutput (out.values, out.values, count);
    }
}

//==============================================================================
void Lv2UiModel::sendUiState()
{
    sendObject (urids.uiState, true);
}

void Lv2UiModel::sendUiClosed()
{
    sendObject (urids.uiClosed, false);
}

// Builds the message in a local buffer, with the forge writing the headers and padding. The object
// takes 16 bytes on its own and 40 with the listening property, so further properties must still
// fit into the 128.
void Lv2UiModel::sendObject (LV2_URID type, bool withListening)
{
    if (host.write == nullptr)
        return;
    std::array<std::uint8_t, 128> buffer{};
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (host.map));
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    // With a plain buffer set, the forge's reference is the address of the object in it, which is
    // why it can be cast to an atom and passed to the host below.
    auto* message = reinterpret_cast<LV2_Atom*> (lv2_atom_forge_object (&forge, &frame, 0, type));
    if (withListening)
    {
        lv2_atom_forge_key (&forge, urids.listening);
        lv2_atom_forge_bool (&forge, listening);
    }
    lv2_atom_forge_pop (&forge, &frame);
    host.write (host.controller, fromUiPort, static_cast<std::uint32_t> (sizeof (LV2_Atom) + message->size),
                urids.eventTransfer, message);
}
