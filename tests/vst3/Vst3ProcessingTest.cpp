#include "tests/vst3/Vst3TestHost.h"

using namespace testing_support;
using testing_support::makeProcessor;

namespace
{
struct Segment
{
    double rate;
    int preparedBlock;
    std::vector<int> blocks;
    int samples;
};

struct ProcessingCase
{
    const char* name;
    int inputs, outputs;
    std::vector<Segment> segments;
};

/** The hosted VST3 and the processor itself, both with the same settings. */
struct HostedAndDirect
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<GlowstageAudioProcessor> direct;
};

HostedAndDirect loadWithSettings (int inputs, int outputs, float offset)
{
    HostedAndDirect both { load (inputs, outputs), makeProcessor (inputs, outputs) };
    const auto values = settings (offset);
    if (both.instance != nullptr)
        applySettings (*both.instance, values);
    applySettings (*both.direct, values);
    return both;
}

/** Each segment prepares at its rate and block size, then processes its share of the noise. */
juce::AudioBuffer<float> run (juce::AudioProcessor& p, const ProcessingCase& c, int& latency)
{
    int total = 0;
    for (const auto& s : c.segments)
        total += s.samples;
    const auto input = noise (c.inputs, total, 11);
    juce::AudioBuffer<float> output (juce::jmax (c.inputs, c.outputs), total);
    int done = 0;
    for (const auto& s : c.segments)
    {
        p.prepareToPlay (s.rate, s.preparedBlock);
        latency = juce::jmax (latency, p.getLatencySamples());
        juce::AudioBuffer<float> part (c.inputs, s.samples);
        for (int ch = 0; ch < c.inputs; ++ch)
            part.copyFrom (ch, 0, input, ch, done, s.samples);
        const auto rendered = render (p, part, s.blocks);
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom (ch, done, rendered, ch, 0, s.samples);
        done += s.samples;
    }
    p.releaseResources();
    return output;
}
} // namespace

TEST (Vst3Processing, BitForBitTheProcessorDrivenDirectly)
{
    std::vector<int> allSizes { 1, 2, 3, 7, 16, 100, 511, 512, 1024, 2048, 4096, 8192 };
    const ProcessingCase cases[] = {
        { "stereo at 48 kHz", 2, 2, { { 48000.0, 512, { 512 }, 24000 } } },
        { "mono at 48 kHz", 1, 1, { { 48000.0, 512, { 512 }, 24000 } } },
        { "mono in, stereo out", 1, 2, { { 48000.0, 256, { 256, 77 }, 12000 } } },
        { "stereo in, mono out", 2, 1, { { 48000.0, 256, { 256 }, 12000 } } },
        { "block sizes 1 to 8192", 2, 2, { { 48000.0, 8192, allSizes, 30000 } } },
        { "mono block sizes 1 to 8192", 1, 1, { { 44100.0, 8192, allSizes, 30000 } } },
        { "blocks longer than prepared", 2, 2, { { 48000.0, 256, { 256, 1000, 4096, 300, 257 }, 12000 } } },
        { "mono blocks longer than prepared", 1, 1, { { 44100.0, 100, { 8192, 99, 101 }, 12000 } } },
        { "44.1 then 96 then 48 kHz", 2, 2, { { 44100.0, 512, { 512 }, 8000 }, { 96000.0, 512, { 512 }, 8000 }, { 48000.0, 480, { 480 }, 8000 } } },
        { "block size changes at one rate", 2, 2, { { 48000.0, 512, { 512 }, 4000 }, { 48000.0, 64, { 64 }, 4000 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [instance, direct] = loadWithSettings (c.inputs, c.outputs, 0.2f);
        ASSERT_NE (instance, nullptr);

        int hostedLatency = 0, directLatency = 0;
        const auto hosted = run (*instance, c, hostedLatency);
        const auto expected = run (*direct, c, directLatency);

        EXPECT_EQ (hostedLatency, 0);
        EXPECT_EQ (directLatency, 0);
        EXPECT_TRUE (testing_support::allFinite (hosted));
        EXPECT_GT (hosted.getMagnitude (0, 0, hosted.getNumSamples()), 0.0f);
        EXPECT_EQ (firstDifference (hosted, expected, c.outputs), "");
        if (c.outputs > c.inputs)
            EXPECT_EQ (hosted.getMagnitude (1, 0, hosted.getNumSamples()), 0.0f);
    }
}

TEST (Vst3Processing, HostBypassPassesTheInputAndStopsTheCircuit)
{
    // The host's bypass passes the input through and leaves the circuit where it was: afterwards
    // the output continues as if the bypassed blocks had never come.
    struct BypassCase
    {
        const char* name;
        int inputs, outputs;
    };
    const BypassCase cases[] = { { "stereo", 2, 2 }, { "mono", 1, 1 }, { "mono in, stereo out", 1, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [instance, direct] = loadWithSettings (c.inputs, c.outputs, 0.45f);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 256);
        direct->prepareToPlay (48000.0, 256);

        const auto before = noise (c.inputs, 2048, 21), during = noise (c.inputs, 2048, 22, 0.9f),
                   after = noise (c.inputs, 2048, 23);
        EXPECT_EQ (firstDifference (render (*instance, before, { 256 }), render (*direct, before, { 256 }), c.outputs), "");

        const auto bypassed = render (*instance, during, { 256 }, true);
        EXPECT_EQ (instance->getBypassParameter()->getValue(), 1.0f);
        EXPECT_EQ (firstDifference (bypassed, during, c.inputs), "");
        if (c.outputs > c.inputs)
            EXPECT_EQ (bypassed.getMagnitude (1, 0, bypassed.getNumSamples()), 0.0f);

        EXPECT_EQ (firstDifference (render (*instance, after, { 256 }), render (*direct, after, { 256 }), c.outputs), "");
        EXPECT_EQ (instance->getBypassParameter()->getValue(), 0.0f);
        instance->releaseResources();
    }
}

TEST (Vst3Processing, CircuitSwitchOffPassesSamplesUntouched)
{
    auto instance = load (2, 2);
    ASSERT_NE (instance, nullptr);
    instance->getParameters()[0]->setValueNotifyingHost (0.0f);
    instance->prepareToPlay (44100.0, 128);
    const auto input = noise (2, 4096, 31, 2.0f);
    EXPECT_EQ (firstDifference (render (*instance, input, { 128 }), input, 2), "");
    instance->releaseResources();
}
