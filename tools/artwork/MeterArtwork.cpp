#include "tools/artwork/MeterArtwork.h"
#include "tools/artwork/ArtworkCanvas.h"

namespace glowstage::artwork
{
namespace
{
    constexpr float pivotX = 80.0f;
    constexpr float pivotY = 100.0f;
    constexpr float scaleRadius = 71.0f;
    constexpr float halfSweep = 0.78f; // radians either side of vertical

    float angleAt (float position) { return -halfSweep + 2.0f * halfSweep * position; }
    float positionOfVu (float vu) { return std::pow (10.0f, vu / 20.0f) / MeterArtwork::fullScale; }

    juce::Point<float> polar (float radius, float angle)
    {
        return { pivotX + radius * std::sin (angle), pivotY - radius * std::cos (angle) };
    }

    const juce::Colour ink (0xff1b1a17);
    const juce::Colour red (0xffc8231b);
} // namespace

void MeterArtwork::paintFrame (juce::Graphics& g, const ArtworkFonts& fonts, float position)
{
    const juce::Rectangle<float> face (0.0f, 0.0f, (float) frameWidth, (float) frameHeight);

    // Backlit ivory face, brightest low in the middle where the lamp sits.
    juce::ColourGradient glow (juce::Colour (0xfffbf0cc), pivotX, 46.0f, juce::Colour (0xffd9bf84), pivotX, -40.0f, true);
    glow.addColour (0.55, juce::Colour (0xfff1dfac));
    g.setGradientFill (glow);
    g.fillRect (face);

    const float redStart = positionOfVu (0.0f);

    // Scale arc: black up to 0 VU, then a red band to the end.
    juce::Path blackArc;
    blackArc.addCentredArc (pivotX, pivotY, scaleRadius, scaleRadius, 0.0f, angleAt (0.0f), angleAt (redStart), true);
    g.setColour (ink);
    g.strokePath (blackArc, juce::PathStrokeType (1.0f));

    juce::Path redBand;
    redBand.addCentredArc (pivotX, pivotY, scaleRadius + 1.5f, scaleRadius + 1.5f, 0.0f, angleAt (redStart), angleAt (1.0f), true);
    g.setColour (red);
    g.strokePath (redBand, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // clang-format off
    struct Mark { float vu; const char* text; };
    static constexpr Mark marks[] = { { -20.0f, "20" }, { -10.0f, "10" }, { -7.0f, "7" }, { -5.0f, "5" }, { -3.0f, "3" },
                                      { -2.0f, "" }, { -1.0f, "" }, { 0.0f, "0" }, { 1.0f, "1" }, { 2.0f, "2" }, { 3.0f, "3" } };
    // clang-format on

    g.setFont (fonts.sansBold (8.5f));

    for (const auto& mark : marks)
    {
        const float a = angleAt (positionOfVu (mark.vu));
        const bool isRed = mark.vu >= 0.0f;
        const bool isMajor = mark.vu == -20.0f || mark.vu == -10.0f || mark.vu == -5.0f || mark.vu == 0.0f || mark.vu == 3.0f;
        g.setColour (isRed ? red : ink);
        g.drawLine (juce::Line<float> (polar (scaleRadius - (isMajor ? 2.0f : 0.5f), a), polar (scaleRadius + (isMajor ? 6.5f : 4.5f), a)),
                    isMajor ? 1.3f : 0.9f);

        // Between -3 and 0 the marks stand too close for figures.
        const auto at = polar (scaleRadius + 12.0f, a);
        g.drawText (mark.text, juce::Rectangle<float> (at.x - 8.0f, at.y - 5.0f, 16.0f, 10.0f), juce::Justification::centred, false);
    }

    // Fine divisions below the lowest mark, as on a real VU scale.
    for (const float vu : { -15.0f, -30.0f })
    {
        const float a = angleAt (positionOfVu (vu));
        g.setColour (ink);
        g.drawLine (juce::Line<float> (polar (scaleRadius, a), polar (scaleRadius + 3.5f, a)), 0.8f);
    }

    g.setColour (ink);
    g.setFont (fonts.sansBold (10.0f));
    const auto minus = polar (scaleRadius + 5.0f, angleAt (0.0f) - 0.1f);
    g.drawText (juce::String::fromUTF8 ("\xe2\x88\x92"), juce::Rectangle<float> (minus.x - 6.0f, minus.y - 6.0f, 12.0f, 12.0f), juce::Justification::centred, false);
    g.setColour (red);
    const auto plus = polar (scaleRadius + 5.0f, angleAt (1.0f) + 0.1f);
    g.drawText ("+", juce::Rectangle<float> (plus.x - 6.0f, plus.y - 6.0f, 12.0f, 12.0f), juce::Justification::centred, false);

    g.setColour (ink);
    g.setFont (fonts.serifBold (13.0f));
    g.drawText ("VU", juce::Rectangle<float> (pivotX - 20.0f, 36.0f, 40.0f, 14.0f), juce::Justification::centred, false);

    // Needle with its shadow on the face.
    const float a = angleAt (position);
    const auto tip = polar (scaleRadius + 14.0f, a);
    const auto base = polar (38.0f, a);
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.drawLine (juce::Line<float> (base + juce::Point<float> (1.6f, 1.8f), tip + juce::Point<float> (1.6f, 1.8f)), 1.6f);
    g.setColour (juce::Colour (0xff121212));
    g.drawLine (juce::Line<float> (base, tip), 1.1f);
    g.setColour (red.darker (0.3f));
    g.drawLine (juce::Line<float> (polar (scaleRadius + 4.0f, a), tip), 1.0f);

    // Pivot housing at the bottom edge.
    juce::Path housing;
    housing.addEllipse (pivotX - 22.0f, 52.0f, 44.0f, 22.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.35f), 3, { 0, -1 }).drawForPath (g, housing);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3a37), pivotX, 52.0f, juce::Colour (0xff121211), pivotX, 62.0f, false));
    g.fillPath (housing);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.strokePath (housing, juce::PathStrokeType (0.6f));

    // Glass: a faint reflection across the top and the bezel's shadow on the face.
    juce::Path reflection;
    reflection.startNewSubPath (0.0f, 0.0f);
    reflection.lineTo (frameWidth, 0.0f);
    reflection.lineTo (frameWidth, 8.0f);
    reflection.quadraticTo (pivotX, 20.0f, 0.0f, 14.0f);
    reflection.closeSubPath();
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillPath (reflection);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.38f), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f, 6.0f, false));
    g.fillRect (face.withHeight (6.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.25f), 0.0f, 0.0f, juce::Colours::transparentBlack, 5.0f, 0.0f, false));
    g.fillRect (face.withWidth (5.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.25f), (float) frameWidth, 0.0f, juce::Colours::transparentBlack, frameWidth - 5.0f, 0.0f, false));
    g.fillRect (face.withLeft (frameWidth - 5.0f));
    g.setColour (juce::Colour (0xff14130f));
    g.drawRect (face, 1.0f);
}

juce::Image MeterArtwork::render (const ArtworkFonts& fonts, int resolution)
{
    return ArtworkCanvas::filmstrip (frameWidth, frameHeight, numFrames, 3, resolution, [&fonts] (juce::Graphics& g, int index) {
        paintFrame (g, fonts, (float) index / (float) (numFrames - 1));
    });
}
} // namespace glowstage::artwork
