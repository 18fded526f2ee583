#include "Vst3TestHost.h"

using namespace testing_support;
using testing_support::makeProcessor;

namespace
{
juce::MemoryBlock hostStateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

juce::MemoryBlock directChunk (const std::vector<float>& values)
{
    GlowstageAudioProcessor direct;
    applySettings (direct, values);
    return hostStateOf (direct);
}

/** What a host that keeps only the plug-in's own bytes hands back: the chunk as the component's state. */
juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& chunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
}
} // namespace

TEST (Vst3State, ThePluginsStateIsTheSettingsChunk)
{
    // What a VST3 host stores for the plug-in is the settings chunk, byte for byte, followed only
    // by the framework's trailer with the host bypass.
    for (const float offset : { 0.0f, 0.2f, 0.61f })
    {
        SCOPED_TRACE (offset);
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        const auto values = settings (offset);
        applySettings (*instance, values);
        const auto component = componentState (hostStateOf (*instance));
        const auto chunk = directChunk (values);
        ASSERT_GT (chunk.getSize(), 0u);
        EXPECT_EQ (settingsChunkOf (component).getSize(), chunk.getSize());
        EXPECT_TRUE (settingsChunkOf (component) == chunk);
    }
}

TEST (Vst3State, IntoAFreshInstanceAndBackIdentical)
{
    // The VST3 layer adds nothing to a reload and loses nothing: the restored instance holds
    // what the processor itself holds after loading the same chunk. Where the processor's own
    // reload keeps every value (`exact`), that is the saved state itself.
    // clang-format off
    struct StateCase { const char* name; std::vector<float> values; bool exact; };
    // clang-format on
    auto switchedOff = settings (0.37f);
    switchedOff[0] = 0.0f;
    const StateCase cases[] = {
        { "defaults", {}, true },
        { "moved values", settings (0.37f), true },
        { "range ends", { 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }, true },
        { "switched off", switchedOff, true },
        // "rin" at 0.2875 is 64625.0078125 ohms; the processor reloads it as 64625.01953125.
        { "values the processor's reload rounds", settings (0.1f), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto first = load();
        ASSERT_NE (first, nullptr);
        applySettings (*first, c.values);
        const auto saved = hostStateOf (*first);
        const auto savedChunk = settingsChunkOf (componentState (saved));
        ASSERT_GT (savedChunk.getSize(), 0u);

        auto reference = makeProcessor (2, 2);
        reference->setStateInformation (savedChunk.getData(), static_cast<int> (savedChunk.getSize()));

        auto second = load();
        ASSERT_NE (second, nullptr);
        second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        const auto restored = hostStateOf (*second);
        EXPECT_TRUE (settingsChunkOf (componentState (restored)) == hostStateOf (*reference));
        if (c.exact)
        {
            EXPECT_TRUE (settingsChunkOf (componentState (restored)) == savedChunk);
            EXPECT_TRUE (restored == saved);
        }

        // The host's view of the restored values, as it displays and automates them, is the
        // processor's own.
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ (second->getParameters()[i]->getValue(), reference->getParameters()[i]->getValue()) << i;

        // And the restored instance sounds like the processor restored directly.
        const auto input = noise (2, 4096, 41);
        second->prepareToPlay (48000.0, 512);
        reference->prepareToPlay (48000.0, 512);
        EXPECT_EQ (firstDifference (render (*second, input, { 512 }), render (*reference, input, { 512 }), 2), "");
        second->releaseResources();
    }
}

TEST (Vst3State, AChunkFromTheProcessorRestoresThroughTheHost)
{
    // A host hands back only the plug-in's own bytes (no values of its own): the values must come
    // out of the chunk, and the restored instance must render like the processor it came from.
    const auto values = settings (0.37f);
    const auto chunk = directChunk (values);
    const auto hostState = hostStateHolding (chunk);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    GlowstageAudioProcessor reference;
    applySettings (reference, values);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (instance->getParameters()[i]->getValue(), reference.getParameters()[i]->getValue()) << i;
    EXPECT_TRUE (settingsChunkOf (componentState (hostStateOf (*instance))) == chunk);

    auto direct = makeProcessor (2, 2);
    direct->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    instance->prepareToPlay (96000.0, 256);
    direct->prepareToPlay (96000.0, 256);
    const auto input = noise (2, 4096, 43);
    EXPECT_EQ (firstDifference (render (*instance, input, { 256 }), render (*direct, input, { 256 }), 2), "");
    instance->releaseResources();
}

TEST (Vst3State, DamagedStateLeavesTheSettingsAlone)
{
    // Bytes that are no settings chunk change nothing and crash nothing.
    const auto values = settings (0.15f);
    const auto good = directChunk (values);
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock garbage (300);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char> (i * 37 + 11);
    for (const auto* bytes : { &truncated, &garbage })
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        applySettings (*instance, values);
        const auto before = hostStateOf (*instance);
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (bytes->toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        EXPECT_TRUE (settingsChunkOf (componentState (hostStateOf (*instance))) == good) << bytes->getSize() << " bytes";
        EXPECT_TRUE (hostStateOf (*instance) == before);
    }
}

TEST (Vst3State, EachQualityRestoresWithItsLatency)
{
    // The quality rides in the chunk: a host that restores it gets the factor, the latency it
    // compensates, and the sound of the processor restored directly.
    for (const int factor : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        GlowstageAudioProcessor source;
        applySettings (source, settings (0.37f));
        source.setQuality (factor);
        const auto chunk = hostStateOf (source);
        const auto hostState = hostStateHolding (chunk);

        auto instance = load();
        ASSERT_NE (instance, nullptr);
        instance->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        EXPECT_TRUE (settingsChunkOf (componentState (hostStateOf (*instance))) == chunk);

        auto direct = makeProcessor (2, 2);
        direct->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        instance->prepareToPlay (48000.0, 256);
        direct->prepareToPlay (48000.0, 256);
        EXPECT_EQ (instance->getLatencySamples(), direct->getLatencySamples());
        EXPECT_EQ (direct->getLatencySamples() > 0, factor > 1);
        const auto input = noise (2, 4096, 47);
        EXPECT_EQ (firstDifference (render (*instance, input, { 256 }), render (*direct, input, { 256 }), 2), "");
        instance->releaseResources();
    }
}
