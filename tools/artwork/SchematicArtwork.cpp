#include "tools/artwork/SchematicArtwork.h"
#include "tools/artwork/ArtworkLayout.h"

namespace glowstage::artwork
{
namespace
{
    const juce::Colour paperColour (0xfff3eee2);
    const juce::Colour ink (0xff1f1e1b);
    const juce::Colour captionInk (0xff2b2a26);
    const juce::Colour noteInk (0xff77736a);

    constexpr float wireWidth = 1.5f;
    constexpr float plateWidth = 2.2f;

    // Circuit coordinates (window pixels), chosen around the controls' rectangles.
    constexpr float railY = 122.0f;
    constexpr float supplyX = 136.0f;
    constexpr float tubeY = 256.0f, tubeRadius = 26.0f;
    constexpr float stageX[2] = { 244.0f, 436.0f };
    constexpr float plateNodeY[2] = { 188.0f, 198.0f };
    constexpr float cathodeNodeY = 293.0f;
    constexpr float rkX[2] = { 218.0f, 410.0f };
    // The bypass capacitor stands right of its value; its lead runs down between the two
    // read-outs of the cathode node and under the voltage read-out to reach it.
    constexpr float ckLeadX[2] = { 288.0f, 480.0f };
    constexpr float ckX[2] = { 318.0f, 510.0f };
    constexpr float ckJogY = 338.0f;
    constexpr float leaderY = 304.0f;
    constexpr float groundY = 378.0f;
    constexpr float vinX = 19.0f, rinLeft = 28.0f, rinRight = 60.0f;
    constexpr float cinX = 108.0f, rg1X = 162.0f;
    constexpr float cmidX = 306.0f, rg2X = 366.0f, dropX = 398.0f;
    constexpr float coutX = 480.0f, rg3X = 556.0f, voutX = 614.0f;

    using P = juce::Point<float>;

    struct Drawing
    {
        juce::Path wires, plates;

        void line (std::initializer_list<P> points)
        {
            auto it = points.begin();
            wires.startNewSubPath (*it);

            for (++it; it != points.end(); ++it)
                wires.lineTo (*it);
        }

        // Zig-zag body of 34 px centred on centre, between the given lead ends.
        void resistor (P from, P to, float centre, bool vertical)
        {
            constexpr float length = 34.0f, amplitude = 5.0f;
            constexpr int peaks = 6;
            const float start = centre - length * 0.5f;
            const auto at = [&] (float along, float across) {
                return vertical ? P (from.x + across, along) : P (along, from.y + across);
            };

            line ({ from, at (start, 0.0f) });
            wires.startNewSubPath (at (start, 0.0f));

            for (int i = 0; i < peaks; ++i)
                wires.lineTo (at (start + length * ((float) i + 0.5f) / (float) peaks, (i % 2 == 0 ? 1.0f : -1.0f) * amplitude));

            wires.lineTo (at (start + length, 0.0f));
            line ({ at (start + length, 0.0f), to });
        }

        // Film capacitor in a horizontal wire: two plates 6 px apart.
        void seriesCapacitor (float x, float y, float fromX, float toX)
        {
            line ({ P (fromX, y), P (x - 3.0f, y) });
            line ({ P (x + 3.0f, y), P (toX, y) });
            plates.startNewSubPath (x - 3.0f, y - 7.0f);
            plates.lineTo (x - 3.0f, y + 7.0f);
            plates.startNewSubPath (x + 3.0f, y - 7.0f);
            plates.lineTo (x + 3.0f, y + 7.0f);
        }

        // Electrolytic capacitor standing upright: straight positive plate, curved negative one.
        void electrolytic (float x, float top, float centre, float bottom)
        {
            line ({ P (x, top), P (x, centre - 3.0f) });
            plates.startNewSubPath (x - 9.0f, centre - 3.0f);
            plates.lineTo (x + 9.0f, centre - 3.0f);
            plates.startNewSubPath (x - 9.0f, centre + 5.5f);
            plates.quadraticTo (x, centre + 0.5f, x + 9.0f, centre + 5.5f);
            line ({ P (x, centre + 3.0f), P (x, bottom) });
            // Plus sign beside the positive plate.
            wires.startNewSubPath (x + 10.0f, centre - 8.0f);
            wires.lineTo (x + 14.0f, centre - 8.0f);
            wires.startNewSubPath (x + 12.0f, centre - 10.0f);
            wires.lineTo (x + 12.0f, centre - 6.0f);
        }

        void ground (float x, float y)
        {
            for (const auto& [halfWidth, dy] : { std::pair { 8.0f, 0.0f }, { 5.0f, 3.5f }, { 2.0f, 7.0f } })
            {
                wires.startNewSubPath (x - halfWidth, y + dy);
                wires.lineTo (x + halfWidth, y + dy);
            }
        }
    };

    void paintTriode (juce::Graphics& g, Drawing& d, float cx, float cy)
    {
        // A warm cathode glow inside the bulb.
        juce::ColourGradient glow (juce::Colour (0x40ff9a2e), cx, cy + 10.0f, juce::Colour (0x00ff9a2e), cx, cy - tubeRadius, true);
        g.setGradientFill (glow);
        g.fillEllipse (cx - tubeRadius, cy - tubeRadius, 2.0f * tubeRadius, 2.0f * tubeRadius);

        d.wires.addEllipse (cx - tubeRadius, cy - tubeRadius, 2.0f * tubeRadius, 2.0f * tubeRadius);

        // Plate.
        d.plates.startNewSubPath (cx - 11.0f, cy - 13.0f);
        d.plates.lineTo (cx + 11.0f, cy - 13.0f);
        d.line ({ P (cx, cy - 13.0f), P (cx, cy - tubeRadius) });

        // Grid: its lead enters from the left, the grid itself dashed across the bulb.
        d.line ({ P (cx - tubeRadius, cy), P (cx - 15.0f, cy) });

        for (float x = cx - 14.0f; x < cx + 12.0f; x += 5.0f)
        {
            d.wires.startNewSubPath (x, cy);
            d.wires.lineTo (x + 3.0f, cy);
        }

        // Indirectly heated cathode: a sleeve with turned-up ends, its lead leaving downwards.
        d.line ({ P (cx - 10.0f, cy + 10.0f), P (cx - 10.0f, cy + 13.0f), P (cx + 10.0f, cy + 13.0f), P (cx + 10.0f, cy + 10.0f) });
        d.line ({ P (cx, cy + 13.0f), P (cx, cy + tubeRadius) });
    }

    const ReadOut& readOutNamed (const char* name)
    {
        for (const auto& readOut : readOuts)
            if (juce::String (readOut.name) == name)
                return readOut;

        jassertfalse;
        return readOuts[0];
    }

    void paintText (juce::Graphics& g, const juce::Font& font, juce::Colour colour, const juce::String& text,
                    juce::Rectangle<float> area, juce::Justification justification)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, area, justification, false);
    }
} // namespace

void SchematicArtwork::paint (juce::Graphics& g, const ArtworkFonts& fonts, juce::Rectangle<int> paper)
{
    const auto sheet = paper.toFloat();
    g.setColour (paperColour);
    g.fillRoundedRectangle (sheet, 3.0f);

    // Paper darkens a little towards its edges.
    juce::ColourGradient vignette (juce::Colour (0x00000000), sheet.getCentreX(), sheet.getCentreY(),
                                   juce::Colour (0x16000000), sheet.getX(), sheet.getY(), true);
    g.setGradientFill (vignette);
    g.fillRoundedRectangle (sheet, 3.0f);

    g.setColour (ink.withAlpha (0.35f));
    g.drawRoundedRectangle (sheet.reduced (3.5f), 2.0f, 0.8f);

    Drawing d;

    // Supply rail and plate resistors.
    d.line ({ P (supplyX, railY), P (stageX[1], railY) });

    for (int s = 0; s < 2; ++s)
    {
        d.resistor (P (stageX[s], railY), P (stageX[s], plateNodeY[s]), 154.0f, true);
        d.line ({ P (stageX[s], plateNodeY[s]), P (stageX[s], tubeY - tubeRadius) });
        paintTriode (g, d, stageX[s], tubeY);

        // Cathode network: resistor on the left, bypass capacitor on the right.
        d.line ({ P (stageX[s], tubeY + tubeRadius), P (stageX[s], cathodeNodeY) });
        d.line ({ P (rkX[s], cathodeNodeY), P (ckLeadX[s], cathodeNodeY), P (ckLeadX[s], ckJogY), P (ckX[s], ckJogY) });
        d.resistor (P (rkX[s], cathodeNodeY), P (rkX[s], groundY), 351.0f, true);
        d.ground (rkX[s], groundY);
        d.electrolytic (ckX[s], ckJogY, 352.0f, groundY);
        d.ground (ckX[s], groundY);
    }

    // Input: terminal, series resistor, coupling capacitor, grid resistor to ground.
    d.resistor (P (vinX, tubeY), P (rinRight + 6.0f, tubeY), (rinLeft + rinRight) * 0.5f, false);
    d.seriesCapacitor (cinX, tubeY, rinRight + 6.0f, stageX[0] - tubeRadius);
    d.resistor (P (rg1X, tubeY), P (rg1X, 304.0f), 282.0f, true);
    d.ground (rg1X, 304.0f);

    // Interstage: plate of the first stage through the coupling capacitor to the second grid.
    d.seriesCapacitor (cmidX, plateNodeY[0], stageX[0], dropX);
    d.line ({ P (dropX, plateNodeY[0]), P (dropX, tubeY), P (stageX[1] - tubeRadius, tubeY) });
    d.resistor (P (rg2X, plateNodeY[0]), P (rg2X, 258.0f), 232.0f, true);
    d.ground (rg2X, 258.0f);

    // Output: coupling capacitor, load resistor, terminal.
    d.seriesCapacitor (coutX, plateNodeY[1], stageX[1], voutX);
    d.resistor (P (rg3X, plateNodeY[1]), P (rg3X, 276.0f), 246.0f, true);
    d.ground (rg3X, 276.0f);

    // Lines on whole coordinates run through pixel centres, so they stay sharp.
    const auto toPixelCentres = juce::AffineTransform::translation (0.5f, 0.5f);
    g.setColour (ink);
    g.strokePath (d.wires, juce::PathStrokeType (wireWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::square), toPixelCentres);
    g.strokePath (d.plates, juce::PathStrokeType (plateWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), toPixelCentres);

    for (const auto dot : { P (stageX[0], railY), P (stageX[0], plateNodeY[0]), P (rg2X, plateNodeY[0]),
                            P (stageX[1], plateNodeY[1]), P (rg3X, plateNodeY[1]), P (rg1X, tubeY),
                            P (stageX[0], cathodeNodeY), P (stageX[1], cathodeNodeY) })
        g.fillEllipse (dot.x + 0.5f - 2.6f, dot.y + 0.5f - 2.6f, 5.2f, 5.2f);

    for (const auto terminal : { P (supplyX, railY), P (vinX, tubeY), P (voutX, plateNodeY[1]) })
    {
        g.setColour (paperColour);
        g.fillEllipse (terminal.x + 0.5f - 3.6f, terminal.y + 0.5f - 3.6f, 7.2f, 7.2f);
        g.setColour (ink);
        g.drawEllipse (terminal.x + 0.5f - 3.6f, terminal.y + 0.5f - 3.6f, 7.2f, 7.2f, wireWidth);
    }

    // Arrows from above the cathode voltage read-outs to the cathode nodes; the tail stops
    // short of the grid-resistor field beside the first one.
    for (int s = 0; s < 2; ++s)
    {
        const auto& readOut = s == 0 ? readOutNamed ("bias1Label") : readOutNamed ("bias2Label");
        const float tailX = (float) (readOut.x + readOut.unitOffset) + 2.0f;
        juce::Path arrow;
        arrow.addArrow (juce::Line<float> (tailX, leaderY + 0.5f, ckLeadX[s] + 1.8f, leaderY + 0.5f), 1.2f, 5.5f, 5.5f);
        g.setColour (ink);
        g.fillPath (arrow);
    }

    const auto labelFont = fonts.sansBold (12.0f);
    paintText (g, labelFont, captionInk, "B+", { supplyX - 34.0f, railY - 8.0f, 26.0f, 16.0f }, juce::Justification::centredRight);
    paintText (g, labelFont, captionInk, "Vin", { vinX - 7.0f, tubeY - 26.0f, 30.0f, 16.0f }, juce::Justification::centredLeft);
    paintText (g, labelFont, captionInk, "Vout", { voutX - 24.0f, plateNodeY[1] - 26.0f, 36.0f, 16.0f }, juce::Justification::centredRight);

    paintText (g, fonts.sansBold (15.0f), captionInk, "ECC82 (12AU7)", { 460.0f, 104.0f, 162.0f, 18.0f }, juce::Justification::centredRight);
    paintText (g, fonts.sans (9.5f), noteInk, "two-stage common-cathode preamplifier", { 420.0f, 122.0f, 202.0f, 12.0f },
               juce::Justification::centredRight);

    // Unit symbols: the value texts of the editor end just before them.
    const auto unitFont = fonts.sans (valueFontHeight);

    for (const auto& field : valueFields)
    {
        const auto text = field.textBounds();
        paintText (g, unitFont, juce::Colours::black, juce::String::fromUTF8 (field.unit().symbol),
                   juce::Rectangle<int> (field.x + field.unitOffset, text.getY() + labelBorderTop, 30, text.getHeight() - 2 * labelBorderTop).toFloat(),
                   juce::Justification::centredLeft);
    }

    for (const auto& readOut : readOuts)
    {
        const auto box = readOut.bounds();
        paintText (g, unitFont, juce::Colours::black, readOut.unit,
                   juce::Rectangle<int> (readOut.x + readOut.unitOffset, box.getY() + labelBorderTop, 30, box.getHeight() - 2 * labelBorderTop).toFloat(),
                   juce::Justification::centredLeft);
    }
}
} // namespace glowstage::artwork
