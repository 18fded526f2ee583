#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/ParameterTrack.h"
#include "engine/TriodeStage.h"
#include "processor/LatencyDelay.h"
#include "processor/ParameterTable.h"
#include "processor/QualityOversampler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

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
    /** The host's bypass: the dry signal, as late as the processed one would be. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;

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
    /** The real-time quality: the circuit runs at this many times the host's rate (1, 2, 4 or
        8) between the oversampling filters. Saved with the settings, not automatable. A change
        tells the host the new latency; the host's next preparation builds the circuit at the
        new rate, and a host that does not prepare again gets the switch at a block boundary,
        faded out and in over a few milliseconds. Anything but a factor is ignored. */
    void setQuality (int factor);
    int getQuality() const noexcept { return quality.load (std::memory_order_relaxed); }

    /** The quality used while the host renders offline (isNonRealtime()); 0 means the same as
        in real time. */
    void setRenderQuality (int factor);
    int getRenderQuality() const noexcept { return renderQuality.load (std::memory_order_relaxed); }

    /** The latency the host is told: that of the larger of the two qualities, so a bounce
        starting does not move the host's delay compensation. Every output is exactly this
        many samples late, whatever factor runs. */
    int getQualityLatency() const noexcept { return reportedLatency.load (std::memory_order_relaxed); }

    /** The host rate of the last preparation; 0 before the first. */
    double getPreparedRate() const noexcept { return hostRate; }

    /** The factor the circuit runs at now (audio thread's view). */
    int getActiveFactor() const noexcept { return activeFactor; }

    /** How long a switch without a new preparation fades out, and then in again. */
    static constexpr double switchFadeSeconds = 0.002;

    /** Host samples the circuit takes at a time between the filters at 2x and more. */
    static constexpr int qualityChunkLength = 2048;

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
    /** The float parameters in host order, after the switch: the constructor makes them from
        the parameter table, and the reads and the settings code walk them in its order. */
    std::array<juce::AudioParameterFloat*, glowstage::floatParameterCount> floatParameters {};

    /** The float parameter at this host index; not the switch's. */
    juce::AudioParameterFloat* floatParameter (glowstage::ParameterIndex index) const noexcept
    {
        return floatParameters[(size_t) index - 1];
    }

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
    void runCircuit (float* const* channels, int numChannels, int numSamples, bool followMeterHere) noexcept;
    void processChannelsInOrder (float* const* channels, int numChannels, int numSamples, bool followMeterHere) noexcept;
    void processRecordedChannels (float* const* channels, int numChannels, int numSamples, bool followMeterHere) noexcept;
    void processAtQuality (juce::AudioBuffer<float>&, int numChannels, int numSamples) noexcept;
    int wantedFactor() const noexcept;
    int wantedPad (int factor) const noexcept;
    void updateLatency();
    void retune (int factor) noexcept;

    static int factorIndex (int factor) noexcept { return factor == 2 ? 1 : factor == 4 ? 2
                                                                        : factor == 8   ? 3
                                                                                        : 0; }

    std::atomic<int> quality { 1 };
    std::atomic<int> renderQuality { 0 };
    std::atomic<int> reportedLatency { 0 };
    // The framework's latency is a plain value: the threads that may change the choices (the
    // message thread, a host's state thread) take turns telling it.
    std::mutex latencyLock;

    // Audio thread's state of the quality path.
    QualityOversampler oversampler;
    // The input of every block while there is a latency, so that a bypass starting at any block
    // continues the dry signal as late as the output was.
    LatencyDelay dryDelay;
    double hostRate = 0.0;
    int activeFactor = 1;
    int activePad = 0;
    std::array<int, QualityOversampler::factors.size()> factorLatencies {};
    int fadeLength = 1;
    int fadePosition = 0; // samples into the fade
    enum class Switch
    {
        steady,
        fadingOut,
        due,
        fadingIn
    };
    Switch switchState = Switch::steady;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowstageAudioProcessor)
};
