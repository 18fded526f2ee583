#include "tests/host/AaxTestHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace testing_support;

namespace
{
uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

void expectSameBits (const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ (a.size(), b.size()) << what;
    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_EQ (bitsOf (a[n]), bitsOf (b[n])) << what << " sample " << n;
}
} // namespace

TEST (AaxGlowstage, MasterBypassPassesStereoUnchangedAndFreezesTheReadOuts)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    ASSERT_EQ (instance.initialise(), aaxSuccess);
    auto& p = glowstageOf (instance);

    // Let the circuit run once so that the read-outs hold values of their own.
    HostBuffers warm (2, 2, 512);
    warm.fillInputs (1);
    warm.process (instance);

    const float cathode1 = p.cathodeVoltage1.load();
    const float cathode2 = p.cathodeVoltage2.load();
    const float meter = p.meterLevel.load();
    ASSERT_GT (meter, 0.0f);

    ASSERT_EQ (instance.setParameterNormalizedValue ("MasterBypassID", 1.0), aaxSuccess);
    HostBuffers block (2, 2, 512);
    block.fillInputs (2);
    block.process (instance);

    expectSameBits (block.outputs[0], block.inputs[0], "left");
    expectSameBits (block.outputs[1], block.inputs[1], "right");
    EXPECT_EQ (p.cathodeVoltage1.load(), cathode1);
    EXPECT_EQ (p.cathodeVoltage2.load(), cathode2);
    EXPECT_EQ (p.meterLevel.load(), meter);

    // Off again, the circuit runs: the output is no copy of the input.
    ASSERT_EQ (instance.setParameterNormalizedValue ("MasterBypassID", 0.0), aaxSuccess);
    block.process (instance);
    EXPECT_NE (block.outputs[0], block.inputs[0]);
}

TEST (AaxGlowstage, MonoToStereoLeavesTheSecondOutputSilent)
{
    for (const double bypass : { 0.0, 1.0 })
    {
        SCOPED_TRACE (bypass > 0.5 ? "master bypass on" : "master bypass off");
        FakeHost host (44100.0, monoStem, stereoStem);
        AaxEffectInstance instance (host);
        ASSERT_EQ (instance.initialise(), aaxSuccess);
        ASSERT_EQ (instance.setParameterNormalizedValue ("MasterBypassID", bypass), aaxSuccess);

        HostBuffers block (1, 2, 256);
        block.fillInputs (7);
        block.process (instance);

        EXPECT_EQ (block.outputs[1], std::vector<float> (256, 0.0f));
        EXPECT_GT (*std::max_element (block.outputs[0].begin(), block.outputs[0].end()), 0.0f);
    }
}

// The client's buffer handling must not change a bit of what the processor makes, whatever
// the block lengths the host chooses.
TEST (AaxGlowstage, OutputEqualsTheProcessorDrivenDirectly)
{
    const int lengths[] { 1024, 1024, 300, 2048, 17, 2048 };

    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    ASSERT_EQ (instance.initialise(), aaxSuccess);
    ASSERT_EQ (instance.setParameterNormalizedValue ("drive", 0.8), aaxSuccess);
    ASSERT_EQ (instance.setParameterNormalizedValue ("ub", 0.3), aaxSuccess);

    GlowstageAudioProcessor direct;
    ASSERT_TRUE (direct.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    direct.prepareToPlay (48000.0, 1024);
    direct.floatParameter (glowstage::driveIndex)->setValueNotifyingHost (0.8f);
    direct.floatParameter (glowstage::ubIndex)->setValueNotifyingHost (0.3f);

    uint32_t seed = 11;
    int prepared = 1024;
    for (const int length : lengths)
    {
        SCOPED_TRACE (length);
        HostBuffers block (2, 2, length);
        block.fillInputs (seed++);
        block.process (instance);

        if (length > prepared)
        {
            direct.prepareToPlay (48000.0, length);
            prepared = length;
        }

        juce::AudioBuffer<float> buffer (2, length);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, block.inputs[static_cast<size_t> (c)].data(), length);
        juce::MidiBuffer midi;
        direct.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            expectSameBits (block.outputs[static_cast<size_t> (c)],
                            std::vector<float> (buffer.getReadPointer (c), buffer.getReadPointer (c) + length), c == 0 ? "left" : "right");
    }
}

TEST (AaxGlowstage, LatencyZeroAtEveryPreparationAndUnpreparedForRefusedLayouts)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    auto& p = glowstageOf (instance);

    ASSERT_EQ (instance.initialise(), aaxSuccess);
    host.inputStem = monoStem;
    ASSERT_EQ (instance.updateProcessingContext(), aaxSuccess);
    ASSERT_EQ (instance.updateProcessingContext(), aaxSuccess);
    EXPECT_EQ (host.reportedLatencies, (std::vector<int> { 0, 0, 0 }));
    EXPECT_NE (p.stage1[0], nullptr);

    FakeHost wide (48000.0, AaxStemFormat::all()[2].getCode(), stereoStem); // LCR in
    AaxEffectInstance refused (wide);
    EXPECT_EQ (refused.initialise(), aaxUnsupportedLayout);
    EXPECT_FALSE (refused.isPrepared());
    EXPECT_EQ (glowstageOf (refused).stage1[0], nullptr);
    EXPECT_EQ (glowstageOf (refused).getTotalNumInputChannels(), 0);
}

// A host that hands any parameter NaN or an infinity is refused; the parameter keeps its value
// and the audio is that of a host that never sent it.
TEST (AaxGlowstage, NonFiniteValuesOfEveryParameterChangeNothing)
{
    const double badValues[] { std::nan (""), HUGE_VAL, -HUGE_VAL };
    const char* const ids[] { "bypassState", "drive", "gain", "ub", "ra1", "ra2", "cin", "cmid", "cout",
                              "ck1", "ck2", "rk1", "rk2", "rin", "rg1", "rg2", "rg3" };

    const auto render = [&] (const char* badId, double bad) {
        FakeHost host (48000.0, stereoStem, stereoStem);
        AaxEffectInstance instance (host);
        EXPECT_EQ (instance.initialise(), aaxSuccess);
        for (const char* id : ids)
            EXPECT_EQ (instance.setParameterNormalizedValue (id, 0.3), aaxSuccess) << id;

        HostBuffers block (2, 2, 256);
        block.fillInputs (3);
        block.process (instance);

        if (badId != nullptr)
        {
            EXPECT_EQ (instance.setParameterNormalizedValue (badId, bad), aaxInvalidArgument) << badId;
            double held = -1.0;
            EXPECT_EQ (instance.getParameterNormalizedValue (badId, held), aaxSuccess);
            EXPECT_EQ (held, 0.3) << badId;
        }

        block.fillInputs (4);
        block.process (instance);
        return block.outputs;
    };

    const auto expected = render (nullptr, 0.0);
    for (const char* id : ids)
        for (const double bad : badValues)
        {
            SCOPED_TRACE (juce::String (id) + " = " + juce::String (bad));
            const auto actual = render (id, bad);
            expectSameBits (actual[0], expected[0], "left");
            expectSameBits (actual[1], expected[1], "right");
        }
}

// A chunk with another quality prepares the processor again at its factor and tells the host
// the new latency; the audio is that of the processor prepared directly at that quality.
TEST (AaxGlowstage, AChunkWithAnotherQualityReportsItsLatency)
{
    for (const int factor : { 2, 4, 8, 1 })
    {
        SCOPED_TRACE (factor);
        // Settings of no factory preset: a preset's own chunk would leave the quality alone.
        GlowstageAudioProcessor source;
        *source.floatParameter (glowstage::ubIndex) = 280.0f;
        source.setQuality (factor);
        juce::MemoryBlock chunk;
        source.getStateInformation (chunk);

        FakeHost host (48000.0, stereoStem, stereoStem);
        AaxEffectInstance instance (host);
        ASSERT_EQ (instance.initialise(), aaxSuccess);
        glowstageOf (instance).setQuality (factor == 1 ? 8 : 1);
        ASSERT_EQ (instance.setChunk (AaxEffectInstance::chunkId, chunk.getData(), chunk.getSize()), aaxSuccess);
        EXPECT_EQ (host.reportedLatencies.back(), source.getLatencySamples());
        EXPECT_EQ (glowstageOf (instance).getActiveFactor(), factor);

        GlowstageAudioProcessor direct;
        ASSERT_TRUE (direct.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
        // The instance was prepared at 1x first; the second preparation starts from the first's
        // cathode voltages.
        direct.prepareToPlay (48000.0, 1024);
        *direct.floatParameter (glowstage::ubIndex) = 280.0f;
        direct.setQuality (factor);
        direct.prepareToPlay (48000.0, 1024);

        HostBuffers block (2, 2, 1024);
        block.fillInputs (5);
        block.process (instance);
        juce::AudioBuffer<float> buffer (2, 1024);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, block.inputs[static_cast<size_t> (c)].data(), 1024);
        juce::MidiBuffer midi;
        direct.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            expectSameBits (block.outputs[static_cast<size_t> (c)],
                            std::vector<float> (buffer.getReadPointer (c), buffer.getReadPointer (c) + 1024), c == 0 ? "left" : "right");
    }
}
