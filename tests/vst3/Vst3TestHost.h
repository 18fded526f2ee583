#pragma once

#include "tests/support/ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace testing_support
{
/** What the host is given: the built bundle, whose binary sits in Glowstage.vst3/Contents/<architecture>/;
    the framework's Windows host takes only the module file inside it. */
inline juce::File bundle()
{
#if defined(_WIN32)
    return juce::File (GLOWSTAGE_VST3_BINARY);
#else
    return juce::File (GLOWSTAGE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
#endif
}

inline juce::VST3PluginFormat& format()
{
    static juce::VST3PluginFormat vst3;
    return vst3;
}

inline std::unique_ptr<juce::PluginDescription> describe()
{
    juce::OwnedArray<juce::PluginDescription> types;
    format().findAllTypesForFile (types, bundle().getFullPathName());
    EXPECT_EQ (types.size(), 1) << bundle().getFullPathName();
    if (types.isEmpty())
        return {};
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

inline juce::AudioChannelSet channelSet (int channels)
{
    return channels == 0   ? juce::AudioChannelSet::disabled()
           : channels == 1 ? juce::AudioChannelSet::mono()
                           : juce::AudioChannelSet::stereo();
}

/** A fresh instance through the VST3 host, with the given main-bus layout, not yet prepared. */
inline std::unique_ptr<juce::AudioPluginInstance> load (int inputs = 2, int outputs = 2)
{
    const auto description = describe();
    if (description == nullptr)
        return {};
    juce::String error;
    auto instance = format().createInstanceFromDescription (*description, 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    if (instance != nullptr)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet (inputs));
        layout.outputBuses.add (channelSet (outputs));
        EXPECT_TRUE (instance->setBusesLayout (layout)) << inputs << " in, " << outputs << " out";
    }
    return instance;
}

/** Normalised values away from every default, one per processor parameter in list order. */
inline std::vector<float> settings (float offset)
{
    std::vector<float> values;
    for (int i = 0; i < 17; ++i)
        values.push_back (i == 0 ? 1.0f : 0.125f + std::fmod (offset + 0.0625f * static_cast<float> (i), 0.75f));
    return values;
}

/** Sets the processor parameters (the first seventeen of the list) to normalised values. */
inline void applySettings (juce::AudioProcessor& p, const std::vector<float>& values)
{
    const auto& parameters = p.getParameters();
    for (size_t i = 0; i < values.size(); ++i)
        parameters[static_cast<int> (i)]->setValueNotifyingHost (values[i]);
}

inline juce::AudioBuffer<float> noise (int channels, int samples, uint32_t seed, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    testing_support::fillNoise (buffer, seed, level);
    return buffer;
}

/** Runs `input` through `p` in consecutive blocks whose lengths cycle through `blockSizes`;
        the result has max(inputs, outputs) channels, as the block buffers have. */
inline juce::AudioBuffer<float> render (juce::AudioProcessor& p, const juce::AudioBuffer<float>& input,
                                        const std::vector<int>& blockSizes, bool hostBypass = false)
{
    const int channels = juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (channels, total);
    output.clear();
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int done = 0; done < total;)
    {
        const int length = juce::jmin (blockSizes[next++ % blockSizes.size()], total - done);
        juce::AudioBuffer<float> block (channels, length);
        for (int c = 0; c < channels; ++c)
        {
            if (c < input.getNumChannels() && c < p.getTotalNumInputChannels())
                block.copyFrom (c, 0, input, c, done, length);
            else
                block.clear (c, 0, length);
        }
        if (hostBypass)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, done, block, c, 0, length);
        done += length;
    }
    return output;
}

/** Empty when both are the same bit for bit on the output channels, else where they first differ. */
inline std::string firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int outputs)
{
    if (a.getNumSamples() != b.getNumSamples())
        return "lengths " + std::to_string (a.getNumSamples()) + " and " + std::to_string (b.getNumSamples());
    for (int c = 0; c < outputs; ++c)
        for (int n = 0; n < a.getNumSamples(); ++n)
            if (testing_support::bitsOf (a.getSample (c, n)) != testing_support::bitsOf (b.getSample (c, n)))
                return "channel " + std::to_string (c) + " sample " + std::to_string (n) + ": "
                       + std::to_string (a.getSample (c, n)) + " against " + std::to_string (b.getSample (c, n));
    return {};
}

/** The framework's trailer behind the settings chunk in a VST3 component's state: eight zero
        bytes, its own data (the host bypass), their length, and this identifier at the very end. */
constexpr const char* privateDataIdentifier = "JUCEPrivateData";

/** The settings chunk at the front of a component state, if the framework's trailer follows it. */
inline juce::MemoryBlock settingsChunkOf (const juce::MemoryBlock& component)
{
    const auto identifierLength = std::strlen (privateDataIdentifier);
    const auto size = component.getSize();
    // clang-format off
    if (size < identifierLength + 16
        || std::memcmp (static_cast<const char*> (component.getData()) + size - identifierLength, privateDataIdentifier,
                        identifierLength) != 0)
        return {};
    // clang-format on
    int64_t privateSize = 0;
    std::memcpy (&privateSize, static_cast<const char*> (component.getData()) + size - identifierLength - 8, 8);
    const auto trailer = static_cast<int64_t> (identifierLength) + 16 + privateSize;
    if (privateSize < 0 || trailer > static_cast<int64_t> (size))
        return {};
    return juce::MemoryBlock (component.getData(), size - static_cast<size_t> (trailer));
}

/** The plug-in's own state inside the host's state: the bytes of the component's stream. */
inline juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock bytes;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());
    return bytes;
}
} // namespace testing_support
