#include "tools/artwork/LogoArtwork.h"
#include "tools/artwork/ArtworkCanvas.h"

namespace glowstage::artwork
{
namespace
{
    const juce::Colour amberLight (0xffffd890);
    const juce::Colour amber (0xffff9a2e);
    const juce::Colour amberDeep (0xffd2560e);

    void paintTubeIcon (juce::Graphics& g, juce::Point<float> c, bool glowOnly)
    {
        // Glowing cathode sleeve on its two supports, in a glass bulb.
        juce::Path filament;
        filament.addRoundedRectangle (c.x - 2.2f, c.y - 4.0f, 4.4f, 12.0f, 2.0f);

        if (glowOnly)
        {
            g.setColour (amber);
            g.fillEllipse (c.x - 7.0f, c.y - 5.0f, 14.0f, 12.0f);
            g.strokePath (filament, juce::PathStrokeType (3.0f));
            return;
        }

        juce::Path bulb;
        bulb.addRoundedRectangle (c.x - 10.0f, c.y - 15.0f, 20.0f, 28.0f, 10.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x50ffffff), c.x - 8.0f, c.y - 14.0f, juce::Colour (0x10ffffff), c.x + 8.0f, c.y + 12.0f, false));
        g.fillPath (bulb);
        g.setColour (juce::Colour (0xffb9bdc4));
        g.strokePath (bulb, juce::PathStrokeType (1.2f));

        // Plate and grid above the heater; pins below.
        g.setColour (juce::Colour (0xff9a9ea6));
        g.fillRect (c.x - 6.0f, c.y - 10.0f, 12.0f, 2.0f);
        for (float x = -5.0f; x <= 5.0f; x += 2.5f)
            g.fillRect (c.x + x - 0.5f, c.y - 6.5f, 1.0f, 1.0f);

        g.setColour (juce::Colour (0xff9a9ea6));
        g.fillRect (c.x - 4.5f, c.y - 4.0f, 0.9f, 14.0f);
        g.fillRect (c.x + 3.6f, c.y - 4.0f, 0.9f, 14.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x, c.y + 1.0f, amber, c.x, c.y + 9.0f, true));
        g.fillPath (filament);

        g.setColour (juce::Colour (0xff80848b));
        for (const float x : { -5.0f, 0.0f, 5.0f })
            g.fillRect (c.x + x - 0.6f, c.y + 13.0f, 1.2f, 3.5f);
    }
} // namespace

void LogoArtwork::paint (juce::Graphics& g, const ArtworkFonts& fonts, juce::Rectangle<int> panel, juce::Rectangle<int> content)
{
    const auto area = panel.toFloat();

    // Black glass with a soft reflection and a thin bright bevel.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1f), area.getX(), area.getY(),
                                             juce::Colour (0xff060607), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, 4.0f);

    juce::Path reflection;
    reflection.startNewSubPath (area.getX() + 4.0f, area.getY() + 2.0f);
    reflection.lineTo (area.getRight() - 4.0f, area.getY() + 2.0f);
    reflection.lineTo (area.getRight() - 4.0f, area.getY() + 14.0f);
    reflection.quadraticTo (area.getCentreX(), area.getY() + 30.0f, area.getX() + 4.0f, area.getY() + 22.0f);
    reflection.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x14ffffff), 0.0f, area.getY(), juce::Colour (0x02ffffff), 0.0f, area.getY() + 26.0f, false));
    g.fillPath (reflection);

    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (juce::Colour (0x40ffffff));
    g.drawLine (area.getX() + 4.0f, area.getBottom() - 0.5f, area.getRight() - 4.0f, area.getBottom() - 0.5f, 1.0f);

    // Wordmark geometry.
    auto wordFont = fonts.sansBold (29.0f).withExtraKerningFactor (0.06f);
    const juce::String glow ("GLOW"), stage ("STAGE");
    const float glowWidth = wordFont.getStringWidthFloat (glow);
    const float stageWidth = wordFont.getStringWidthFloat (stage);
    const float iconWidth = 20.0f, gap = 10.0f;
    const float total = iconWidth + gap + glowWidth + stageWidth;
    const float left = (float) content.getCentreX() - total * 0.5f;
    // Wordmark and strapline together are centred on the content's middle.
    const float baseline = (float) content.getCentreY() + 3.0f;
    const float textLeft = left + iconWidth + gap;
    const juce::Point<float> iconCentre (left + iconWidth * 0.5f, baseline - 11.0f);

    // Halo: the lit parts drawn soft and wide beneath the sharp ones.
    {
        // Blurred at the pixels it lands on, so a finer picture gets a halo as smooth.
        const int resolution = juce::roundToInt (g.getInternalContext().getPhysicalPixelScaleFactor());
        juce::Image halo (juce::Image::ARGB, panel.getWidth() * resolution, panel.getHeight() * resolution, true);
        {
            juce::Graphics hg (halo);

            if (resolution != 1)
                hg.addTransform (juce::AffineTransform::scale ((float) resolution));

            hg.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()));
            hg.setFont (wordFont);
            hg.setColour (amber);
            hg.drawSingleLineText (glow, juce::roundToInt (textLeft), juce::roundToInt (baseline));
            paintTubeIcon (hg, iconCentre, true);
        }
        g.setOpacity (0.85f);
        g.drawImageTransformed (ArtworkCanvas::blurred (halo, 4.0f * (float) resolution),
                                juce::AffineTransform::scale (1.0f / (float) resolution).translated ((float) panel.getX(), (float) panel.getY()));
        g.setOpacity (1.0f);
    }

    paintTubeIcon (g, iconCentre, false);

    g.setFont (wordFont);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffff3d6), 0.0f, baseline - 21.0f, amberDeep, 0.0f, baseline + 1.0f, false));
    g.drawSingleLineText (glow, juce::roundToInt (textLeft), juce::roundToInt (baseline));

    juce::ColourGradient silver (juce::Colour (0xfff4f5f7), 0.0f, baseline - 21.0f, juce::Colour (0xff8d929a), 0.0f, baseline + 1.0f, false);
    silver.addColour (0.55, juce::Colour (0xffc4c8ce));
    g.setGradientFill (silver);
    g.drawSingleLineText (stage, juce::roundToInt (textLeft + glowWidth), juce::roundToInt (baseline));

    g.setColour (juce::Colour (0xff8e929a));
    g.setFont (fonts.sansBold (8.0f).withExtraKerningFactor (0.32f));
    g.drawText ("TWIN TRIODE PREAMPLIFIER", juce::Rectangle<float> (textLeft - 2.0f, baseline + 5.0f, glowWidth + stageWidth + 4.0f, 10.0f),
                juce::Justification::centred, false);
}
} // namespace glowstage::artwork
