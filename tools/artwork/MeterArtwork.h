#pragma once

#include "tools/artwork/ArtworkFonts.h"

#include "editor/EditorLayout.h"

namespace glowstage::artwork
{
// The output VU meter: 75 opaque frames of 160 x 60 stacked vertically. The needle turns
// in equal steps from the left end of the scale (frame 0) to the right end (frame 74); the
// scale is marked in VU for a strip that spans 0 ... 1.5 of full scale, so 0 VU, where
// the red marks begin, falls at two thirds of the sweep (frame 49.33).
class MeterArtwork final
{
public:
    static constexpr int frameWidth = EditorLayout::meter.width;
    static constexpr int frameHeight = EditorLayout::meter.height;
    static constexpr int numFrames = EditorLayout::meter.frames;
    static constexpr auto fullScale = static_cast<float> (EditorLayout::meter.maximum);

    static juce::Image render (const ArtworkFonts& fonts, int resolution);

    // Needle position, 0 (left end) ... 1 (right end).
    static void paintFrame (juce::Graphics& g, const ArtworkFonts& fonts, float position);
};
} // namespace glowstage::artwork
