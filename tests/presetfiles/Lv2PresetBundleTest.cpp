#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/Lv2PortLayout.h"
#include "tools/presets/Lv2PresetBundle.h"

#include <gtest/gtest.h>

#include <iomanip>

using glowstage::FactoryPresets;
using glowstage::Lv2PortLayout;
using glowstage::Lv2PresetBundle;
using glowstage::parameterTable;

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

TEST (Lv2PresetBundle, EachPresetsPortValuesBringWhatItsStateBrings)
{
    // A host that applies only a preset's port values (and no state) gets what the preset's
    // state gives: each value, read back as a host reads it and set through the plug-in's own
    // parameter as the plug-in sets a port's value, equals the value the state restore leaves,
    // from every preset before it; where no float in the port's unit converts to it (a few
    // capacitances and levels), the neighbouring float.
    const auto text = Lv2PresetBundle::presetsTurtle (uri);
    GlowstageAudioProcessor byState, byPorts;
    auto& parameters = byPorts.getParameters();

    // As the plug-in does, a port's value is applied when it differs from the port's last one.
    std::array<float, parameterTable.size()> lastPortValues {};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        lastPortValues[i] = Lv2PortLayout::defaultPortValue (i);

    for (const auto& preset : FactoryPresets::all())
    {
        const auto chunk = FactoryPresets::stateChunk (preset);
        byState.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

        const auto subject = "<" + uri + "/presets/" + FactoryPresets::identifier (preset) + ">";
        const auto entry = text.fromFirstOccurrenceOf (subject, false, false).upToFirstOccurrenceOf ("] .\n", false, false);

        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            const auto key = juce::String ("[ lv2:symbol \"") + parameterTable[i].identifier + "\" ; pset:value ";
            ASSERT_TRUE (entry.contains (key)) << preset.name << " has no port value for " << parameterTable[i].identifier;
            const auto written = entry.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (" ]", false, false);
            const auto portValue = static_cast<float> (std::strtod (written.toRawUTF8(), nullptr));

            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
            const auto plain = Lv2PortLayout::plainValue (i, portValue);
            const bool changed = portValue != lastPortValues[i];
            lastPortValues[i] = portValue;
            if (changed && parameter->convertFrom0to1 (parameter->getValue()) != plain)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));

            auto* expected = dynamic_cast<juce::RangedAudioParameter*> (byState.getParameters()[static_cast<int> (i)]);
            const auto reached = parameter->convertFrom0to1 (parameter->getValue());
            const auto wanted = expected->convertFrom0to1 (expected->getValue());
            EXPECT_TRUE (reached == wanted || std::nextafter (reached, wanted) == wanted)
                << preset.name << ", " << parameterTable[i].identifier << " = " << written << std::setprecision (9) << " reaches " << reached << ", the state " << wanted;
        }
    }
}
