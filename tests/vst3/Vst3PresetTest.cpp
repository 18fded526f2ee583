#include "tests/vst3/Vst3TestHost.h"

#include "processor/FactoryPresets.h"
#include "tests/support/PresetCases.h"

using namespace testing_support;
using glowstage::FactoryPreset;
using glowstage::FactoryPresets;

// The factory presets as .vstpreset files, in the folder layout a VST3 host scans (vendor, then
// product), loaded the way a host loads one: the SDK's preset reader checks the class ID, hands
// the component state to the component and to the edit controller.

namespace
{
juce::File presetFolder()
{
    return juce::File (GLOWSTAGE_VST3_PRESET_DIR).getChildFile ("ZELK").getChildFile ("Glowstage");
}

juce::File presetFile (const FactoryPreset& preset)
{
    return presetFolder().getChildFile (juce::String (preset.name) + ".vstpreset");
}

juce::MemoryBlock hostStateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

/** The file's parts, read without the SDK: what a reader of the format finds in it. */
struct PresetParts
{
    juce::String problem; // empty when the layout is sound
    int version = 0;
    juce::String classId;
    juce::MemoryBlock component, controller;
    int entries = 0;
};

PresetParts readParts (const juce::MemoryBlock& file)
{
    PresetParts parts;
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();
    const auto fail = [&parts] (const juce::String& why) { parts.problem = why; return parts; };

    if (size < 48 || std::memcmp (bytes, "VST3", 4) != 0)
        return fail ("no 'VST3' header");
    parts.version = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    parts.classId = juce::String (bytes + 8, 32);
    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 40);
    if (listOffset < 48 || listOffset + 8 > size || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return fail ("no chunk list at the offset the header gives");
    parts.entries = (int) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
    if (listOffset + 8 + 20 * (juce::int64) parts.entries != size)
        return fail ("the chunk list does not end the file");

    juce::int64 expectedOffset = 48;
    for (int i = 0; i < parts.entries; ++i)
    {
        const char* entry = bytes + listOffset + 8 + 20 * i;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        if (offset != expectedOffset || length < 0 || offset + length > listOffset)
            return fail ("chunk " + juce::String (i) + " is not where the one before it ends");
        expectedOffset = offset + length;

        const juce::MemoryBlock data (bytes + offset, (size_t) length);
        if (std::memcmp (entry, "Comp", 4) == 0)
            parts.component = data;
        else if (std::memcmp (entry, "Cont", 4) == 0)
            parts.controller = data;
        else
            return fail ("unknown chunk " + juce::String (entry, 4));
    }
    if (expectedOffset != listOffset)
        return fail ("bytes between the chunks and the list");

    return parts;
}

juce::String hexOf (juce::uint32 word)
{
    return juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
}

/** The host's way in: the SDK's preset reader on the instance's component and controller. */
bool loadPresetFile (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& data) : bytes (data) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (bytes); }
        const juce::MemoryBlock& bytes;
        bool loaded = false;
    };

    Visitor visitor (file);
    instance.getExtensions (visitor);
    return visitor.loaded;
}

class Vst3Preset : public ::testing::TestWithParam<FactoryPreset>
{};
} // namespace

TEST (Vst3Presets, OneFilePerPresetInTheVendorAndProductFolder)
{
    juce::StringArray found, expected;
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findFilesAndDirectories))
        found.add (entry.getFile().getFileName());
    for (const auto& preset : FactoryPresets::all())
        expected.add (juce::String (preset.name) + ".vstpreset");
    found.sort (false);
    expected.sort (false);
    EXPECT_EQ (found, expected) << presetFolder().getFullPathName();
}

TEST_P (Vst3Preset, FileHoldsTheComponentStateTheClientWrites)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile (preset).loadFileAsData (file)) << presetFile (preset).getFullPathName();

    const auto parts = readParts (file);
    ASSERT_EQ (parts.problem, "");
    EXPECT_EQ (parts.version, 1);
    EXPECT_EQ (parts.entries, 2);
    // The component's class ID as the client declares it: two fixed words, then the
    // manufacturer code "ZELK" and the plug-in code "qorV".
    EXPECT_EQ (parts.classId, "ABCDEF01" + hexOf (0x9182FAEB) + hexOf ((juce::uint32) juce::ByteOrder::bigEndianInt ("ZELK"))
                                  + hexOf ((juce::uint32) juce::ByteOrder::bigEndianInt ("qorV")));
    EXPECT_EQ (parts.controller.getSize(), 0u);
    EXPECT_TRUE (settingsChunkOf (parts.component) == FactoryPresets::stateChunk (preset));

    // What the plug-in itself gives its host once the host has set the preset's values, byte for byte.
    auto direct = testing_support::makeProcessor (2, 2);
    FactoryPresets::applyTo (preset, *direct);
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    for (int i = 0; i < 17; ++i)
        instance->getParameters()[i]->setValueNotifyingHost (direct->getParameters()[i]->getValue());
    EXPECT_TRUE (componentState (hostStateOf (*instance)) == parts.component);
}

TEST_P (Vst3Preset, LoadedByTheHostSetsEveryParameter)
{
    const auto& preset = GetParam();
    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile (preset).loadFileAsData (file));

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // Start away from every value, so that nothing can pass by staying put.
    applySettings (*instance, settings (0.4f));
    ASSERT_TRUE (loadPresetFile (*instance, file));

    auto reference = testing_support::makeProcessor (2, 2);
    FactoryPresets::applyTo (preset, *reference);

    EXPECT_TRUE (settingsChunkOf (componentState (hostStateOf (*instance))) == hostStateOf (*reference));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (instance->getParameters()[i]->getValue(), reference->getParameters()[i]->getValue())
            << glowstage::parameterTable[(size_t) i].identifier;

    const auto input = noise (2, 2048, 7);
    instance->prepareToPlay (48000.0, 512);
    reference->prepareToPlay (48000.0, 512);
    EXPECT_EQ (firstDifference (render (*instance, input, { 512 }), render (*reference, input, { 512 }), 2), "");
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Table, Vst3Preset, testing_support::presetCases(), testing_support::presetCaseName);

TEST (Vst3Presets, AFileForAnotherClassIsRefused)
{
    // The host's reader compares the class ID with the component's: the files' ID is the real one.
    juce::MemoryBlock file;
    ASSERT_TRUE (presetFile (FactoryPresets::all()[4]).loadFileAsData (file));
    auto* id = static_cast<char*> (file.getData()) + 8;
    id[31] = id[31] == '0' ? '1' : '0';

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto before = hostStateOf (*instance);
    EXPECT_FALSE (loadPresetFile (*instance, file));
    EXPECT_TRUE (hostStateOf (*instance) == before);
}
