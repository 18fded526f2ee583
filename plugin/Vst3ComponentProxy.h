#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <atomic>

/** Stands between a VST3 host and the framework's VST3 component, passing every call through,
    except that a block longer than the host announced in setupProcessing is processed in
    pieces of at most that length. The framework's client copies each block into scratch
    buffers of the announced length, so a longer block would overrun them.

    What the client cannot take is refused here: a set-up with a rate outside HostEntryGuard's
    range or a negative block size, arrangements and blocks with negative counts or missing
    arrays; an announced block size of 0 prepares for the proxy's current limit, one past
    HostEntryGuard::largestBlock for that. No exception leaves any call.

    Interfaces it does not implement itself are answered by the wrapped component. */
class Vst3ComponentProxy final : public Steinberg::Vst::IComponent,
                                 public Steinberg::Vst::IAudioProcessor,
                                 public Steinberg::Vst::IConnectionPoint,
                                 public Steinberg::Vst::IProcessContextRequirements
{
public:
    /** Takes a reference to the component; null if it is no audio processor. */
    static Vst3ComponentProxy* wrap (Steinberg::FUnknown* object);

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& inInfo,
                                                  Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    /** The framework's client prepares its buffers for this many samples until the host says. */
    static constexpr Steinberg::int32 initialBlockLimit = 1024;
    static constexpr int maxBuses = 4;
    static constexpr int maxChannelsPerBus = 8;

private:
    Vst3ComponentProxy (Steinberg::Vst::IComponent*, Steinberg::Vst::IAudioProcessor*,
                        Steinberg::Vst::IConnectionPoint*, Steinberg::Vst::IProcessContextRequirements*);
    ~Vst3ComponentProxy();

    Steinberg::tresult processInPieces (Steinberg::Vst::ProcessData& data, Steinberg::int32 limit);

    std::atomic<Steinberg::uint32> references { 1 };
    Steinberg::Vst::IComponent* const component;
    Steinberg::Vst::IAudioProcessor* const processor;
    Steinberg::Vst::IConnectionPoint* const connection;
    Steinberg::Vst::IProcessContextRequirements* const requirements;
    std::atomic<Steinberg::int32> blockLimit { initialBlockLimit };
};
