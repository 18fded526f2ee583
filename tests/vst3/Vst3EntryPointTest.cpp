#include "tests/vst3/Vst3TestHost.h"

#include "processor/ParameterTable.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

// The component's entry points as a careless host calls them: sizes, rates and arrangements of 0,
// negative, huge and NaN, and parameter changes at a sample offset inside a block. None may
// throw into the host or leave the next block anything but bounded, finite audio.

using namespace testing_support;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
/** The loaded component (the bundle's, as the host gets it) and its audio processor. */
struct RawComponent
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;

    explicit RawComponent (int channels = 2) : instance (load (channels, channels))
    {
        if (instance == nullptr)
            return;
        struct Finder final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            void* found = nullptr;
        } finder;
        instance->getExtensions (finder);
        component = static_cast<IComponent*> (finder.found);
        void* found = nullptr;
        if (component != nullptr && component->queryInterface (IAudioProcessor::iid, &found) == kResultOk)
            processor = static_cast<IAudioProcessor*> (found);
    }

    ~RawComponent()
    {
        if (processor != nullptr)
            processor->release();
    }

    tresult setup (double rate, int32 maxBlock) const
    {
        ProcessSetup s { kRealtime, kSample32, maxBlock, rate };
        return processor->setupProcessing (s);
    }

    void start() const
    {
        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
    }

    void stop() const
    {
        processor->setProcessing (false);
        component->setActive (false);
    }
};

/** One change of one parameter, at a sample offset of the block. */
class OneChange final : public IParameterChanges, public IParamValueQueue
{
public:
    OneChange (ParamID p, int32 offset, ParamValue v) : id (p), at (offset), value (v) {}

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return 1; }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return index == 0 ? this : nullptr; }
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID&, int32&) override { return nullptr; }

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = at;
        v = value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32, ParamValue, int32&) override { return kResultFalse; }

private:
    ParamID id;
    int32 at;
    ParamValue value;
};

/** A stereo block through process() with the host's own buffers, input and output apart. */
struct RawBlock
{
    std::vector<float> input[2], output[2];
    float* inputs[2];
    float* outputs[2];
    AudioBusBuffers inBus {}, outBus {};
    ProcessData data {};

    RawBlock (int numSamples, int first, double rate)
    {
        for (int c = 0; c < 2; ++c)
        {
            input[c].resize ((size_t) numSamples);
            output[c].assign ((size_t) numSamples, 0.0f);
            for (int n = 0; n < numSamples; ++n)
                input[c][(size_t) n] = (float) (0.25 * std::sin (2.0 * 3.14159265358979323846 * 440.0 * (first + n) / rate + c));
            inputs[c] = input[c].data();
            outputs[c] = output[c].data();
        }
        inBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outputs;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }

    float peak() const
    {
        float p = 0.0f;
        for (const auto& c : output)
            for (const float x : c)
                p = std::isfinite (x) ? std::max (p, std::fabs (x)) : std::numeric_limits<float>::infinity();
        return p;
    }
};

/** The peak of a few blocks after the call, or infinity for a non-finite sample. */
float peakOfBlocks (const RawComponent& raw, int blocks, int length)
{
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        RawBlock block (length, b * length, 48000.0);
        EXPECT_EQ (raw.processor->process (block.data), kResultOk) << "block " << b;
        peak = std::max (peak, block.peak());
    }
    return peak;
}

struct SetupCase
{
    const char* name;
    double rate;
    int32 maxBlock;
    tresult expected;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int32 largest = std::numeric_limits<int32>::max();
} // namespace

// A refused set-up leaves the last one standing; 0 announces nothing (the proxy's own limit
// stands), a huge block size is prepared for a limit of its own and longer blocks come in pieces.
TEST (Vst3EntryPoints, SetupProcessingTakesOrRefusesEverySizeAndRate)
{
    // clang-format off
    const SetupCase cases[] = {
        { "block size 0", 48000.0, 0, kResultOk },
        { "negative block size", 48000.0, -512, kResultFalse },
        { "most negative block size", 48000.0, std::numeric_limits<int32>::min(), kResultFalse },
        { "huge block size", 48000.0, largest, kResultOk },
        { "rate 0", 0.0, 512, kResultFalse },
        { "negative rate", -48000.0, 512, kResultFalse },
        { "NaN rate", notANumber, 512, kResultFalse },
        { "infinite rate", infinity, 512, kResultFalse },
        { "huge rate", 1e300, 512, kResultFalse },
        { "tiny rate", 1e-300, 512, kResultFalse },
        { "NaN rate and block size 0", notANumber, 0, kResultFalse },
        { "768 kHz", 768000.0, 512, kResultOk },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        RawComponent raw;
        ASSERT_NE (raw.processor, nullptr) << c.name;
        ASSERT_EQ (raw.setup (48000.0, 256), kResultOk) << c.name;
        EXPECT_EQ (raw.setup (c.rate, c.maxBlock), c.expected) << c.name;

        // Blocks up to and past every limit: a 0-sample buffer or a refused set-up must not
        // be written past (the output was non-finite, 3.5e37, before).
        raw.start();
        for (const int length : { 512, 256, 1024, 4096 })
        {
            const float peak = peakOfBlocks (raw, 2, length);
            EXPECT_TRUE (std::isfinite (peak) && peak < 1.0f) << c.name << ", blocks of " << length << ": peak " << peak;
            EXPECT_GT (peak, 0.0f) << c.name << ", blocks of " << length;
        }
        raw.stop();
    }
}

// Counts and indices out of range and missing arrays: refused, and the audio after them is as ever.
TEST (Vst3EntryPoints, ArrangementsBusesAndBlocksOutOfRangeAreRefused)
{
    SpeakerArrangement stereo = SpeakerArr::kStereo, everything = ~SpeakerArrangement {}, none = 0;
    struct CallCase
    {
        const char* name;
        std::function<tresult (const RawComponent&)> call;
        std::vector<tresult> accepted; // any of these
    };
    // clang-format off
    const CallCase cases[] = {
        { "arrangements: negative input count", [&] (const RawComponent& r) { return r.processor->setBusArrangements (&stereo, -1, &stereo, 1); }, { kResultFalse } },
        { "arrangements: negative output count", [&] (const RawComponent& r) { return r.processor->setBusArrangements (&stereo, 1, &stereo, std::numeric_limits<int32>::min()); }, { kResultFalse } },
        { "arrangements: null behind a count", [&] (const RawComponent& r) { return r.processor->setBusArrangements (nullptr, 1, nullptr, 1); }, { kResultFalse } },
        { "arrangements: huge counts", [&] (const RawComponent& r) { return r.processor->setBusArrangements (&stereo, largest, &stereo, largest); }, { kResultFalse } },
        { "arrangements: every speaker", [&] (const RawComponent& r) { return r.processor->setBusArrangements (&everything, 1, &everything, 1); }, { kResultFalse, kResultTrue } },
        { "arrangements: no speaker", [&] (const RawComponent& r) { return r.processor->setBusArrangements (&none, 1, &none, 1); }, { kResultFalse, kResultTrue } },
        { "bus arrangement: negative index", [&] (const RawComponent& r) { SpeakerArrangement a; return r.processor->getBusArrangement (kInput, -1, a); }, { kResultFalse } },
        { "bus arrangement: huge index", [&] (const RawComponent& r) { SpeakerArrangement a; return r.processor->getBusArrangement (kOutput, largest, a); }, { kResultFalse } },
        { "bus info: negative index", [&] (const RawComponent& r) { BusInfo b; return r.component->getBusInfo (kAudio, kInput, -1, b); }, { kResultFalse, kInvalidArgument } },
        { "bus info: huge index", [&] (const RawComponent& r) { BusInfo b; return r.component->getBusInfo (kAudio, kOutput, largest, b); }, { kResultFalse, kInvalidArgument } },
        { "activate bus: negative index", [&] (const RawComponent& r) { return r.component->activateBus (kAudio, kInput, -1, true); }, { kResultFalse } },
        { "activate bus: huge index", [&] (const RawComponent& r) { return r.component->activateBus (kAudio, kOutput, largest, true); }, { kResultFalse } },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        RawComponent raw;
        ASSERT_NE (raw.processor, nullptr) << c.name;
        const tresult result = c.call (raw);
        EXPECT_NE (std::find (c.accepted.begin(), c.accepted.end(), result), c.accepted.end()) << c.name << ": " << result;

        // Whatever the host asked, it can set up stereo again and process.
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        EXPECT_EQ (raw.processor->setBusArrangements (&in, 1, &out, 1), kResultTrue) << c.name;
        ASSERT_EQ (raw.setup (48000.0, 512), kResultOk) << c.name;
        raw.start();
        const float peak = peakOfBlocks (raw, 2, 512);
        EXPECT_TRUE (std::isfinite (peak) && peak > 0.0f && peak < 1.0f) << c.name << ": peak " << peak;
        raw.stop();
    }

    // Blocks with negative counts or buses missing behind a count.
    // clang-format off
    const std::pair<const char*, std::function<void (ProcessData&)>> blocks[] = {
        { "negative sample count", [] (ProcessData& d) { d.numSamples = -512; } },
        { "most negative sample count", [] (ProcessData& d) { d.numSamples = std::numeric_limits<int32>::min(); } },
        { "negative input count", [] (ProcessData& d) { d.numInputs = -1; } },
        { "negative output count", [] (ProcessData& d) { d.numOutputs = -1; } },
        { "no inputs behind a count", [] (ProcessData& d) { d.inputs = nullptr; } },
        { "no outputs behind a count", [] (ProcessData& d) { d.outputs = nullptr; } },
    };
    // clang-format on
    RawComponent raw;
    ASSERT_NE (raw.processor, nullptr);
    ASSERT_EQ (raw.setup (48000.0, 512), kResultOk);
    raw.start();
    for (const auto& [name, spoil] : blocks)
    {
        RawBlock block (512, 0, 48000.0);
        spoil (block.data);
        EXPECT_EQ (raw.processor->process (block.data), kResultFalse) << name;
        const float peak = peakOfBlocks (raw, 1, 512);
        EXPECT_TRUE (std::isfinite (peak) && peak > 0.0f && peak < 1.0f) << name << ": peak " << peak;
    }
    raw.stop();
}

namespace
{
struct OffsetChange
{
    const char* name;
    std::vector<std::pair<int, float>> setting; // parameter index, plain value, set before
    int index;                                  // the parameter that changes
    float after;
    double rate;
};

float normalised (int index, float plain)
{
    auto p = testing_support::makeProcessor (2, 2);
    return dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index])->convertTo0to1 (plain);
}

/** Six blocks of a tone at the change's rate, the change sent with block 2 at the offset (or
    with block 0 at offset 0: the new value throughout). The rendered output, both channels. */
std::vector<float> renderWithChange (const OffsetChange& c, int offset, bool fromTheStart)
{
    constexpr int length = 512;
    RawComponent raw;
    EXPECT_NE (raw.processor, nullptr);
    if (raw.processor == nullptr)
        return {};
    for (const auto& [index, value] : c.setting)
        raw.instance->getParameters()[index]->setValueNotifyingHost (normalised (index, value));
    raw.instance->prepareToPlay (c.rate, length);

    const auto id = (ParamID) dynamic_cast<juce::HostedAudioProcessorParameter*> (raw.instance->getParameters()[c.index])->getParameterID().getLargeIntValue();
    OneChange change (id, fromTheStart ? 0 : offset, normalised (c.index, c.after));
    std::vector<float> out;
    for (int b = 0; b < 6; ++b)
    {
        RawBlock block (length, b * length, c.rate);
        if (b == (fromTheStart ? 0 : 2))
            block.data.inputParameterChanges = &change;
        EXPECT_EQ (raw.processor->process (block.data), kResultOk);
        for (const auto& channel : block.output)
            out.insert (out.end(), channel.begin(), channel.end());
    }
    raw.instance->releaseResources();
    return out;
}
} // namespace

// A change at a sample offset inside a block that makes the circuit take sub-steps: bounded, and
// the same bits as the change at the start of that block (where the framework's client applies
// every change of a block).
TEST (Vst3EntryPoints, ChangeAtASampleOffsetThatNeedsSubStepsStaysBounded)
{
    using namespace glowstage;
    const std::vector<std::pair<int, float>> fastCoupling = { { rg3Index, 500000.0f }, { gainIndex, 1.0f } };
    const std::vector<std::pair<int, float>> fastCathode = { { rk1Index, 50.0f }, { ra1Index, 1000.0f }, { ubIndex, 300.0f } };
    // clang-format off
    const OffsetChange cases[] = {
        { "cout", fastCoupling, coutIndex, 1e-10f, 8000.0 },
        { "cout", fastCoupling, coutIndex, 1e-10f, 11025.0 },
        { "cout", fastCoupling, coutIndex, 1e-10f, 16000.0 },
        { "ck1", fastCathode, ck1Index, 1e-6f, 22050.0 },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        const std::string name = std::string (c.name) + " at " + std::to_string ((int) c.rate) + " Hz";
        const auto atOffset = renderWithChange (c, 300, false);
        const auto atStart = renderWithChange (c, 0, false);
        const auto throughout = renderWithChange (c, 0, true);
        ASSERT_EQ (atOffset.size(), atStart.size()) << name;

        float peak = 0.0f, heldPeak = 0.0f;
        int mismatches = 0;
        for (size_t n = 0; n < atOffset.size(); ++n)
        {
            ASSERT_TRUE (std::isfinite (atOffset[n])) << name << ", sample " << n;
            peak = std::max (peak, std::fabs (atOffset[n]));
            heldPeak = std::max ({ heldPeak, std::fabs (throughout[n]), n < atOffset.size() / 3 ? std::fabs (atOffset[n]) : 0.0f });
            if (testing_support::bitsOf (atOffset[n]) != testing_support::bitsOf (atStart[n]) && ++mismatches <= 3)
                ADD_FAILURE() << name << ", sample " << n << ": " << atOffset[n] << " against " << atStart[n];
        }
        EXPECT_EQ (mismatches, 0) << name;
        EXPECT_LT (peak, 2.0f * heldPeak) << name;
    }
}

namespace
{
#if JUCE_WINDOWS
constexpr const char* moduleExitName = "ExitDll";
#else
constexpr const char* moduleExitName = "ModuleExit";
#endif

/** The bundle's module opened as a host opens it, and its edit controller made directly. */
struct RawController
{
    juce::DynamicLibrary module;
    IEditController* controller = nullptr;
    IComponent* component = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;

    RawController()
    {
        if (! module.open (GLOWSTAGE_VST3_BINARY))
            return;
#if JUCE_WINDOWS
        if (auto* entry = reinterpret_cast<bool (*)()> (module.getFunction ("InitDll")))
            entered = entry();
#else
        if (auto* entry = reinterpret_cast<bool (*) (void*)> (module.getFunction ("ModuleEntry")))
            entered = entry (module.getNativeHandle());
#endif
        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (module.getFunction ("GetPluginFactory"));
        IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) != kResultOk)
                continue;
            void* made = nullptr;
            if (std::strcmp (info.category, kVstComponentControllerClass) == 0
                && factory->createInstance (info.cid, IEditController::iid, &made) == kResultOk)
                controller = static_cast<IEditController*> (made);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0
                && factory->createInstance (info.cid, IComponent::iid, &made) == kResultOk)
                component = static_cast<IComponent*> (made);
        }
        if (factory != nullptr)
            factory->release();
        if (controller != nullptr)
            controller->initialize (nullptr);
        if (component != nullptr)
            component->initialize (nullptr);
    }

    /** The controller learns its parameters from the component, through their connection. */
    void connect()
    {
        void* a = nullptr;
        void* b = nullptr;
        if (component->queryInterface (IConnectionPoint::iid, &a) != kResultOk
            || controller->queryInterface (IConnectionPoint::iid, &b) != kResultOk)
            return;
        componentPoint = static_cast<IConnectionPoint*> (a);
        controllerPoint = static_cast<IConnectionPoint*> (b);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    ~RawController()
    {
        if (componentPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
            componentPoint->release();
            controllerPoint->release();
        }
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (entered)
            if (auto* exit = reinterpret_cast<bool (*)()> (module.getFunction (moduleExitName)))
                exit();
        module.close();
    }

    bool entered = false;
};
} // namespace

// The SDK's controller answered an index past its list with std::out_of_range, which aborts the
// host; sizes and values out of range now get an answer.
TEST (Vst3EntryPoints, EditControllerAnswersIndicesAndValuesOutOfRange)
{
    RawController raw;
    ASSERT_NE (raw.controller, nullptr);
    ASSERT_NE (raw.component, nullptr);
    auto& c = *raw.controller;
    ParameterInfo info {};

    // Before the component connects the list is empty, and index 0 is already past it.
    if (c.getParameterCount() == 0)
        EXPECT_EQ (c.getParameterInfo (0, info), kInvalidArgument);

    raw.connect();
    const int32 count = c.getParameterCount();
    ASSERT_GE (count, 17);

    ASSERT_EQ (c.getParameterInfo (0, info), kResultTrue);
    const ParamID id = info.id;
    EXPECT_EQ (c.getParameterInfo (count - 1, info), kResultTrue);
    for (const int32 index : { -1, count, count + 1, std::numeric_limits<int32>::max(), std::numeric_limits<int32>::min() })
        EXPECT_EQ (c.getParameterInfo (index, info), kInvalidArgument) << "index " << index;

    String128 text {};
    ParamValue value = 0.0;
    for (const double v : { notANumber, infinity, -infinity, -1.0, 2.0, 1e300 })
    {
        EXPECT_NO_THROW (c.setParamNormalized (id, v)) << v;
        EXPECT_TRUE (std::isfinite (c.getParamNormalized (id))) << v;
        EXPECT_NO_THROW (c.getParamStringByValue (id, v, text)) << v;
        EXPECT_NO_THROW (c.normalizedParamToPlain (id, v)) << v;
        EXPECT_NO_THROW (c.plainParamToNormalized (id, v)) << v;
    }
    EXPECT_EQ (c.getParamValueByString (id, nullptr, value), kInvalidArgument);
    for (const ParamID unknown : { ParamID { 0 }, ParamID { 0xffffffffu } })
        EXPECT_NO_THROW (c.getParamNormalized (unknown));
}

namespace
{
/** A host's stream for setState: the given bytes, then, as the mode says, the end or lies. */
class HostStream final : public IBStream
{
public:
    enum class Mode
    {
        honest,        // the bytes, then the end
        claimsTooMuch, // every read claims twice the bytes asked for
        negativeCount, // every read claims -5 bytes
        neverEnds      // after the bytes, junk for ever
    };

    HostStream (std::vector<char> b, Mode m) : bytes (std::move (b)), mode (m) {}

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        int32 n = 0;
        if (mode == Mode::neverEnds && position >= bytes.size())
        {
            std::memset (buffer, 'x', (size_t) numBytes);
            n = numBytes;
        }
        else
        {
            n = (int32) std::min<size_t> ((size_t) numBytes, bytes.size() - std::min (position, bytes.size()));
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        }
        position += (size_t) n;
        readTotal += n;
        if (numBytesRead != nullptr)
            *numBytesRead = mode == Mode::claimsTooMuch ? 2 * numBytes : (mode == Mode::negativeCount ? -5 : n);
        return kResultTrue;
    }
    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API seek (int64 pos, int32 seekMode, int64* result) override
    {
        if (seekMode != kIBSeekSet || pos < 0)
            return kResultFalse;
        position = (size_t) pos;
        if (result != nullptr)
            *result = pos;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;
        return kResultTrue;
    }

    int64 readTotal = 0;

private:
    std::vector<char> bytes;
    Mode mode;
    size_t position = 0;
};

/** The component's state as getState writes it. */
std::vector<char> stateOf (const RawComponent& raw)
{
    struct Sink final : IBStream
    {
        std::vector<char> data;
        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        tresult PLUGIN_API read (void*, int32, int32*) override { return kResultFalse; }
        tresult PLUGIN_API write (void* buffer, int32 n, int32* written) override
        {
            data.insert (data.end(), static_cast<char*> (buffer), static_cast<char*> (buffer) + n);
            if (written != nullptr)
                *written = n;
            return kResultTrue;
        }
        tresult PLUGIN_API seek (int64, int32, int64*) override { return kResultFalse; }
        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = (int64) data.size();
            return kResultTrue;
        }
    } sink;
    EXPECT_EQ (raw.component->getState (&sink), kResultOk);
    return sink.data;
}
} // namespace

// The framework's client copied as many bytes as a read claimed out of its 4 KB buffer, and
// read a stream that never ends until memory ran out: a host's stream is held to its word.
TEST (Vst3EntryPoints, SetStateReadsNoMoreThanAStreamHolds)
{
    RawComponent source;
    ASSERT_NE (source.processor, nullptr);
    applySettings (*source.instance, settings (0.3f));
    const auto saved = stateOf (source);
    ASSERT_GT (saved.size(), 16u);

    // clang-format off
    struct StreamCase { const char* name; HostStream::Mode mode; bool restores; };
    const StreamCase cases[] = {
        { "an honest stream", HostStream::Mode::honest, true },
        { "reads that claim twice the bytes", HostStream::Mode::claimsTooMuch, false },
        { "reads that claim -5 bytes", HostStream::Mode::negativeCount, false },
        { "a stream that never ends", HostStream::Mode::neverEnds, false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        RawComponent raw;
        ASSERT_NE (raw.processor, nullptr) << c.name;
        const auto before = stateOf (raw);
        HostStream stream (saved, c.mode);
        const tresult result = raw.component->setState (&stream);
        EXPECT_LE (stream.readTotal, 16 * 1024 * 1024 + 4096) << c.name;
        if (c.restores)
        {
            EXPECT_EQ (result, kResultTrue) << c.name;
            EXPECT_EQ (stateOf (raw), saved) << c.name;
        }
        else
        {
            // Whatever part of it was taken, the settings are whole: the saved ones or the old.
            const auto after = stateOf (raw);
            EXPECT_TRUE (after == saved || after == before) << c.name;
        }

        ASSERT_EQ (raw.setup (48000.0, 512), kResultOk) << c.name;
        raw.start();
        const float peak = peakOfBlocks (raw, 2, 512);
        EXPECT_TRUE (std::isfinite (peak) && peak > 0.0f) << c.name << ": peak " << peak;
        raw.stop();
    }
    EXPECT_EQ (source.component->setState (nullptr), kInvalidArgument);
}
