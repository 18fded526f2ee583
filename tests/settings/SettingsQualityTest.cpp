#include "tests/settings/SettingsTestSupport.h"

#include "processor/FactoryPresets.h"
#include "processor/SettingsChunk.h"

#include <string>

// The quality choices ride in the chunk after the seventeen values: absent at their defaults,
// so a 1x chunk is the chunk of before, and every chunk without them plays at 1x.

using namespace testing_support;

namespace
{
juce::MemoryBlock chunkOf (GlowstageAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

std::string textOf (const juce::MemoryBlock& chunk)
{
    return std::string (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9);
}

// A chunk with the element's text edited; the length word follows the text.
juce::MemoryBlock withText (const std::string& text)
{
    juce::MemoryBlock chunk (text.size() + 9, true);
    auto* bytes = static_cast<unsigned char*> (chunk.getData());
    const uint32_t magic = 0x21324356, length = (uint32_t) text.size() + 1;
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = (unsigned char) (magic >> (8 * i));
        bytes[4 + i] = (unsigned char) (length >> (8 * i));
    }
    std::memcpy (bytes + 8, text.data(), text.size());
    return chunk;
}
} // namespace

TEST (SettingsQuality, OneTimesWritesTheChunkOfBefore)
{
    GlowstageAudioProcessor p;
    const auto text = textOf (chunkOf (p));
    EXPECT_EQ (text.find ("Quality"), std::string::npos) << text;
    EXPECT_EQ (text.substr (text.size() - 2), "/>");
}

TEST (SettingsQuality, EachChoiceRoundTrips)
{
    struct Case
    {
        int realtime, render;
        const char* written; // the attributes after Rg3
    };
    const Case cases[] = {
        { 1, 0, "" },
        { 2, 0, " Quality=\"2\"" },
        { 4, 0, " Quality=\"4\"" },
        { 8, 0, " Quality=\"8\"" },
        { 1, 8, " RenderQuality=\"8\"" },
        { 2, 4, " Quality=\"2\" RenderQuality=\"4\"" },
        { 8, 1, " Quality=\"8\" RenderQuality=\"1\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        GlowstageAudioProcessor source;
        source.setQuality (c.realtime);
        source.setRenderQuality (c.render);
        floatParameter (source, 3) = 300.0f;
        const auto chunk = chunkOf (source);
        const auto text = textOf (chunk);
        EXPECT_NE (text.find (std::string ("\"") + c.written + "/>"), std::string::npos) << text;

        // Into an instance at another choice: everything comes back, the chunk again byte for byte.
        GlowstageAudioProcessor target;
        target.setQuality (c.realtime == 4 ? 8 : 4);
        target.setRenderQuality (2);
        target.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (target.getQuality(), c.realtime);
        EXPECT_EQ (target.getRenderQuality(), c.render);
        EXPECT_EQ (valuesOf (target), valuesOf (source));
        EXPECT_TRUE (chunkOf (target) == chunk);

        // The seventeen values read the same as from the chunk without the choices: a reader
        // that knows nothing of them loads the chunk unchanged.
        GlowstageAudioProcessor plain;
        floatParameter (plain, 3) = 300.0f;
        const auto plainChunk = chunkOf (plain);
        EXPECT_EQ (SettingsChunk::parse (chunk.getData(), (int) chunk.getSize()),
                   SettingsChunk::parse (plainChunk.getData(), (int) plainChunk.getSize()));
    }
}

TEST (SettingsQuality, ChunkWithoutTheChoiceOrWithADamagedOnePlaysAtOneTimes)
{
    GlowstageAudioProcessor fresh;
    const auto plain = textOf (chunkOf (fresh));
    const auto element = plain.substr (0, plain.size() - 2);

    struct Case
    {
        const char* attributes;
        int realtime, render;
    };
    const Case cases[] = {
        { "", 1, 0 },
        { " Quality=\"3\"", 1, 0 },
        { " Quality=\"abc\"", 1, 0 },
        { " Quality=\"8.5\"", 1, 0 },
        { " Quality=\"-4\"", 1, 0 },
        { " Quality=\"4294967298\"", 1, 0 },
        { " Quality=\"4.0\"", 4, 0 },
        { " Quality=\" 8\" RenderQuality=\"16\"", 8, 0 },
        { " quality=\"4\"", 1, 0 }, // names are matched with their case
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        GlowstageAudioProcessor p;
        p.setQuality (2);
        p.setRenderQuality (8);
        const auto chunk = withText (element + c.attributes + "/>");
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (p.getQuality(), c.realtime);
        EXPECT_EQ (p.getRenderQuality(), c.render);
    }

    // What is not a chunk of ours leaves the choice alone.
    GlowstageAudioProcessor p;
    p.setQuality (4);
    const auto damaged = withText ("<OTHER Quality=\"2\"/>");
    p.setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_EQ (p.getQuality(), 4);
}

TEST (SettingsQuality, LoadingTellsTheHostTheLatency)
{
    GlowstageAudioProcessor source;
    source.setQuality (8);
    EXPECT_GT (source.getLatencySamples(), 0);
    const auto chunk = chunkOf (source);

    GlowstageAudioProcessor target;
    EXPECT_EQ (target.getLatencySamples(), 0);
    target.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (target.getLatencySamples(), source.getLatencySamples());
}

TEST (SettingsQuality, AFactoryPresetsOwnChunkLeavesTheChoiceAlone)
{
    // A host loads a factory preset from its file, which holds the preset's chunk: the values
    // change, the quality stays. The same values in any other chunk are a saved setting like
    // any other, which plays at 1x without the attribute.
    for (const auto& preset : glowstage::FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto chunk = glowstage::FactoryPresets::stateChunk (preset);
        GlowstageAudioProcessor p;
        p.setQuality (4);
        p.setRenderQuality (8);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (p.getQuality(), 4);
        EXPECT_EQ (p.getRenderQuality(), 8);
        GlowstageAudioProcessor reference;
        glowstage::FactoryPresets::applyTo (preset, reference);
        EXPECT_EQ (valuesOf (p), valuesOf (reference));

        // One more space before the end of the element: the same values, not the preset's file.
        auto text = textOf (chunk);
        text.insert (text.size() - 2, " ");
        const auto edited = withText (text);
        p.setStateInformation (edited.getData(), (int) edited.getSize());
        EXPECT_EQ (p.getQuality(), 1);
        EXPECT_EQ (valuesOf (p), valuesOf (reference));
    }
}
