#pragma once

#include <juce_core/juce_core.h>

class GlowstageAudioProcessor;

/** The settings chunk: the seventeen parameter values as one line of XML in the framework's
    binary wrapping. */
class SettingsChunk final
{
public:
    static void write (const GlowstageAudioProcessor& processor, juce::MemoryBlock& destData);
    static void read (GlowstageAudioProcessor& processor, const void* data, int sizeInBytes);
};
