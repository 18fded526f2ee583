#include "tools/artwork/SwitchArtwork.h"
#include "tools/artwork/ArtworkCanvas.h"

namespace glowstage::artwork
{
namespace
{
    constexpr float cx = 10.0f;
    constexpr float cy = 30.0f;

    juce::ColourGradient chrome (float left, float right, float y)
    {
        // Bright streak left of centre, dark edges: a polished cylinder lit from the upper left.
        juce::ColourGradient gradient (juce::Colour (0xff5e6166), left, y, juce::Colour (0xff2a2c30), right, y, false);
        gradient.addColour (0.18, juce::Colour (0xffd7dadf));
        gradient.addColour (0.34, juce::Colour (0xffffffff));
        gradient.addColour (0.55, juce::Colour (0xffa4a8ae));
        gradient.addColour (0.8, juce::Colour (0xff6d7076));
        return gradient;
    }

    juce::Path hexagon (float radius)
    {
        juce::Path p;
        p.addPolygon ({ cx, cy }, 6, radius, juce::MathConstants<float>::pi / 6.0f);
        return p;
    }

    juce::Path lever (bool up)
    {
        // A tapered bat: wide at the bushing, narrowing towards a rounded tip.
        const float dir = up ? -1.0f : 1.0f;
        const float tipY = cy + dir * 22.5f;
        juce::Path p;
        p.startNewSubPath (cx - 2.6f, cy);
        p.lineTo (cx - 1.9f, tipY - dir * 2.0f);
        p.quadraticTo (cx, tipY + dir * 1.6f, cx + 1.9f, tipY - dir * 2.0f);
        p.lineTo (cx + 2.6f, cy);
        p.closeSubPath();
        return p;
    }
} // namespace

void SwitchArtwork::paintFrame (juce::Graphics& g, bool leverUp)
{
    const auto nut = hexagon (7.6f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 3, { 1, 2 }).drawForPath (g, nut);

    // Dark washer showing around the nut.
    juce::Path washer;
    washer.addEllipse (cx - 8.6f, cy - 8.6f, 17.2f, 17.2f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a6d72), cx, cy - 9.0f, juce::Colour (0xff1e1f22), cx, cy + 9.0f, false));
    g.fillPath (washer);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f5f7), cx - 6.0f, cy - 7.0f, juce::Colour (0xff53565b), cx + 6.0f, cy + 7.0f, false));
    g.fillPath (nut);
    // Facets: each face of the nut catches the light differently.
    for (int face = 0; face < 6; ++face)
    {
        const float a0 = juce::MathConstants<float>::pi / 6.0f + (float) face * juce::MathConstants<float>::pi / 3.0f;
        const float a1 = a0 + juce::MathConstants<float>::pi / 3.0f;
        juce::Path facet;
        facet.startNewSubPath (cx, cy);
        facet.lineTo (cx + 7.6f * std::sin (a0), cy - 7.6f * std::cos (a0));
        facet.lineTo (cx + 7.6f * std::sin (a1), cy - 7.6f * std::cos (a1));
        facet.closeSubPath();
        const float light = std::cos ((a0 + a1) * 0.5f + juce::degreesToRadians (45.0f));
        g.setColour (light > 0.0f ? juce::Colours::white.withAlpha (0.25f * light) : juce::Colours::black.withAlpha (-0.3f * light));
        g.fillPath (facet);
    }

    g.setColour (juce::Colour (0xff303236));
    g.strokePath (nut, juce::PathStrokeType (0.5f));

    // Threaded bushing.
    juce::Path bushing;
    bushing.addEllipse (cx - 4.4f, cy - 4.4f, 8.8f, 8.8f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3c40), cx, cy - 4.4f, juce::Colour (0xffc9ccd1), cx, cy + 4.4f, false));
    g.fillPath (bushing);
    g.setColour (juce::Colour (0xff1c1d20));
    g.strokePath (bushing, juce::PathStrokeType (0.5f));

    for (float r = 2.6f; r < 4.2f; r += 0.8f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 0.3f);
    }

    const auto bat = lever (leverUp);
    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 2, { 1, leverUp ? 1 : 2 }).drawForPath (g, bat);
    g.setGradientFill (chrome (cx - 2.6f, cx + 2.6f, cy));
    g.fillPath (bat);
    g.setColour (juce::Colour (0xff3b3d41));
    g.strokePath (bat, juce::PathStrokeType (0.35f));

    // Ball end of the bat.
    const float tipY = cy + (leverUp ? -20.8f : 20.8f);
    juce::Path ball;
    ball.addEllipse (cx - 3.1f, tipY - 3.1f, 6.2f, 6.2f);
    juce::ColourGradient ballShine (juce::Colours::white, cx - 1.0f, tipY - 1.3f, juce::Colour (0xff44474c), cx + 3.0f, tipY + 3.0f, true);
    ballShine.addColour (0.45, juce::Colour (0xffb5b9bf));
    g.setGradientFill (ballShine);
    g.fillPath (ball);
    g.setColour (juce::Colour (0xff2e3034));
    g.strokePath (ball, juce::PathStrokeType (0.4f));

    // Collar where the bat leaves the bushing.
    g.setGradientFill (chrome (cx - 3.0f, cx + 3.0f, cy));
    g.fillEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
    g.setColour (juce::Colour (0xff2e3034));
    g.drawEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f, 0.35f);
}

juce::Image SwitchArtwork::render (int resolution)
{
    return ArtworkCanvas::filmstrip (frameWidth, frameHeight, 2, 4, resolution, [] (juce::Graphics& g, int index) {
        paintFrame (g, index == 0);
    });
}
} // namespace glowstage::artwork
