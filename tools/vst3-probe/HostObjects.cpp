/*
 * Supplies the objects a plug-in expects from its host: an application name, a frame that answers
 * resize requests, and parameter changes for a block. A value enters through set(), which finds or
 * creates the queue for its parameter and appends a point; the plug-in reads it back with
 * getParameterData() and getPoint(). The queryInterface methods share one template, so each object
 * answers for its own interface and for FUnknown.
 */
#include "HostObjects.h"

#include <cstring>

using namespace Steinberg;

namespace
{
template <typename Interface>
tresult answerQuery (Interface* self, const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        // The caller gets a counted reference; on a mismatch the pointer is cleared below, so no
        // stale value is left behind.
        self->addRef();
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

tresult PLUGIN_API ProbeHostApplication::getName (Vst::String128 name)
{
    const char16_t hostName[] = u"Lowkraft VST3 probe";
    // sizeof counts bytes and includes the terminator: 20 characters of two bytes make 40, which
    // fits the 128 characters of a String128.
    std::memcpy (name, hostName, sizeof (hostName));
    return kResultOk;
}

tresult PLUGIN_API ProbeHostApplication::createInstance (TUID, TUID, void** obj)
{
    // Messages between component and controller are not offered: the plug-in connects its two
    // halves directly once the host has connected them.
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API ProbeHostApplication::queryInterface (const TUID iid, void** obj)
{
    return answerQuery<Vst::IHostApplication> (this, iid, obj);
}

tresult PLUGIN_API ProbePlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    ++numResizeRequests;
    return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
}

tresult PLUGIN_API ProbePlugFrame::queryInterface (const TUID iid, void** obj)
{
    return answerQuery<IPlugFrame> (this, iid, obj);
}

tresult PLUGIN_API ProbeParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    sampleOffset = points[static_cast<size_t> (index)].first;
    value = points[static_cast<size_t> (index)].second;
    return kResultTrue;
}

tresult PLUGIN_API ProbeParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    index = getPointCount();
    points.emplace_back (sampleOffset, value);
    return kResultTrue;
}

tresult PLUGIN_API ProbeParamValueQueue::queryInterface (const TUID iid, void** obj)
{
    return answerQuery<Vst::IParamValueQueue> (this, iid, obj);
}

void ProbeParameterChanges::set (Vst::ParamID id, Vst::ParamValue value)
{
    int32 index = 0;
    if (auto* queue = addParameterData (id, index))
        queue->addPoint (0, value, index);
}

Vst::IParamValueQueue* PLUGIN_API ProbeParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ProbeParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
    {
        // A parameter keeps its one queue: setting the same ID twice gives a single queue with two
        // points.
        if (queues[i].getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return &queues[i];
        }
    }
    // Growing past the reserved 256 queues would reallocate the vector and leave pointers already
    // handed out dangling, so a further parameter gets null and set() then adds nothing.
    if (queues.size() == maxParameters)
        return nullptr;
    index = getParameterCount();
    queues.emplace_back (id);
    return &queues.back();
}

tresult PLUGIN_API ProbeParameterChanges::queryInterface (const TUID iid, void** obj)
{
    return answerQuery<Vst::IParameterChanges> (this, iid, obj);
}
