#include "tests/host/AaxTestHost.h"
#include "tests/support/AudioThread.h"

#include <limits>
#include <thread>

using namespace testing_support;
using testing_support::AudioThread;

namespace
{
/** Records what the client calls, and on which thread. */
class RecordingProcessor final : public StubProcessor
{
public:
    // clang-format off
    RecordingProcessor()
        : StubProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), false)) {}
    // clang-format on

    struct Event
    {
        juce::String what;
        double rate;
        int samples;
        std::thread::id thread;
    };

    const juce::String getName() const override { return "recorder"; }
    void prepareToPlay (double rate, int block) override { log.push_back ({ "prepare", rate, block, std::this_thread::get_id() }); }
    void releaseResources() override { log.push_back ({ "release", 0.0, 0, std::this_thread::get_id() }); }
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        log.push_back ({ "process", getSampleRate(), b.getNumSamples(), std::this_thread::get_id() });
    }
    void processBlockBypassed (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        log.push_back ({ "bypassed", getSampleRate(), b.getNumSamples(), std::this_thread::get_id() });
    }
    bool isBusesLayoutSupported (const BusesLayout& l) const override
    {
        return l.getMainInputChannels() <= 2 && l.getMainOutputChannels() <= 2;
    }

    std::vector<Event> log;
};

juce::StringArray summary (const std::vector<RecordingProcessor::Event>& log)
{
    juce::StringArray s;
    for (const auto& e : log)
        s.add (e.what + (e.what == "release" ? juce::String() : " " + juce::String (e.rate, 0) + " " + juce::String (e.samples)));
    return s;
}

struct RecordingFixture : public ::testing::Test
{
    FakeHost host { 48000.0, stereoStem, stereoStem };
    RecordingProcessor* recorder = nullptr;
    AaxEffectInstance instance { host, [this] {
                                    auto p = std::make_unique<RecordingProcessor>();
                                    recorder = p.get();
                                    return p;
                                } };

    void runBlock (int samples)
    {
        HostBuffers buffers (channelsOf (host.inputStem), channelsOf (host.outputStem), samples);
        buffers.process (instance);
    }

    juce::StringArray takeLog()
    {
        auto s = summary (recorder->log);
        recorder->log.clear();
        return s;
    }
};

juce::StringArray list (std::initializer_list<const char*> items)
{
    juce::StringArray s;
    for (auto* i : items)
        s.add (i);
    return s;
}
} // namespace

TEST_F (RecordingFixture, PreparesAtInitialisationAndLayoutChangeOnly)
{
    ASSERT_EQ (instance.initialise(), aaxSuccess);
    EXPECT_EQ (takeLog(), list ({ "prepare 48000 1024" }));

    // A repeated set-up with nothing changed only reports the latency again.
    ASSERT_EQ (instance.updateProcessingContext(), aaxSuccess);
    EXPECT_EQ (takeLog(), juce::StringArray());

    host.inputStem = monoStem;
    ASSERT_EQ (instance.updateProcessingContext(), aaxSuccess);
    EXPECT_EQ (takeLog(), list ({ "release", "prepare 48000 1024" }));
    EXPECT_EQ (recorder->getTotalNumInputChannels(), 1);
    EXPECT_EQ (recorder->getTotalNumOutputChannels(), 2);

    EXPECT_EQ (host.reportedLatencies, (std::vector<int> { 0, 0, 0 }));

    instance.uninitialise();
    EXPECT_EQ (takeLog(), list ({ "release" }));
    instance.uninitialise();
    EXPECT_EQ (takeLog(), juce::StringArray());
}

TEST_F (RecordingFixture, LongerBlockPreparesOnceOnTheAudioThreadShorterNever)
{
    ASSERT_EQ (instance.initialise(), aaxSuccess);
    takeLog();

    const auto audioThread = AudioThread::runOnce ([&] {
        runBlock (2048);
        runBlock (2048);
        runBlock (512);
        runBlock (2048);
    });

    const auto log = recorder->log;
    EXPECT_EQ (takeLog(), list ({ "prepare 48000 2048", "process 48000 2048", "process 48000 2048",
                                  "process 48000 512", "process 48000 2048" }));
    ASSERT_FALSE (log.empty());
    EXPECT_EQ (log[0].thread, audioThread);

    // A later set-up uses the length of the last block as the current block size.
    runBlock (256);
    host.outputStem = monoStem;
    ASSERT_EQ (instance.updateProcessingContext(), aaxSuccess);
    EXPECT_EQ (takeLog(), list ({ "process 48000 256", "release", "prepare 48000 256" }));

    // The longer block after that re-prepares again, once.
    runBlock (1024);
    runBlock (1024);
    EXPECT_EQ (takeLog(), list ({ "prepare 48000 1024", "process 48000 1024", "process 48000 1024" }));
}

TEST_F (RecordingFixture, MasterBypassRoutesToProcessBlockBypassed)
{
    ASSERT_EQ (instance.initialise(), aaxSuccess);
    takeLog();

    runBlock (64);
    ASSERT_EQ (instance.setParameterNormalizedValue ("MasterBypassID", 1.0), aaxSuccess);
    runBlock (64);
    ASSERT_EQ (instance.setParameterNormalizedValue ("MasterBypassID", 0.0), aaxSuccess);
    runBlock (64);

    EXPECT_EQ (takeLog(), list ({ "process 48000 64", "bypassed 48000 64", "process 48000 64" }));
}

TEST_F (RecordingFixture, RefusedLayoutIsNeverPrepared)
{
    host.inputStem = AaxStemFormat::all()[6].getCode(); // 5.1
    EXPECT_EQ (instance.initialise(), aaxUnsupportedLayout);
    EXPECT_FALSE (instance.isPrepared());

    host.inputStem = 0x00000002; // names no stem format
    EXPECT_EQ (instance.initialise(), aaxUnsupportedLayout);

    // Audio for an unprepared instance comes out silent, and the processor never sees it.
    HostBuffers buffers (2, 2, 32);
    buffers.fillInputs (3);
    buffers.process (instance);
    for (const auto& c : buffers.outputs)
        for (float s : c)
            ASSERT_EQ (s, 0.0f);

    EXPECT_EQ (takeLog(), juce::StringArray());
}

// Not in the host's usual order, but a new rate with the same layouts must not leave the
// circuit running on the old rate's coefficients.
TEST_F (RecordingFixture, NewSampleRatePreparesAgain)
{
    ASSERT_EQ (instance.initialise(), aaxSuccess);
    host.sampleRate = 96000.0;
    ASSERT_EQ (instance.updateProcessingContext(), aaxSuccess);
    EXPECT_EQ (takeLog(), list ({ "prepare 48000 1024", "release", "prepare 96000 1024" }));
}

TEST (AaxOffline, NotificationsReachSetNonRealtime)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    auto& p = instance.getProcessor();

    instance.setOfflineMode (true);
    EXPECT_TRUE (p.isNonRealtime());
    instance.setOfflineMode (false);
    EXPECT_FALSE (p.isNonRealtime());

    struct Case
    {
        int32_t state;
        bool offline;
    };
    const Case cases[] { { 3, true }, { 0, false }, { 5, true }, { 1, false }, { 2, false }, { 4, false }, { 6, false }, { -3, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        p.setNonRealtime (! c.offline);
        instance.notifyAudioSuiteProcessingState (&c.state, sizeof c.state);
        EXPECT_EQ (p.isNonRealtime(), c.offline);
    }

    // A state of another size is not a processing state.
    const int16_t shortState = 3;
    p.setNonRealtime (false);
    instance.notifyAudioSuiteProcessingState (&shortState, sizeof shortState);
    EXPECT_FALSE (p.isNonRealtime());
}

TEST (AaxOffline, PreviewStateAndTrackNameChangeNoParameter)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    const auto& list = instance.getParameterList();

    std::vector<float> before;
    for (int i = 0; i < list.size(); ++i)
        before.push_back (list[i].parameter->getValue());

    const int32_t previewOn = 1;
    instance.notifyAudioSuitePreviewState (&previewOn, sizeof previewOn);
    instance.notifyTrackNameChanged ("Guitar DI");

    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ (list[i].parameter->getValue(), before[static_cast<size_t> (i)]) << list[i].identifier;
}

TEST (AaxView, OpensTheEditorAtItsOwnSizeOneAtATime)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    ASSERT_EQ (instance.initialise(), aaxSuccess);

    int width = 0, height = 0;
    auto view = instance.createView (width, height);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (&view->processor, &instance.getProcessor());
    EXPECT_EQ (width, 640);
    EXPECT_EQ (height, 420);

    int otherWidth = 1, otherHeight = 1;
    EXPECT_EQ (instance.createView (otherWidth, otherHeight), nullptr);
    EXPECT_EQ (otherWidth, 0);

    view.reset();
    EXPECT_EQ (instance.getProcessor().getActiveEditor(), nullptr);
    EXPECT_NE (instance.createView (width, height), nullptr);
}

// Rates no audio runs at are refused like an unknown layout, and never reach the processor.
TEST_F (RecordingFixture, UnusableSampleRatesAreRefusedAndNeverPrepared)
{
    const double unusable[] = { 0.0, -48000.0, 0.5, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), 1e300, 1e8 };
    for (const double rate : unusable)
    {
        host.sampleRate = rate;
        EXPECT_EQ (instance.initialise(), aaxUnsupportedLayout) << rate;
        EXPECT_FALSE (instance.isPrepared()) << rate;
    }
    EXPECT_EQ (takeLog(), juce::StringArray());

    for (const double rate : { 8000.0, 768000.0 })
    {
        host.sampleRate = rate;
        EXPECT_EQ (instance.initialise(), aaxSuccess) << rate;
    }
    EXPECT_EQ (takeLog(), list ({ "prepare 8000 1024", "release", "prepare 768000 1024" }));
}

// A block longer than any buffer needs to be comes to the processor in pieces, each prepared for.
TEST_F (RecordingFixture, HugeBlockComesInPieces)
{
    ASSERT_EQ (instance.initialise(), aaxSuccess);
    takeLog();
    constexpr int piece = 1 << 16;
    runBlock (2 * piece + 5);
    EXPECT_EQ (takeLog(), list ({ "prepare 48000 65536", "process 48000 65536", "process 48000 65536", "process 48000 5" }));
}
