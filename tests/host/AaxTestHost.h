#pragma once

#include "plugin/aax-stand-in/AaxEffectInstance.h"
#include "plugin/aax-stand-in/AaxFourCharCode.h"
#include "plugin/aax-stand-in/AaxStemFormat.h"
#include "processor/GlowstageAudioProcessor.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <vector>

namespace testing_support
{
constexpr uint32_t monoStem = 0x00000001;
constexpr uint32_t stereoStem = 0x00010002;

/** The host side of one instance: its processing context and what the instance reports. */
class FakeHost final : public AaxHostController
{
public:
    FakeHost (double rate, uint32_t input, uint32_t output)
        : sampleRate (rate), inputStem (input), outputStem (output) {}

    // clang-format off
    double getSampleRate() const override       { return sampleRate; }
    uint32_t getInputStemFormat() const override  { return inputStem; }
    uint32_t getOutputStemFormat() const override { return outputStem; }
    void setSignalLatency (int samples) override  { reportedLatencies.push_back (samples); }
    // clang-format on

    double sampleRate;
    uint32_t inputStem;
    uint32_t outputStem;
    std::vector<int> reportedLatencies;
};

/** A processor that answers every host question with nothing, for fakes to build on. */
class StubProcessor : public juce::AudioProcessor
{
public:
    using AudioProcessor::AudioProcessor;

    const juce::String getName() const override { return "stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

inline GlowstageAudioProcessor& glowstageOf (AaxEffectInstance& instance)
{
    auto* processor = dynamic_cast<GlowstageAudioProcessor*> (&instance.getProcessor());
    EXPECT_NE (processor, nullptr);
    return *processor;
}

inline int channelsOf (uint32_t stem) { return static_cast<int> (stem & 0xffffu); }

/** Non-contiguous per-channel blocks, as a host hands them over. */
struct HostBuffers
{
    HostBuffers (int numInputs, int numOutputs, int numSamples)
        : inputs (static_cast<size_t> (numInputs), std::vector<float> (static_cast<size_t> (numSamples))),
          outputs (static_cast<size_t> (numOutputs), std::vector<float> (static_cast<size_t> (numSamples), 123.0f))
    {
        for (auto& c : inputs)
            inputPointers.push_back (c.data());
        for (auto& c : outputs)
            outputPointers.push_back (c.data());
    }

    void fillInputs (uint32_t seed)
    {
        testing_support::Noise noise (seed);
        for (auto& channel : inputs)
            for (auto& sample : channel)
                sample = 0.5f * noise.next();
    }

    void process (AaxEffectInstance& instance)
    {
        instance.processAudio (inputPointers.data(), outputPointers.data(), static_cast<int> (inputs.empty() ? outputs[0].size() : inputs[0].size()));
    }

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};
} // namespace testing_support
