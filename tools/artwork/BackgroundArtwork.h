#pragma once

#include "tools/artwork/ArtworkFonts.h"

namespace glowstage::artwork
{
// The editor's 640 x 420 background: a dark textured frame around the control strip
// (switch and knob panel, logo panel, VU window) and the schematic panel.
class BackgroundArtwork final
{
public:
    // resolution pixels to the window's unit: 1 for 640 x 420, 2 for 1280 x 840.
    static juce::Image render (const ArtworkFonts& fonts, int resolution);

    static inline const juce::Rectangle<int> controlPanel { 8, 5, 184, 88 };
    static inline const juce::Rectangle<int> logoPanel { 198, 5, 244, 88 };
    static inline const juce::Rectangle<int> meterPanel { 448, 5, 184, 88 };
    static inline const juce::Rectangle<int> schematicPanel { 8, 99, 624, 308 };
};
} // namespace glowstage::artwork
