#pragma once

#include "tools/artwork/ArtworkFonts.h"

namespace glowstage::artwork
{
// The schematic of the two-stage preamplifier on its paper panel, drawn around the value
// fields and read-outs of the editor: every unit symbol stands where its field's text ends.
class SchematicArtwork final
{
public:
    static void paint (juce::Graphics& g, const ArtworkFonts& fonts, juce::Rectangle<int> paper);
};
} // namespace glowstage::artwork
