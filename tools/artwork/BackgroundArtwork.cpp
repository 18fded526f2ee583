#include "tools/artwork/BackgroundArtwork.h"
#include "tools/artwork/ArtworkCanvas.h"
#include "tools/artwork/ArtworkLayout.h"
#include "tools/artwork/LogoArtwork.h"
#include "tools/artwork/SchematicArtwork.h"

namespace glowstage::artwork
{
namespace
{
    // The drawing is in window units; the image has resolution pixels to the unit.
    void drawInUnits (juce::Graphics& g, int resolution)
    {
        if (resolution != 1)
            g.addTransform (juce::AffineTransform::scale ((float) resolution));
    }

    void paintAluminium (juce::Image& image, int resolution, juce::Rectangle<int> panel, juce::int64 seed)
    {
        {
            juce::Graphics g (image);
            drawInUnits (g, resolution);
            const auto area = panel.toFloat();
            juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 5, { 0, 2 }).drawForRectangle (g, panel);
            juce::ColourGradient metal (juce::Colour (0xffd9dbdf), 0.0f, area.getY(), juce::Colour (0xffaeb1b6), 0.0f, area.getBottom(), false);
            metal.addColour (0.5, juce::Colour (0xffc6c9cd));
            g.setGradientFill (metal);
            g.fillRoundedRectangle (area, 3.0f);
        }

        ArtworkCanvas::addBrushing (image, panel.reduced (1) * resolution, seed, 9);

        juce::Graphics g (image);
        drawInUnits (g, resolution);
        const auto area = panel.toFloat();
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawLine (area.getX() + 3.0f, area.getY() + 0.5f, area.getRight() - 3.0f, area.getY() + 0.5f, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
    }

    void paintScrew (juce::Graphics& g, juce::Point<float> c, float turn)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillEllipse (c.x - 4.2f, c.y - 3.6f, 8.4f, 8.4f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0f1f3), c.x - 2.5f, c.y - 3.0f, juce::Colour (0xff7d8086), c.x + 3.0f, c.y + 3.5f, false));
        g.fillEllipse (c.x - 3.6f, c.y - 3.6f, 7.2f, 7.2f);
        g.setColour (juce::Colour (0xff55585d));
        g.drawEllipse (c.x - 3.6f, c.y - 3.6f, 7.2f, 7.2f, 0.6f);

        // Cross slot.
        g.setColour (juce::Colour (0xff3c3e42));
        for (const float a : { turn, turn + juce::MathConstants<float>::halfPi })
            g.drawLine (c.x - 2.4f * std::cos (a), c.y - 2.4f * std::sin (a), c.x + 2.4f * std::cos (a), c.y + 2.4f * std::sin (a), 1.0f);
    }

    void paintEngraved (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area)
    {
        g.setFont (font);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.drawText (text, area.translated (0.0f, 1.0f), juce::Justification::centred, false);
        g.setColour (juce::Colour (0xff202124));
        g.drawText (text, area, juce::Justification::centred, false);
    }
} // namespace

juce::Image BackgroundArtwork::render (const ArtworkFonts& fonts, int resolution)
{
    juce::Image image (juce::Image::ARGB, windowWidth * resolution, windowHeight * resolution, true);

    {
        // Frame: dark powder-coated metal.
        juce::Graphics g (image);
        drawInUnits (g, resolution);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff303134), 0.0f, 0.0f, juce::Colour (0xff18191b), 0.0f, (float) windowHeight, false));
        g.fillAll();
    }

    ArtworkCanvas::addGrain (image, image.getBounds(), 0x5eed0001, 7);

    paintAluminium (image, resolution, controlPanel, 0x5eed0002);
    paintAluminium (image, resolution, meterPanel, 0x5eed0003);

    {
        juce::Graphics g (image);
        drawInUnits (g, resolution);

        const std::pair<juce::Point<float>, float> screws[] = {
            { { 17.0f, 14.0f }, 0.3f },
            { { 17.0f, 84.0f }, 1.1f },
            { { 183.0f, 14.0f }, 0.7f },
            { { 183.0f, 84.0f }, 0.1f },
        };
        for (const auto& [centre, turn] : screws)
            paintScrew (g, centre, turn);

        const auto captionFont = fonts.sansBold (11.5f);
        const auto switchArea = switchBounds.toFloat();
        paintEngraved (g, captionFont, "On", { switchArea.getCentreX() - 20.0f, 6.0f, 40.0f, 13.0f });
        paintEngraved (g, captionFont, "Byp", { switchArea.getCentreX() - 20.0f, 80.5f, 40.0f, 13.0f });
        paintEngraved (g, captionFont, "Drive", { driveBounds.toFloat().getCentreX() - 25.0f, 23.0f, 50.0f, 13.0f });
        paintEngraved (g, captionFont, "Out Gain", { gainBounds.toFloat().getCentreX() - 30.0f, 23.0f, 60.0f, 13.0f });

        // VU window: a recessed black bezel the meter face fits into.
        {
            const auto window = meterBounds.toFloat();
            paintEngraved (g, fonts.sansBold (7.5f).withExtraKerningFactor (0.3f), "OUTPUT LEVEL", { window.getX(), 6.5f, window.getWidth(), 10.0f });
            const auto bezel = window.expanded (4.0f);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c0c0d), 0.0f, bezel.getY(), juce::Colour (0xff3a3b3e), 0.0f, bezel.getBottom(), false));
            g.fillRoundedRectangle (bezel, 4.0f);
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            g.drawLine (bezel.getX() + 3.0f, bezel.getBottom() + 0.5f, bezel.getRight() - 3.0f, bezel.getBottom() + 0.5f, 1.0f);
            g.setColour (juce::Colour (0xff050505));
            g.fillRect (window.expanded (1.0f));
        }

        LogoArtwork::paint (g, fonts, logoPanel, logoBounds);
        SchematicArtwork::paint (g, fonts, schematicPanel);
    }

    // A fine tooth on the paper, faint enough to leave the value texts crisp.
    ArtworkCanvas::addGrain (image, schematicPanel.reduced (2) * resolution, 0x5eed0004, 3);
    return image;
}
} // namespace glowstage::artwork
