#include "plugin/aax-stand-in/AaxEffectInstance.h"

#include "plugin/HostEntryGuard.h"
#include "plugin/aax-stand-in/AaxStemFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

AaxEffectInstance::AaxEffectInstance (AaxHostController& hostIn, const AaxProcessorFactory::Function& makeProcessor)
    : host (hostIn),
      processor (makeProcessor()),
      // The processor names no bypass parameter of its own, so the client brings the host's.
      masterBypass (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "MasterBypassID", 1 }, "Master Bypass", false)),
      parameters (*processor, *masterBypass)
{
    for (int i = 0; i < parameters.size(); ++i)
        hostValues.push_back (parameters[i].parameter->getValue());
}

AaxEffectInstance::~AaxEffectInstance()
{
    uninitialise();
}

//==============================================================================
AaxResult AaxEffectInstance::initialise()
{
    return updateProcessingContext();
}

AaxResult AaxEffectInstance::updateProcessingContext()
{
    const auto* input = AaxStemFormat::fromCode (host.getInputStemFormat());
    const auto* output = AaxStemFormat::fromCode (host.getOutputStemFormat());
    const double newRate = host.getSampleRate();

    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        hostNumInputs = static_cast<int> (host.getInputStemFormat() & 0xffffu);
        hostNumOutputs = static_cast<int> (host.getOutputStemFormat() & 0xffffu);
    }

    juce::AudioProcessor::BusesLayout newLayout;

    if (input != nullptr && output != nullptr)
    {
        newLayout.inputBuses.add (input->getLayout());
        newLayout.outputBuses.add (output->getLayout());
    }

    if (input == nullptr || output == nullptr || ! HostEntryGuard::isUsableSampleRate (newRate)
        || ! processor->checkBusesLayoutSupported (newLayout))
    {
        // A refused pair never reaches the processor; one that was running stops.
        if (prepared)
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->releaseResources();
            prepared = false;
        }

        return aaxUnsupportedLayout;
    }

    if (! prepared || newLayout != layout || newRate != sampleRate)
    {
        const juce::ScopedLock lock (processor->getCallbackLock());

        if (prepared)
            processor->releaseResources();

        prepared = false;

        if (! processor->setBusesLayout (newLayout))
            return aaxUnsupportedLayout;

        layout = newLayout;
        sampleRate = newRate;
        if (! HostEntryGuard::call (false, [&] {
                prepare (currentBlockSize);
                return true;
            }))
        {
            prepared = false;
            return aaxOutOfMemory;
        }
    }

    host.setSignalLatency (processor->getLatencySamples());
    return aaxSuccess;
}

void AaxEffectInstance::uninitialise()
{
    if (! prepared)
        return;

    const juce::ScopedLock lock (processor->getCallbackLock());
    processor->releaseResources();
    prepared = false;
}

void AaxEffectInstance::prepare (int blockSize)
{
    const int numChannels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());

    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    buffer.setSize (numChannels, blockSize);
    midi.ensureSize (256);
    preparedBlockSize = blockSize;
    prepared = true;
}

//==============================================================================
void AaxEffectInstance::processAudio (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (numSamples <= 0)
        return;

    const juce::ScopedLock lock (processor->getCallbackLock());

    // The buffers hold at most the longest block any host needs; a longer one comes in pieces.
    for (int done = 0; done < numSamples; done += HostEntryGuard::largestBlock)
        processPiece (inputs, outputs, done, juce::jmin (HostEntryGuard::largestBlock, numSamples - done));
}

void AaxEffectInstance::processPiece (const float* const* inputs, float* const* outputs, int offset, int numSamples)
{
    const int numInputs = hostNumInputs;
    const int numOutputs = hostNumOutputs;

    // Only a longer block needs a new preparation; shorter ones fit the buffers already made. One
    // the system has no memory for leaves the instance unprepared, and silent.
    if (prepared && ! processor->isSuspended() && numSamples > preparedBlockSize)
        prepared = HostEntryGuard::call (false, [&] {
            prepare (numSamples);
            return true;
        });

    if (! prepared || processor->isSuspended())
    {
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::clear (outputs[c] + offset, numSamples);

        return;
    }

    if (numSamples != lastBlockLength)
    {
        lastBlockLength = numSamples;
        currentBlockSize = numSamples;
    }

    buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (c < numInputs)
            buffer.copyFrom (c, 0, inputs[c] + offset, numSamples);
        else
            buffer.clear (c, 0, numSamples);
    }

    midi.clear();

    if (masterBypass->get())
        processor->processBlockBypassed (buffer, midi);
    else
        processor->processBlock (buffer, midi);

    for (int c = 0; c < numOutputs; ++c)
        juce::FloatVectorOperations::copy (outputs[c] + offset, buffer.getReadPointer (c), numSamples);
}

//==============================================================================
AaxResult AaxEffectInstance::setParameterNormalizedValue (const juce::String& identifier, double value)
{
    const int index = parameters.indexOf (identifier);

    if (index < 0)
        return aaxUnknownParameter;

    if (! std::isfinite (value))
        return aaxInvalidArgument;

    value = juce::jlimit (0.0, 1.0, value);
    hostValues[static_cast<size_t> (index)] = value;

    auto* parameter = parameters[index].parameter;
    parameter->setValue (static_cast<float> (value));
    parameter->sendValueChangedMessageToListeners (static_cast<float> (value));
    return aaxSuccess;
}

AaxResult AaxEffectInstance::getParameterNormalizedValue (const juce::String& identifier, double& value) const
{
    const int index = parameters.indexOf (identifier);

    if (index < 0)
        return aaxUnknownParameter;

    value = hostValues[static_cast<size_t> (index)];
    return aaxSuccess;
}

AaxResult AaxEffectInstance::getParameterValueString (const juce::String& identifier, double value, int maxLength,
                                                      juce::String& text) const
{
    const int index = parameters.indexOf (identifier);

    if (index < 0)
        return aaxUnknownParameter;

    text = parameters[index].parameter->getText (static_cast<float> (juce::jlimit (0.0, 1.0, value)), maxLength);
    return aaxSuccess;
}

AaxResult AaxEffectInstance::getParameterValueFromString (const juce::String& identifier, const juce::String& text,
                                                          double& value) const
{
    const int index = parameters.indexOf (identifier);

    if (index < 0)
        return aaxUnknownParameter;

    value = parameters[index].parameter->getValueForText (text);
    return aaxSuccess;
}

//==============================================================================
AaxResult AaxEffectInstance::getChunkIdFromIndex (int index, uint32_t& id) const
{
    if (index != 0)
        return aaxUnknownChunk;

    id = chunkId;
    return aaxSuccess;
}

AaxResult AaxEffectInstance::getChunkSize (uint32_t id, uint32_t& size)
{
    if (id != chunkId)
        return aaxUnknownChunk;

    return HostEntryGuard::call (aaxOutOfMemory, [&] {
        auto& block = chunkBlocks.get();
        block.isValid = false;
        block.data.reset();
        processor->getStateInformation (block.data);
        block.isValid = true;
        size = static_cast<uint32_t> (block.data.getSize());
        return aaxSuccess;
    });
}

AaxResult AaxEffectInstance::getChunk (uint32_t id, juce::MemoryBlock& chunk)
{
    if (id != chunkId)
        return aaxUnknownChunk;

    auto& block = chunkBlocks.get();

    if (! block.isValid)
        return aaxChunkNotPreparedOnThisThread;

    return HostEntryGuard::call (aaxOutOfMemory, [&] {
        chunk = block.data;
        block.isValid = false;
        return aaxSuccess;
    });
}

AaxResult AaxEffectInstance::setChunk (uint32_t id, const void* data, size_t size)
{
    if (id != chunkId)
        return aaxUnknownChunk;

    if ((data == nullptr && size > 0) || size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return aaxInvalidArgument;

    const auto result = HostEntryGuard::call (aaxOutOfMemory, [&] {
        const int latency = processor->getLatencySamples();
        processor->setStateInformation (data, static_cast<int> (size));

        // A chunk with another quality is a new preparation at its factor, and a new latency.
        if (processor->getLatencySamples() != latency)
        {
            if (prepared)
            {
                const juce::ScopedLock lock (processor->getCallbackLock());
                prepare (currentBlockSize);
            }
            host.setSignalLatency (processor->getLatencySamples());
        }
        return aaxSuccess;
    });

    // The host's display and automation must agree with what was just loaded.
    for (int i = 0; i < parameters.numProcessorParameters(); ++i)
        hostValues[static_cast<size_t> (i)] = parameters[i].parameter->getValue();

    return result;
}

AaxResult AaxEffectInstance::compareActiveChunk (uint32_t id, const void*, size_t, bool& isEqual) const
{
    if (id != chunkId)
        return aaxUnknownChunk;

    isEqual = true;
    return aaxSuccess;
}

//==============================================================================
void AaxEffectInstance::setOfflineMode (bool isOffline)
{
    processor->setNonRealtime (isOffline);
}

void AaxEffectInstance::notifyAudioSuiteProcessingState (const void* data, size_t size)
{
    if (data == nullptr || size != sizeof (int32_t))
        return;

    int32_t state = 0;
    std::memcpy (&state, data, sizeof (state));
    processor->setNonRealtime (state == 3 || state == 5);
}

void AaxEffectInstance::notifyAudioSuitePreviewState (const void* data, size_t size)
{
    const int index = parameters.indexOf ("PreviewID");

    if (index < 0 || data == nullptr || size != sizeof (int32_t))
        return;

    int32_t state = 0;
    std::memcpy (&state, data, sizeof (state));
    setParameterNormalizedValue ("PreviewID", state != 0 ? 1.0 : 0.0);
}

std::unique_ptr<juce::AudioProcessorEditor> AaxEffectInstance::createView (int& width, int& height)
{
    width = height = 0;
    // One view per instance: the processor keeps a pointer to its open editor.
    if (! processor->hasEditor() || processor->getActiveEditor() != nullptr)
        return nullptr;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    if (editor != nullptr)
    {
        width = editor->getWidth();
        height = editor->getHeight();
    }
    return editor;
}

void AaxEffectInstance::notifyTrackNameChanged (const juce::String& name)
{
    juce::AudioProcessor::TrackProperties properties;
    properties.name = name;
    processor->updateTrackProperties (properties);
}
