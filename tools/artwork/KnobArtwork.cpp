#include "tools/artwork/KnobArtwork.h"
#include "tools/artwork/ArtworkCanvas.h"

namespace glowstage::artwork
{
namespace
{
    constexpr float centre = 20.0f;
    constexpr float skirtRadius = 15.6f;
    constexpr float capRadius = 12.0f;
    constexpr int numKnurls = 40;

    juce::Point<float> polar (float radius, float angle)
    {
        return { centre + radius * std::sin (angle), centre - radius * std::cos (angle) };
    }

    juce::Path serratedSkirt (float rotation)
    {
        juce::Path p;
        constexpr int steps = numKnurls * 8;

        for (int i = 0; i <= steps; ++i)
        {
            const float angle = rotation + juce::MathConstants<float>::twoPi * (float) i / (float) steps;
            // Flat-topped teeth: a clipped triangle wave around the rim.
            const float phase = std::fmod ((float) i / 8.0f, 1.0f);
            const float tooth = juce::jlimit (0.0f, 1.0f, 2.2f * (1.0f - std::abs (2.0f * phase - 1.0f)) - 0.4f);
            const auto point = polar (skirtRadius - 0.75f + 0.75f * tooth, angle);

            if (i == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }

        p.closeSubPath();
        return p;
    }
} // namespace

void KnobArtwork::paintFrame (juce::Graphics& g, float angle)
{
    const auto circle = [] (float radius) {
        juce::Path p;
        p.addEllipse (centre - radius, centre - radius, 2.0f * radius, 2.0f * radius);
        return p;
    };

    // End stops: fixed to the panel, so they do not turn with the knob.
    g.setColour (juce::Colour (0xff161616));

    for (const float side : { -1.0f, 1.0f })
    {
        const float a = side * juce::degreesToRadians (stopDegrees);
        g.drawLine (juce::Line<float> (polar (17.1f, a), polar (19.4f, a)), 1.7f);
    }

    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 4, { 0, 2 }).drawForPath (g, circle (skirtRadius));

    // Knurled skirt, lit from the upper left.
    const auto skirt = serratedSkirt (angle);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5b60), centre - 8.0f, centre - 14.0f,
                                             juce::Colour (0xff0b0b0c), centre + 8.0f, centre + 15.0f, false));
    g.fillPath (skirt);

    for (int k = 0; k < numKnurls; ++k)
    {
        const float a = angle + juce::MathConstants<float>::twoPi * ((float) k + 0.5f) / (float) numKnurls;
        // Grooves facing the light catch it; the others stay in shadow.
        const float facing = std::cos (a + juce::degreesToRadians (40.0f));
        const auto groove = juce::Line<float> (polar (capRadius + 0.6f, a), polar (skirtRadius - 0.2f, a));
        g.setColour (facing > 0.0f ? juce::Colours::white.withAlpha (0.07f + 0.22f * facing)
                                   : juce::Colours::black.withAlpha (0.25f - 0.2f * facing));
        g.drawLine (groove, 0.55f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.strokePath (skirt, juce::PathStrokeType (0.45f));

    // Cap: spun metal, darker towards the lower right.
    const auto cap = circle (capRadius);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff46474c), centre - 7.0f, centre - 9.0f,
                                             juce::Colour (0xff0f0f11), centre + 7.0f, centre + 10.0f, false));
    g.fillPath (cap);

    for (float r = 2.0f; r < capRadius - 0.5f; r += 1.35f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.strokePath (circle (r), juce::PathStrokeType (0.35f));
    }

    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.2f), centre - 4.0f, centre - 6.0f,
                                juce::Colours::white.withAlpha (0.0f), centre - 4.0f + 9.0f, centre - 6.0f, true);
    g.setGradientFill (sheen);
    g.fillPath (cap);

    g.setColour (juce::Colours::black);
    g.strokePath (cap, juce::PathStrokeType (0.7f));

    juce::Path rim;
    rim.addCentredArc (centre, centre, capRadius - 0.7f, capRadius - 0.7f, 0.0f,
                       juce::degreesToRadians (-95.0f), juce::degreesToRadians (10.0f), true);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.strokePath (rim, juce::PathStrokeType (0.5f));

    // Pointer line with a faint shadow so it reads on the dark cap.
    const auto pointer = juce::Line<float> (polar (3.2f, angle), polar (capRadius - 1.2f, angle));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine (pointer, 2.6f);
    g.setColour (juce::Colour (0xfff7f7f2));
    juce::Path line;
    line.startNewSubPath (pointer.getStart());
    line.lineTo (pointer.getEnd());
    g.strokePath (line, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Image KnobArtwork::render (int resolution)
{
    return ArtworkCanvas::filmstrip (frameSize, frameSize, numFrames, 4, resolution, [] (juce::Graphics& g, int index) {
        const float degrees = startDegrees + (endDegrees - startDegrees) * (float) index / (float) (numFrames - 1);
        paintFrame (g, juce::degreesToRadians (degrees));
    });
}
} // namespace glowstage::artwork
