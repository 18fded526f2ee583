#include "processor/SettingsChunk.h"

#include "processor/GlowstageAudioProcessor.h"

// Placeholder until the settings format lands: writes nothing, reads nothing.
void SettingsChunk::write (const GlowstageAudioProcessor&, juce::MemoryBlock& destData)
{
    destData.reset();
}

void SettingsChunk::read (GlowstageAudioProcessor&, const void*, int)
{
}
