#pragma once

#include "processor/FactoryPresets.h"

#include <juce_core/juce_core.h>

namespace glowstage
{

/** The factory presets as LV2 presets inside the plug-in's bundle: presets.ttl holds each
    preset's label, comment, control port values and state, and the manifest lists the presets so that a host finds
    them with the plug-in. The state is the one property the plug-in has always restored
    from, `<PLUGIN-URI:StateString>`, holding the settings chunk in the framework's base64 form
    as a plain string literal (a typed literal would reach the plug-in as another atom type). */
class Lv2PresetBundle final
{
public:
    /** The preset's URI: the plug-in URI, "/presets/" and the preset's identifier. */
    static juce::String presetUri (const juce::String& pluginUri, const juce::String& identifier);

    /** The value a preset gives a parameter's control port, in the port's unit: the one
        that reaches the preset's plain value exactly, so that a host that applies only the
        port values (and no state) gets the preset bit for bit. */
    static float portValue (size_t parameterIndex, float plainValue);

    /** A preset's `lv2:port` entries, one per parameter. */
    static juce::String portValues (const FactoryPreset& preset);

    /** The whole presets.ttl. */
    static juce::String presetsTurtle (const juce::String& pluginUri);

    /** The manifest with the preset entries appended after the plug-in's own; entries an
        earlier run appended are replaced, so the step can run after every link. */
    static juce::String manifestWithPresets (const juce::String& manifest, const juce::String& pluginUri);

    /** Writes presets.ttl into the bundle and the entries into its manifest.ttl. Returns an
        empty string, or why it could not. */
    static juce::String write (const juce::File& bundle, const juce::String& pluginUri);

    static constexpr const char* fileName = "presets.ttl";
    static constexpr const char* manifestMarker = "# Factory presets, written from the preset table.";
};

} // namespace glowstage
