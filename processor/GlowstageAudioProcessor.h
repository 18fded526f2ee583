#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/ParameterTrack.h"
#include "engine/TriodeStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

/** The two-stage triode preamplifier as a JUCE audio processor. */
class GlowstageAudioProcessor final : public juce::AudioProcessor
{
public:
    GlowstageAudioProcessor();
    ~GlowstageAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    //==============================================================================
    /** The engine keeps state for two channels: a main bus may be disabled, mono or stereo. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static constexpr int maxChannels = 2;
    static constexpr int warmUpBlockLength = 8192;
    static constexpr int warmUpBlockCount = 5;
    static constexpr float meterDecay = 0.99998f;

    // Read-outs: written by the audio thread, read by the editor without a lock.
    std::atomic<float> cathodeVoltage1 { 5.0f };
    std::atomic<float> cathodeVoltage2 { 7.0f };
    std::atomic<float> meterLevel { 0.0f };
    float meterPeak = 0.0f;

    std::unique_ptr<glowstage::TriodeStage> stage1[maxChannels];
    std::unique_ptr<glowstage::TriodeStage> stage2[maxChannels];

    juce::AudioParameterBool* bypassState = nullptr;
    juce::AudioParameterFloat* drive = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterFloat* ub = nullptr;
    juce::AudioParameterFloat* ra1 = nullptr;
    juce::AudioParameterFloat* ra2 = nullptr;
    juce::AudioParameterFloat* cin = nullptr;
    juce::AudioParameterFloat* cmid = nullptr;
    juce::AudioParameterFloat* cout = nullptr;
    juce::AudioParameterFloat* ck1 = nullptr;
    juce::AudioParameterFloat* ck2 = nullptr;
    juce::AudioParameterFloat* rk1 = nullptr;
    juce::AudioParameterFloat* rk2 = nullptr;
    juce::AudioParameterFloat* rin = nullptr;
    juce::AudioParameterFloat* rg1 = nullptr;
    juce::AudioParameterFloat* rg2 = nullptr;
    juce::AudioParameterFloat* rg3 = nullptr;

    /** The float parameters' members in host order, after the switch: the constructor fills
        them and the settings code walks them through this one list. */
    // clang-format off
    static const std::array<juce::AudioParameterFloat* GlowstageAudioProcessor::*, 16> floatParameterMembers;
    // clang-format on

    std::unique_ptr<glowstage::ParameterSmoother> ubSmoother;
    std::unique_ptr<glowstage::ParameterSmoother> ra1Smoother;
    std::unique_ptr<glowstage::ParameterSmoother> ra2Smoother;

    // A stereo block's channel 0 readings are first recorded, in this fixed scratch made by
    // prepareToPlay; then both circuits run side by side, channel 1 reading as it goes, with
    // exactly the numbers of one channel after the other.
    std::unique_ptr<glowstage::ParameterTrack> channelTrack;

    /** True runs blocks through the block kernels (MonoBlockKernel, ChannelPairKernel) wherever
        one step per sample is stable; false reads the parameters sample by sample while it
        processes, one channel after the other: the plain order. */
    bool useBlockKernels = true;

    /** Tests only: where set, the block kernels read their steps from this source instead of the
        host parameters, so that a setting can change at a chosen step of a block, as a host's
        thread may change it while a block runs. */
    glowstage::ParameterSource* kernelSourceForTests = nullptr;

private:
    void processChannelsInOrder (juce::AudioBuffer<float>&, int numChannels, int numSamples) noexcept;
    void processRecordedChannels (juce::AudioBuffer<float>&, int numChannels, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowstageAudioProcessor)
};
