#include "plugin/Lv2Turtle.h"

#include "processor/Lv2PortLayout.h"

using glowstage::Lv2PortLayout;
using glowstage::parameterTable;
using glowstage::ParameterUnit;

namespace
{
constexpr const char* prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix gsu:   <https://glowstage.audio/plugins/units#> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

juce::String literal (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** The units the standard set lacks, as a host renders them. */
struct OwnUnit
{
    const ParameterUnit* unit;
    const char* name;
    const char* label;
    const char* render;
};

// clang-format off
const OwnUnit ownUnits[] = {
    { &glowstage::units::volt,       "volt",       "volt",       "%.1f V" },
    { &glowstage::units::kiloohm,    "kiloohm",    "kiloohm",    "%.2f k\xce\xa9" },
    { &glowstage::units::megaohm,    "megaohm",    "megaohm",    "%.3f M\xce\xa9" },
    { &glowstage::units::nanofarad,  "nanofarad",  "nanofarad",  "%.2f nF" },
    { &glowstage::units::microfarad, "microfarad", "microfarad", "%.1f \xc2\xb5" "F" },
};
// clang-format on

juce::String unitOf (const ParameterUnit& unit)
{
    if (unit.decibels)
        return "units:db";
    if (&unit == &glowstage::units::hertz)
        return "units:hz";
    for (const auto& own : ownUnits)
        if (own.unit->symbol == unit.symbol)
            return juce::String ("gsu:") + own.name;
    return {};
}

juce::String range (float defaultValue, float minimum, float maximum)
{
    return "\t\tlv2:default " + Lv2Turtle::number (defaultValue) + " ;\n"
           + "\t\tlv2:minimum " + Lv2Turtle::number (minimum) + " ;\n"
           + "\t\tlv2:maximum " + Lv2Turtle::number (maximum) + " ;\n";
}

juce::String portHead (const char* kind, uint32_t index, const juce::String& symbol, const juce::String& name)
{
    return juce::String ("\t[\n\t\ta ") + kind + " ;\n"
           + "\t\tlv2:index " + juce::String (index) + " ;\n"
           + "\t\tlv2:symbol " + literal (symbol) + " ;\n"
           + "\t\tlv2:name " + literal (name) + " ;\n";
}

juce::String versionPart (const juce::String& version, int part)
{
    return juce::StringArray::fromTokens (version, ".", "")[part];
}
} // namespace

juce::String Lv2Turtle::number (float value)
{
    return Lv2PortLayout::number (value);
}

juce::String Lv2Turtle::manifest (const Identity& id, const juce::String& binaryName)
{
    juce::String text ("@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n");
    text << "<" << id.uri << ">\n"
         << "\ta lv2:Plugin ;\n"
         << "\tlv2:binary <" << binaryName << "> ;\n"
         << "\trdfs:seeAlso <dsp.ttl> .\n";
    if (id.hasEditor)
        text << "\n<" << id.uri << ":UI>\n"
             << "\ta ui:X11UI ;\n"
             << "\tlv2:binary <" << binaryName << "> ;\n"
             << "\trdfs:seeAlso <ui.ttl> .\n";
    return text;
}

juce::String Lv2Turtle::dsp (const Identity& id)
{
    const Lv2PortLayout layout (id.channels);
    juce::String text (prefixes);
    text << "\n";

    for (const auto& own : ownUnits)
        text << "gsu:" << own.name << "\n"
             << "\ta units:Unit ;\n"
             << "\trdfs:label " << literal (own.label) << " ;\n"
             << "\tunits:symbol " << literal (juce::String::fromUTF8 (own.unit->symbol)) << " ;\n"
             << "\tunits:render " << literal (juce::String::fromUTF8 (own.render)) << " .\n\n";

    // The one state property: the settings chunk in the framework's base64 form, as the
    // plug-in has always stored it and as sessions and presets hold it.
    text << "<" << id.uri << ":StateString>\n"
         << "\ta rdf:Property ;\n"
         << "\trdfs:label \"settings\" ;\n"
         << "\trdfs:comment \"The plug-in's settings chunk, base64-encoded.\" .\n\n";

    const bool stereo = id.channels == 2;
    if (stereo)
        for (const char* direction : { "input", "output" })
            text << "<" << id.uri << "#" << direction << ">\n"
                 << "\ta pg:StereoGroup , pg:" << (juce::String (direction) == "input" ? "InputGroup" : "OutputGroup") << " ;\n"
                 << "\tlv2:name " << literal (juce::String (direction) == "input" ? "Input" : "Output") << " ;\n"
                 << "\tlv2:symbol " << literal (direction) << " .\n\n";

    text << "<" << id.uri << ">\n"
         << "\ta lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;\n"
         << "\tdoap:name " << literal (id.name) << " ;\n"
         << "\tdoap:license <http://usefulinc.com/doap/licenses/gpl> ;\n"
         << "\tdoap:maintainer [\n"
         << "\t\tfoaf:name " << literal (id.maker) << " ;\n"
         << "\t\tfoaf:homepage <" << id.homepage << ">\n"
         << "\t] ;\n"
         << "\tlv2:minorVersion " << versionPart (id.version, 1) << " ;\n"
         << "\tlv2:microVersion " << versionPart (id.version, 2) << " ;\n"
         << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
         << "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n"
         << "\tlv2:extensionData state:interface ;\n";
    if (id.hasEditor)
        text << "\tui:ui <" << id.uri << ":UI> ;\n";
    if (stereo)
        text << "\tpg:mainInput <" << id.uri << "#input> ;\n"
             << "\tpg:mainOutput <" << id.uri << "#output> ;\n";
    text << "\tlv2:port\n";

    juce::StringArray ports;
    for (int c = 0; c < id.channels; ++c)
        for (const bool input : { true, false })
        {
            const auto number = juce::String (c + 1);
            auto port = portHead (input ? "lv2:InputPort , lv2:AudioPort" : "lv2:OutputPort , lv2:AudioPort",
                                  input ? layout.audioInput (c) : layout.audioOutput (c),
                                  input ? "audio_in_" + number : "audio_out_" + number,
                                  input ? "Audio In " + number : "Audio Out " + number);
            if (stereo)
                port << "\t\tpg:group <" << id.uri << (input ? "#input" : "#output") << "> ;\n"
                     << "\t\tlv2:designation pg:" << (c == 0 ? "left" : "right") << " ;\n";
            ports.add (port + "\t]");
        }

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& spec = parameterTable[i];
        auto port = portHead ("lv2:InputPort , lv2:ControlPort", layout.parameter (i), spec.identifier, Lv2PortLayout::parameterNames[i]);
        port << range (Lv2PortLayout::defaultPortValue (i), Lv2PortLayout::minimumPortValue (i), Lv2PortLayout::maximumPortValue (i));
        if (spec.kind == glowstage::ParameterKind::toggle)
            port << "\t\tlv2:portProperty lv2:toggled ;\n";
        else
            port << "\t\tunits:unit " << unitOf (spec.unit) << " ;\n";
        ports.add (port + "\t]");
    }

    const ParameterUnit* readOutUnits[] = { &glowstage::units::volt, &glowstage::units::volt, &glowstage::units::hertz,
                                            &glowstage::units::hertz, &glowstage::units::decibel };
    for (int r = 0; r < Lv2PortLayout::numReadOuts; ++r)
    {
        const auto& readOut = Lv2PortLayout::readOuts[static_cast<size_t> (r)];
        auto port = portHead ("lv2:OutputPort , lv2:ControlPort", layout.readOut (r), readOut.symbol, readOut.name);
        port << range (readOut.startValue, readOut.minimum, readOut.maximum)
             << "\t\tunits:unit " << unitOf (*readOutUnits[r]) << " ;\n";
        ports.add (port + "\t]");
    }

    ports.add (portHead ("lv2:OutputPort , lv2:ControlPort", layout.latency(), "latency", "Latency")
               + "\t\tlv2:designation lv2:latency ;\n"
                 "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
               + range (0.0f, 0.0f, 1048576.0f)
               + "\t\tunits:unit units:frame ;\n\t]");
    ports.add (portHead ("lv2:InputPort , lv2:ControlPort", layout.freeWheeling(), "freeWheeling", "FreeWheeling")
               + "\t\tlv2:designation lv2:freeWheeling ;\n"
                 "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
               + range (0.0f, 0.0f, 1.0f) + "\t]");
    ports.add (portHead ("lv2:InputPort , lv2:ControlPort", layout.enabled(), "enabled", "Enabled")
               + "\t\tlv2:designation lv2:enabled ;\n"
                 "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
               + range (1.0f, 0.0f, 1.0f) + "\t]");

    text << ports.joinIntoString (" ,\n") << " .\n";
    return text;
}

juce::String Lv2Turtle::ui (const Identity& id)
{
    juce::String text ("@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n");
    text << "<" << id.uri << ":UI>\n"
         << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
         << "\tlv2:optionalFeature ui:resize , opts:options , urid:map ;\n"
         << "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
         << "\topts:supportedOption ui:scaleFactor .\n";
    return text;
}

juce::String Lv2Turtle::write (const Identity& id, const juce::File& library)
{
    const std::pair<const char*, juce::String> files[] = {
        { "manifest.ttl", manifest (id, juce::URL::addEscapeChars (library.getFileName(), false)) },
        { "dsp.ttl", dsp (id) },
        { "ui.ttl", ui (id) },
    };

    for (const auto& [name, content] : files)
    {
        if (! id.hasEditor && juce::String (name) == "ui.ttl")
            continue;
        const auto file = library.getSiblingFile (name);
        if (! file.replaceWithText (content, false, false, "\n"))
            return "cannot write " + file.getFullPathName();
    }
    return {};
}
