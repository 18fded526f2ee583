#include "processor/FactoryPresets.h"
#include "tools/presets/Lv2PresetBundle.h"

#include <gtest/gtest.h>

using glowstage::FactoryPresets;
using glowstage::Lv2PresetBundle;

// The LV2 preset files as the build writes them into the bundle; lilv reading them in a host is
// tested against the built bundle (tests/realhosts).

namespace
{
const juce::String uri ("https://example.org/plugin");

// What the framework writes before our step: its own entries, its own prefixes.
const juce::String frameworkManifest ("@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                                      "<https://example.org/plugin>\n\ta lv2:Plugin ;\n\tlv2:binary <libX.so> ;\n"
                                      "\trdfs:seeAlso <dsp.ttl> .\n");
} // namespace

TEST (Lv2PresetBundle, ManifestKeepsTheFrameworksEntriesAndGainsEachPresetOnce)
{
    const auto once = Lv2PresetBundle::manifestWithPresets (frameworkManifest, uri);
    EXPECT_TRUE (once.startsWith (frameworkManifest.trimEnd()));
    // The step runs after every link, on a manifest the framework may or may not have rewritten.
    EXPECT_EQ (Lv2PresetBundle::manifestWithPresets (once, uri), once);

    for (const auto& preset : FactoryPresets::all())
    {
        const auto subject = "<" + uri + "/presets/" + FactoryPresets::identifier (preset) + ">";
        EXPECT_EQ (once.indexOf (subject), once.lastIndexOf (subject)) << preset.name;
        ASSERT_GE (once.indexOf (subject), 0) << preset.name;
        const auto entry = once.fromFirstOccurrenceOf (subject, false, false).upToFirstOccurrenceOf (" .\n", false, false);
        EXPECT_TRUE (entry.contains ("a pset:Preset ;")) << entry;
        EXPECT_TRUE (entry.contains ("lv2:appliesTo <" + uri + "> ;")) << entry;
        EXPECT_TRUE (entry.contains ("rdfs:label \"" + juce::String (preset.name) + "\" ;")) << entry;
        EXPECT_TRUE (entry.contains ("rdfs:seeAlso <presets.ttl>")) << entry;
    }
}

TEST (Lv2PresetBundle, EachPresetsStateIsItsChunkAsAPlainStringLiteral)
{
    const auto text = Lv2PresetBundle::presetsTurtle (uri);
    for (const auto& preset : FactoryPresets::all())
    {
        const auto subject = "<" + uri + "/presets/" + FactoryPresets::identifier (preset) + ">";
        const auto entry = text.fromFirstOccurrenceOf (subject, false, false).upToFirstOccurrenceOf ("] .\n", false, false);
        ASSERT_TRUE (entry.isNotEmpty()) << preset.name;
        EXPECT_TRUE (entry.contains ("rdfs:comment \"" + juce::String (juce::CharPointer_UTF8 (preset.description)) + "\" ;")) << entry;

        // Plain, not typed: a typed literal reaches the plug-in as another atom type, which the
        // framework's client ignores.
        const auto literal = "<" + uri + ":StateString> \"" + FactoryPresets::stateChunk (preset).toBase64Encoding() + "\"\n";
        EXPECT_TRUE (entry.contains (literal)) << entry;
        EXPECT_FALSE (entry.contains ("^^")) << entry;

        // The literal decodes to a chunk that brings the preset's values.
        juce::MemoryBlock chunk;
        ASSERT_TRUE (chunk.fromBase64Encoding (entry.fromFirstOccurrenceOf ("StateString> \"", false, false)
                                                   .upToFirstOccurrenceOf ("\"", false, false)));
        EXPECT_TRUE (chunk == FactoryPresets::stateChunk (preset)) << preset.name;
    }
}

TEST (Lv2PresetBundle, WritingNeedsTheFrameworksManifestAndRepeatsIdentically)
{
    auto bundle = juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile ("presetfiles").getChildFile ("Test.lv2");
    bundle.deleteRecursively();
    ASSERT_TRUE (bundle.createDirectory());

    EXPECT_NE (Lv2PresetBundle::write (bundle, uri), "") << "no manifest yet";
    EXPECT_FALSE (bundle.getChildFile ("presets.ttl").exists());

    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText (frameworkManifest, false, false, "\n"));
    ASSERT_EQ (Lv2PresetBundle::write (bundle, uri), "");
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto presets = bundle.getChildFile ("presets.ttl").loadFileAsString();
    ASSERT_EQ (Lv2PresetBundle::write (bundle, uri), "");
    EXPECT_EQ (bundle.getChildFile ("manifest.ttl").loadFileAsString(), manifest);
    EXPECT_EQ (bundle.getChildFile ("presets.ttl").loadFileAsString(), presets);
    EXPECT_EQ (presets, Lv2PresetBundle::presetsTurtle (uri));
}
