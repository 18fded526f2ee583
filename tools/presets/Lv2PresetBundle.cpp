#include "tools/presets/Lv2PresetBundle.h"

#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/Lv2PortLayout.h"
#include "tools/files/OutputFile.h"

namespace glowstage
{

namespace
{
    constexpr const char* prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                     "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                     "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                     "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    /** A Turtle string literal; the table's texts hold no quote, backslash or line break, but
        the writer does not rely on it. */
    juce::String literal (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
    }

    juce::String header (const FactoryPreset& preset, const juce::String& pluginUri)
    {
        // clang-format off
        return "<" + Lv2PresetBundle::presetUri (pluginUri, FactoryPresets::identifier (preset)) + ">\n"
               "\ta pset:Preset ;\n"
               "\tlv2:appliesTo <" + pluginUri + "> ;\n"
               "\trdfs:label " + literal (preset.name) + " ;\n";
        // clang-format on
    }
} // namespace

float Lv2PresetBundle::portValue (size_t parameterIndex, float plain)
{
    // The plug-in's own parameter objects decide what a value becomes.
    static const GlowstageAudioProcessor processor;
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[static_cast<int> (parameterIndex)]);
    return Lv2PortLayout::portValueHolding (parameterIndex, plain, [parameter] (float value) {
        return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
    });
}

juce::String Lv2PresetBundle::portValues (const FactoryPreset& preset)
{
    juce::StringArray ports;
    for (size_t i = 0; i < parameterTable.size(); ++i)
        ports.add (juce::String ("\t\t[ lv2:symbol \"") + parameterTable[i].identifier + "\" ; pset:value "
                   + Lv2PortLayout::number (portValue (i, preset.values[i])) + " ]");
    return "\tlv2:port\n" + ports.joinIntoString (" ,\n") + " ;\n";
}

juce::String Lv2PresetBundle::presetUri (const juce::String& pluginUri, const juce::String& identifier)
{
    return pluginUri + "/presets/" + identifier;
}

juce::String Lv2PresetBundle::presetsTurtle (const juce::String& pluginUri)
{
    juce::String text (prefixes);

    // clang-format off
    for (const auto& preset : FactoryPresets::all())
        text << "\n" << header (preset, pluginUri)
             << "\trdfs:comment " << literal (juce::String (juce::CharPointer_UTF8 (preset.description))) << " ;\n"
             << portValues (preset)
             << "\tstate:state [\n"
             << "\t\t<" << pluginUri << ":StateString> " << literal (FactoryPresets::stateChunk (preset).toBase64Encoding()) << "\n"
             << "\t] .\n";
    // clang-format on

    return text;
}

juce::String Lv2PresetBundle::manifestWithPresets (const juce::String& manifest, const juce::String& pluginUri)
{
    auto text = manifest.upToFirstOccurrenceOf (manifestMarker, false, false).trimEnd();

    // The plug-in's manifest declares the prefixes its own entries use; ours may not be among them.
    // clang-format off
    text << "\n\n" << manifestMarker << "\n" << prefixes;

    for (const auto& preset : FactoryPresets::all())
        text << "\n" << header (preset, pluginUri) << "\trdfs:seeAlso <" << fileName << "> .\n";
    // clang-format on

    return text;
}

juce::String Lv2PresetBundle::write (const juce::File& bundle, const juce::String& pluginUri)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
        return manifest.getFullPathName() + ": no such file; the LV2 bundle is not built yet";

    if (const auto problem = OutputFile::writeText (bundle.getChildFile (fileName), presetsTurtle (pluginUri)); problem.isNotEmpty())
        return problem;

    return OutputFile::writeText (manifest, manifestWithPresets (manifest.loadFileAsString(), pluginUri));
}

} // namespace glowstage
