#pragma once

#include "tools/artwork/ArtworkFonts.h"

namespace glowstage::artwork
{
// Our wordmark on a black glass panel: a small glowing triode and "GLOWSTAGE", the
// first half lit like a heater, the second in brushed silver.
class LogoArtwork final
{
public:
    // The wordmark is centred on content, the area the editor's hyperlink covers.
    static void paint (juce::Graphics& g, const ArtworkFonts& fonts, juce::Rectangle<int> panel, juce::Rectangle<int> content);
};
} // namespace glowstage::artwork
