#pragma once

#include "plugin/aax-stand-in/AaxHostController.h"
#include "plugin/aax-stand-in/AaxHostParameterList.h"
#include "plugin/aax-stand-in/AaxProcessorFactory.h"
#include "plugin/aax-stand-in/AaxResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

/** One plug-in instance as an AAX host drives it: set-up of the processing context, the audio
    callback with the host's master bypass, the host's parameter list and its copies of the
    values, the settings chunk, and the offline notifications. */
class AaxEffectInstance final
{
public:
    static constexpr uint32_t chunkId = 0x6A756365; // 'juce'
    static constexpr int initialBlockSize = 1024;

    explicit AaxEffectInstance (AaxHostController& host,
                                const AaxProcessorFactory::Function& makeProcessor = AaxProcessorFactory::create);
    ~AaxEffectInstance();

    //==============================================================================
    /** Initialisation: the first set-up of the processing context. */
    AaxResult initialise();

    /** The host has (re)set the sample rate or stem formats. Prepares the processor when it is not
        prepared yet or its layouts changed, and reports the latency every time. */
    AaxResult updateProcessingContext();

    /** Uninitialisation: releases the processor's resources if it was prepared. */
    void uninitialise();

    //==============================================================================
    /** The audio callback: one block of `numSamples` for each channel of the current stem formats.
        Runs on the host's real-time thread under the processor's callback lock. */
    void processAudio (const float* const* inputs, float* const* outputs, int numSamples);

    //==============================================================================
    const AaxHostParameterList& getParameterList() const noexcept { return parameters; }
    juce::String getMasterBypassParameterId() const { return masterBypass->paramID; }

    AaxResult setParameterNormalizedValue (const juce::String& identifier, double value);
    AaxResult getParameterNormalizedValue (const juce::String& identifier, double& value) const;
    AaxResult getParameterValueString (const juce::String& identifier, double value, int maxLength, juce::String& text) const;
    AaxResult getParameterValueFromString (const juce::String& identifier, const juce::String& text, double& value) const;

    //==============================================================================
    int getNumChunks() const noexcept { return 1; }
    AaxResult getChunkIdFromIndex (int index, uint32_t& id) const;

    /** Writes the settings into this thread's chunk block and reports its size. */
    AaxResult getChunkSize (uint32_t id, uint32_t& size);

    /** Copies this thread's chunk block, written by the size query, into `chunk`. */
    AaxResult getChunk (uint32_t id, juce::MemoryBlock& chunk);

    /** Restores the settings, then brings the host's copies of the processor's values up to date. */
    AaxResult setChunk (uint32_t id, const void* data, size_t size);

    AaxResult compareActiveChunk (uint32_t id, const void* data, size_t size, bool& isEqual) const;

    //==============================================================================
    void setOfflineMode (bool isOffline);
    void notifyAudioSuiteProcessingState (const void* data, size_t size);
    void notifyAudioSuitePreviewState (const void* data, size_t size);
    void notifyTrackNameChanged (const juce::String& name);

    //==============================================================================
    /** The host opens the effect's view: the processor's editor, whose size the view takes.
        The caller owns it; null when the processor has no editor or a view is already open. */
    std::unique_ptr<juce::AudioProcessorEditor> createView (int& width, int& height);

    //==============================================================================
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    bool isPrepared() const noexcept { return prepared; }

private:
    struct ChunkBlock
    {
        juce::MemoryBlock data;
        bool isValid = false;
    };

    void prepare (int blockSize);
    void processPiece (const float* const* inputs, float* const* outputs, int offset, int numSamples);

    AaxHostController& host;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioParameterBool> masterBypass;
    AaxHostParameterList parameters;
    std::vector<double> hostValues;
    juce::ThreadLocalValue<ChunkBlock> chunkBlocks;

    double sampleRate = 0.0;
    juce::AudioProcessor::BusesLayout layout;
    int hostNumInputs = 0, hostNumOutputs = 0; // what the host's buffers hold, layout refused or not
    bool prepared = false;
    int preparedBlockSize = 0;
    int currentBlockSize = initialBlockSize;
    int lastBlockLength = 0;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (AaxEffectInstance)
};
