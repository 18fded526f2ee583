#include "plugin/Vst3ComponentProxy.h"

#include "plugin/HostEntryGuard.h"
#include "plugin/Vst3BoundedStream.h"
#include "plugin/Vst3Calls.h"

#include <algorithm>
#include <iterator>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
template <typename Interface>
void releaseIf (Interface* object)
{
    if (object != nullptr)
        object->release();
}
} // namespace

Vst3ComponentProxy* Vst3ComponentProxy::wrap (FUnknown* object)
{
    if (object == nullptr)
        return nullptr;
    auto* component = Vst3Calls::query<IComponent> (object);
    auto* processor = Vst3Calls::query<IAudioProcessor> (object);
    if (component == nullptr || processor == nullptr)
    {
        releaseIf (component);
        releaseIf (processor);
        return nullptr;
    }
    return new Vst3ComponentProxy (component, processor, Vst3Calls::query<IConnectionPoint> (object),
                                   Vst3Calls::query<IProcessContextRequirements> (object));
}

Vst3ComponentProxy::Vst3ComponentProxy (IComponent* c, IAudioProcessor* p, IConnectionPoint* cp,
                                        IProcessContextRequirements* r)
    : component (c), processor (p), connection (cp), requirements (r)
{
}

Vst3ComponentProxy::~Vst3ComponentProxy()
{
    releaseIf (requirements);
    releaseIf (connection);
    releaseIf (processor);
    releaseIf (component);
}

//==============================================================================
tresult PLUGIN_API Vst3ComponentProxy::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, IComponent)
    QUERY_INTERFACE (iid, obj, IPluginBase::iid, IComponent)
    QUERY_INTERFACE (iid, obj, IComponent::iid, IComponent)
    QUERY_INTERFACE (iid, obj, IAudioProcessor::iid, IAudioProcessor)
    if (connection != nullptr)
        QUERY_INTERFACE (iid, obj, IConnectionPoint::iid, IConnectionPoint)
    if (requirements != nullptr)
        QUERY_INTERFACE (iid, obj, IProcessContextRequirements::iid, IProcessContextRequirements)
    // The client's own interfaces (its connection with the edit controller among them).
    return component->queryInterface (iid, obj);
}

uint32 PLUGIN_API Vst3ComponentProxy::addRef()
{
    return ++references;
}

uint32 PLUGIN_API Vst3ComponentProxy::release()
{
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

//==============================================================================
tresult PLUGIN_API Vst3ComponentProxy::initialize (FUnknown* context)
{
    return Vst3Calls::guarded ([&] { return component->initialize (context); });
}
tresult PLUGIN_API Vst3ComponentProxy::terminate()
{
    return Vst3Calls::guarded ([&] { return component->terminate(); });
}

tresult PLUGIN_API Vst3ComponentProxy::getControllerClassId (TUID classId)
{
    return Vst3Calls::guarded ([&] { return component->getControllerClassId (classId); });
}
tresult PLUGIN_API Vst3ComponentProxy::setIoMode (IoMode mode)
{
    return Vst3Calls::guarded ([&] { return component->setIoMode (mode); });
}
int32 PLUGIN_API Vst3ComponentProxy::getBusCount (MediaType type, BusDirection dir)
{
    return HostEntryGuard::call (int32 { 0 }, [&] { return component->getBusCount (type, dir); });
}

tresult PLUGIN_API Vst3ComponentProxy::getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    return Vst3Calls::guarded ([&] { return component->getBusInfo (type, dir, index, bus); });
}

tresult PLUGIN_API Vst3ComponentProxy::getRoutingInfo (RoutingInfo& inInfo, RoutingInfo& outInfo)
{
    return Vst3Calls::guarded ([&] { return component->getRoutingInfo (inInfo, outInfo); });
}

tresult PLUGIN_API Vst3ComponentProxy::activateBus (MediaType type, BusDirection dir, int32 index, TBool state)
{
    return Vst3Calls::guarded ([&] { return component->activateBus (type, dir, index, state); });
}

tresult PLUGIN_API Vst3ComponentProxy::setActive (TBool state)
{
    return Vst3Calls::guarded ([&] { return component->setActive (state); });
}
tresult PLUGIN_API Vst3ComponentProxy::setState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    Vst3BoundedStream bounded (*state);
    return Vst3Calls::guarded ([&] { return component->setState (&bounded); });
}
tresult PLUGIN_API Vst3ComponentProxy::getState (IBStream* state)
{
    return Vst3Calls::guarded ([&] { return component->getState (state); });
}

//==============================================================================
tresult PLUGIN_API Vst3ComponentProxy::setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
                                                           SpeakerArrangement* outputs, int32 numOuts)
{
    // Negative counts, arrangements missing behind a count, and more buses than there are, are
    // refused before the client walks them (it answers the last with false, that is kResultOk).
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kResultFalse;
    return Vst3Calls::guarded ([&]() -> tresult {
        if (numIns > component->getBusCount (kAudio, kInput) || numOuts > component->getBusCount (kAudio, kOutput))
            return kResultFalse;
        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    });
}

tresult PLUGIN_API Vst3ComponentProxy::getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    return Vst3Calls::guarded ([&] { return processor->getBusArrangement (dir, index, arr); });
}

tresult PLUGIN_API Vst3ComponentProxy::canProcessSampleSize (int32 size)
{
    return Vst3Calls::guarded ([&] { return processor->canProcessSampleSize (size); });
}
uint32 PLUGIN_API Vst3ComponentProxy::getLatencySamples()
{
    return HostEntryGuard::call (uint32 { 0 }, [&] { return processor->getLatencySamples(); });
}

tresult PLUGIN_API Vst3ComponentProxy::setupProcessing (ProcessSetup& setup)
{
    // A rate no audio runs at, or a negative block size, is refused: the last set-up stands.
    if (! HostEntryGuard::isUsableSampleRate (setup.sampleRate) || setup.maxSamplesPerBlock < 0)
        return kResultFalse;

    // A block size of 0 announces nothing: the client prepares for the limit the proxy holds
    // to (the last announced, or its own first one) and longer blocks come in pieces, as they
    // do past an announcement longer than any buffer needs to be.
    ProcessSetup prepared = setup;
    if (prepared.maxSamplesPerBlock == 0)
        prepared.maxSamplesPerBlock = blockLimit.load (std::memory_order_acquire);
    prepared.maxSamplesPerBlock = std::min (prepared.maxSamplesPerBlock, int32 { HostEntryGuard::largestBlock });

    return Vst3Calls::guarded ([&]() -> tresult {
        const auto result = processor->setupProcessing (prepared);
        if (result == kResultOk)
            blockLimit.store (prepared.maxSamplesPerBlock, std::memory_order_release);
        return result;
    });
}

tresult PLUGIN_API Vst3ComponentProxy::setProcessing (TBool state)
{
    return Vst3Calls::guarded ([&] { return processor->setProcessing (state); });
}
uint32 PLUGIN_API Vst3ComponentProxy::getTailSamples()
{
    return HostEntryGuard::call (uint32 { 0 }, [&] { return processor->getTailSamples(); });
}

tresult PLUGIN_API Vst3ComponentProxy::process (ProcessData& data)
{
    // Negative counts, or buses missing behind a count, are refused before the client walks them.
    if (data.numSamples < 0 || data.numInputs < 0 || data.numOutputs < 0 || (data.numInputs > 0 && data.inputs == nullptr)
        || (data.numOutputs > 0 && data.outputs == nullptr))
        return kResultFalse;

    return Vst3Calls::guarded ([&]() -> tresult {
        const auto limit = blockLimit.load (std::memory_order_acquire);
        if (data.numSamples <= limit)
            return processor->process (data);
        return processInPieces (data, limit);
    });
}

tresult Vst3ComponentProxy::processInPieces (ProcessData& data, int32 limit)
{
    if (data.numInputs > maxBuses || data.numOutputs > maxBuses || data.numInputs < 0 || data.numOutputs < 0)
        return kResultFalse;

    const bool doubles = data.symbolicSampleSize == kSample64;
    const size_t sampleBytes = doubles ? sizeof (Sample64) : sizeof (Sample32);
    AudioBusBuffers inputs[maxBuses], outputs[maxBuses];
    void* inputChannels[maxBuses][maxChannelsPerBus] {};
    void* outputChannels[maxBuses][maxChannelsPerBus] {};
    uint64 silence[maxBuses];
    std::fill (std::begin (silence), std::end (silence), ~uint64 {});

    const auto fits = [] (const AudioBusBuffers* buses, int32 count) {
        for (int32 b = 0; buses != nullptr && b < count; ++b)
            if (buses[b].numChannels < 0 || buses[b].numChannels > maxChannelsPerBus)
                return false;
        return true;
    };
    if (! fits (data.inputs, data.numInputs) || ! fits (data.outputs, data.numOutputs))
        return kResultFalse;

    // Each piece's buses point into the host's buffers, `done` samples on.
    const auto point = [&] (const AudioBusBuffers* from, AudioBusBuffers* to, void*(*channels)[maxChannelsPerBus],
                            int32 count, int32 done) {
        for (int32 b = 0; from != nullptr && b < count; ++b)
        {
            to[b] = from[b];
            auto** source = doubles ? reinterpret_cast<void**> (from[b].channelBuffers64)
                                    : reinterpret_cast<void**> (from[b].channelBuffers32);
            if (source == nullptr)
                continue;
            for (int32 c = 0; c < from[b].numChannels; ++c)
                channels[b][c] = source[c] == nullptr ? nullptr : static_cast<char*> (source[c]) + static_cast<size_t> (done) * sampleBytes;
            if (doubles)
                to[b].channelBuffers64 = reinterpret_cast<Sample64**> (channels[b]);
            else
                to[b].channelBuffers32 = reinterpret_cast<Sample32**> (channels[b]);
        }
    };

    ProcessContext moved {};
    tresult result = kResultOk;
    for (int32 done = 0; done < data.numSamples && result == kResultOk; done += limit)
    {
        ProcessData piece = data;
        piece.numSamples = std::min (limit, data.numSamples - done);
        // The block's parameter changes and events all reach the first piece: the client applies
        // a block's parameter changes at its start in any case.
        if (done > 0)
        {
            piece.inputParameterChanges = nullptr;
            piece.inputEvents = nullptr;
        }
        point (data.inputs, inputs, inputChannels, data.numInputs, done);
        point (data.outputs, outputs, outputChannels, data.numOutputs, done);
        piece.inputs = data.inputs != nullptr ? inputs : nullptr;
        piece.outputs = data.outputs != nullptr ? outputs : nullptr;
        if (data.processContext != nullptr)
        {
            moved = *data.processContext;
            moved.projectTimeSamples += done;
            moved.continousTimeSamples += done;
            piece.processContext = &moved;
        }
        result = processor->process (piece);
        for (int32 b = 0; data.outputs != nullptr && b < data.numOutputs; ++b)
            silence[b] &= outputs[b].silenceFlags;
    }
    for (int32 b = 0; data.outputs != nullptr && b < data.numOutputs; ++b)
        data.outputs[b].silenceFlags = silence[b];
    return result;
}

//==============================================================================
tresult PLUGIN_API Vst3ComponentProxy::connect (IConnectionPoint* other)
{
    return Vst3Calls::guarded ([&] { return connection->connect (other); });
}
tresult PLUGIN_API Vst3ComponentProxy::disconnect (IConnectionPoint* other)
{
    return Vst3Calls::guarded ([&] { return connection->disconnect (other); });
}
tresult PLUGIN_API Vst3ComponentProxy::notify (IMessage* message)
{
    return Vst3Calls::guarded ([&] { return connection->notify (message); });
}

uint32 PLUGIN_API Vst3ComponentProxy::getProcessContextRequirements()
{
    return HostEntryGuard::call (uint32 { 0 }, [&] { return requirements->getProcessContextRequirements(); });
}
