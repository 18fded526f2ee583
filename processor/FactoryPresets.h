#pragma once

#include "processor/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>

class GlowstageAudioProcessor;

namespace glowstage
{

/** One factory preset: every parameter's plain value, in host order. */
struct FactoryPreset
{
    const char* name;
    const char* description;
    std::array<float, parameterTable.size()> values;
};

/** The factory presets. One table: the LV2 and VST3 preset files written at build time, the
    renderer, the documentation and the tests all read it. */
class FactoryPresets final
{
public:
    static constexpr size_t count = 16;

    static const std::array<FactoryPreset, count>& all();

    /** The preset with this name or identifier, letter case ignored; nullptr if there is none. */
    static const FactoryPreset* find (const juce::String& name);

    /** The name in lower case with dashes for spaces ("edge-of-break-up"): for file names and URIs. */
    static juce::String identifier (const FactoryPreset& preset);

    /** The names, quoted and separated by commas, for messages. */
    static juce::String nameList();

    /** Assigns every value through its parameter, in host order, as a host or the
        editor would; each parameter snaps and notifies as usual. */
    static void applyTo (const FactoryPreset& preset, GlowstageAudioProcessor& processor);

    /** The settings chunk a processor holding the preset's values writes. */
    static juce::MemoryBlock stateChunk (const FactoryPreset& preset);

    /** Whether the data is, byte for byte, one preset's chunk as its files hold it: a host
        loading a preset loads that chunk, and a preset leaves the quality as it is. */
    static bool isStateChunk (const void* data, int sizeInBytes);
};

} // namespace glowstage
