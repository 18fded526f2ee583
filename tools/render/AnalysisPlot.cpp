#include "tools/render/AnalysisPlot.h"

#include "tools/files/OutputFile.h"

#include <cmath>

namespace glowstage
{

namespace
{
    namespace palette
    {
        const juce::Colour background (0xff15171c);
        const juce::Colour panel (0xff1d2027);
        const juce::Colour border (0xff2d313b);
        const juce::Colour grid (0xff2a2e37);
        const juce::Colour axisText (0xffa3aab6);
        const juce::Colour title (0xffeeeae4);
        const juce::Colour muted (0xff6e7683);
        const juce::Colour amber (0xffffb347);
        const juce::Colour ember (0xffff6b4a);
        const juce::Colour glow (0xffffe08a);
        const juce::Colour teal (0xff4fd1c5);
        const juce::Colour sky (0xff7aa2f7);
    } // namespace palette

    juce::Font font (float height, bool bold = false)
    {
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    }

    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    juce::String hzLabel (double f)
    {
        if (f >= 1000.0)
            return juce::String (f / 1000.0, f >= 10000.0 || std::fmod (f, 1000.0) == 0.0 ? 0 : 1) + "k";
        return juce::String ((int) std::lround (f));
    }

    juce::String numberLabel (double v)
    {
        if (std::abs (v) < 1e-9)
            return "0";
        const double magnitude = std::abs (v);
        if (magnitude >= 10.0)
            return juce::String ((long long) std::llround (v));
        return juce::String (v, magnitude >= 1.0 ? 1 : (magnitude >= 0.1 ? 2 : 3))
            .trimCharactersAtEnd ("0")
            .trimCharactersAtEnd (".");
    }

    juce::String signedText (double v, int decimals)
    {
        const double scale = std::pow (10.0, decimals);
        v = std::round (v * scale) / scale; // no "-0"
        const auto digits = decimals == 0 ? juce::String ((long long) std::llround (std::abs (v)))
                                          : juce::String (std::abs (v), decimals);
        if (v == 0.0)
            return digits;
        return (v > 0.0 ? "+" : utf8 ("\xe2\x88\x92")) + digits;
    }

    /** A smooth line through the points: quadratic pieces between the midpoints. */
    juce::Path smoothPath (const std::vector<juce::Point<float>>& points)
    {
        juce::Path path;
        if (points.empty())
            return path;

        path.startNewSubPath (points.front());
        for (size_t i = 1; i + 1 < points.size(); ++i)
            path.quadraticTo (points[i], (points[i] + points[i + 1]) * 0.5f);
        path.lineTo (points.back());
        return path;
    }
} // namespace

//==============================================================================
float AnalysisPlot::Axis::map (double value, float from, float to) const noexcept
{
    double t = logarithmic ? (std::log (value) - std::log (low)) / (std::log (high) - std::log (low))
                           : (value - low) / (high - low);
    return from + (float) t * (to - from);
}

juce::Array<double> AnalysisPlot::niceTicks (double low, double high, int targetCount)
{
    const double raw = (high - low) / juce::jmax (1, targetCount);
    const double magnitude = std::pow (10.0, std::floor (std::log10 (raw)));
    double step = magnitude;
    for (double m : { 1.0, 2.0, 2.5, 5.0, 10.0 })
        if (m * magnitude >= raw)
        {
            step = m * magnitude;
            break;
        }

    juce::Array<double> ticks;
    for (double v = std::ceil (low / step - 1e-9) * step; v <= high + step * 1e-9; v += step)
        ticks.add (std::abs (v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

juce::Rectangle<float> AnalysisPlot::drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title)
{
    g.setColour (palette::panel);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (palette::border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);

    auto inner = bounds.reduced (22.0f, 16.0f);
    g.setColour (palette::title);
    g.setFont (font (19.0f, true));
    g.drawText (title, inner.removeFromTop (26.0f), juce::Justification::centredLeft);
    return inner;
}

void AnalysisPlot::drawGrid (juce::Graphics& g, juce::Rectangle<float> area, const Axis& x, const Axis& y,
                             const juce::Array<double>& xTicks, const juce::Array<double>& yTicks,
                             const std::function<juce::String (double)>& xLabel,
                             const std::function<juce::String (double)>& yLabel,
                             const juce::String& xTitle, const juce::String& yTitle)
{
    g.setFont (font (13.5f));

    for (double t : xTicks)
    {
        const float px = x.map (t, area.getX(), area.getRight());
        g.setColour (palette::grid);
        g.drawVerticalLine ((int) std::round (px), area.getY(), area.getBottom());
        g.setColour (palette::axisText);
        g.drawText (xLabel (t), juce::Rectangle<float> (px - 40.0f, area.getBottom() + 6.0f, 80.0f, 18.0f),
                    juce::Justification::centredTop);
    }

    for (double t : yTicks)
    {
        const float py = y.map (t, area.getBottom(), area.getY());
        g.setColour (palette::grid);
        g.drawHorizontalLine ((int) std::round (py), area.getX(), area.getRight());
        g.setColour (palette::axisText);
        g.drawText (yLabel (t), juce::Rectangle<float> (area.getX() - 66.0f, py - 9.0f, 58.0f, 18.0f),
                    juce::Justification::centredRight);
    }

    g.setColour (palette::border.brighter (0.3f));
    g.drawRect (area, 1.0f);

    g.setColour (palette::axisText);
    g.setFont (font (14.5f));
    g.drawText (xTitle, juce::Rectangle<float> (area.getX(), area.getBottom() + 26.0f, area.getWidth(), 20.0f),
                juce::Justification::centred);

    // The y title, turned to read upwards along the axis.
    juce::Graphics::ScopedSaveState state (g);
    const auto centre = juce::Point<float> (area.getX() - 82.0f, area.getCentreY());
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.drawText (yTitle, juce::Rectangle<float> (centre.x - area.getHeight() * 0.5f, centre.y - 10.0f, area.getHeight(), 20.0f),
                juce::Justification::centred);
}

void AnalysisPlot::drawLegend (juce::Graphics& g, juce::Rectangle<float> row, const juce::StringArray& labels,
                               const juce::Array<juce::Colour>& colours)
{
    // One row of swatches and labels, right-aligned under the panel title.
    g.setFont (font (13.5f));
    float total = 0.0f;
    juce::Array<float> widths;
    for (const auto& label : labels)
    {
        widths.add (g.getCurrentFont().getStringWidthFloat (label) + 30.0f + 18.0f);
        total += widths.getLast();
    }

    float x = row.getRight() - total;
    for (int i = 0; i < labels.size(); ++i)
    {
        g.setColour (colours[i]);
        g.fillRoundedRectangle (x, row.getCentreY() - 2.0f, 22.0f, 4.0f, 2.0f);
        g.setColour (palette::title);
        g.drawText (labels[i], juce::Rectangle<float> (x + 30.0f, row.getY(), widths[i] - 30.0f, row.getHeight()),
                    juce::Justification::centredLeft);
        x += widths[i];
    }
}

//==============================================================================
void AnalysisPlot::drawTransfer (juce::Graphics& g, juce::Rectangle<float> bounds, const AnalysisReport& report)
{
    auto inner = drawPanel (g, bounds, utf8 ("Transfer curve \xc2\xb7 last ") + juce::String (CircuitAnalyzer::transferCycles) + " cycles at " + CircuitAnalyzer::frequencyText (report.testFrequency));
    const auto legendRow = inner.removeFromTop (24.0f);
    const auto area = inner.withTrimmedLeft (84.0f).withTrimmedBottom (50.0f).withTrimmedTop (8.0f).withTrimmedRight (8.0f);

    double inPeak = 0.0, outPeak = 0.0;
    for (const auto& curve : report.transfer)
        for (size_t i = 0; i < curve.input.size(); ++i)
        {
            inPeak = juce::jmax (inPeak, (double) std::abs (curve.input[i]));
            outPeak = juce::jmax (outPeak, (double) std::abs (curve.output[i]));
        }
    inPeak = juce::jmax (inPeak, 1e-6) * 1.08;
    outPeak = juce::jmax (outPeak, 1e-9) * 1.15;

    const Axis x { -inPeak, inPeak, false };
    const Axis y { -outPeak, outPeak, false };
    drawGrid (g, area, x, y, niceTicks (-inPeak, inPeak, 8), niceTicks (-outPeak, outPeak, 8), numberLabel, numberLabel,
              "input sample value (full scale = 1)", "output sample value (full scale = 1)");

    g.saveState();
    g.reduceClipRegion (area.toNearestInt());

    // The small-signal gain as a straight line: where the curve leaves it, the circuit compresses.
    const double slope = std::pow (10.0, report.smallSignalGainDb / 20.0);
    const juce::Line<float> linear (x.map (-inPeak, area.getX(), area.getRight()), y.map (-inPeak * slope, area.getBottom(), area.getY()),
                                    x.map (inPeak, area.getX(), area.getRight()), y.map (inPeak * slope, area.getBottom(), area.getY()));
    const float dashes[] = { 7.0f, 6.0f };
    g.setColour (palette::muted);
    g.drawDashedLine (linear, dashes, 2, 1.5f);

    const juce::Colour colours[] = { palette::teal, palette::amber, palette::ember };
    juce::StringArray labels;
    juce::Array<juce::Colour> legendColours;

    for (size_t c = 0; c < report.transfer.size(); ++c)
    {
        const auto& curve = report.transfer[c];
        std::vector<juce::Point<float>> points;
        for (size_t i = 0; i < curve.input.size(); ++i)
            points.emplace_back (x.map (curve.input[i], area.getX(), area.getRight()),
                                 y.map (curve.output[i], area.getBottom(), area.getY()));
        const auto path = smoothPath (points);

        const auto colour = colours[c % 3];
        g.setColour (colour.withAlpha (0.18f));
        g.strokePath (path, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        labels.add (signedText (curve.inputDbfs, 0) + " dBFS in");
        legendColours.add (colour);
    }

    labels.add ("small-signal gain");
    legendColours.add (palette::muted);
    g.restoreState();
    drawLegend (g, legendRow, labels, legendColours);
}

void AnalysisPlot::drawHarmonics (juce::Graphics& g, juce::Rectangle<float> bounds, const AnalysisReport& report)
{
    auto inner = drawPanel (g, bounds, "Harmonic spectrum " + utf8 ("\xc2\xb7 ") + CircuitAnalyzer::frequencyText (report.testFrequency) + " tone");
    const auto legendRow = inner.removeFromTop (24.0f);
    const auto area = inner.withTrimmedLeft (84.0f).withTrimmedBottom (50.0f).withTrimmedTop (8.0f).withTrimmedRight (8.0f);

    const double floorDb = -120.0;
    const Axis y { floorDb, 0.0, false };
    const Axis x { 1.5, 10.5, false };

    juce::Array<double> xTicks;
    for (int k = 2; k <= HarmonicRow::count; ++k)
        xTicks.add (k);

    // Grid lines between the groups, labels under them.
    g.setFont (font (13.5f));
    for (double t : niceTicks (floorDb, 0.0, 8))
    {
        const float py = y.map (t, area.getBottom(), area.getY());
        g.setColour (palette::grid);
        g.drawHorizontalLine ((int) std::round (py), area.getX(), area.getRight());
        g.setColour (palette::axisText);
        g.drawText (juce::String ((int) t), juce::Rectangle<float> (area.getX() - 66.0f, py - 9.0f, 58.0f, 18.0f),
                    juce::Justification::centredRight);
    }
    for (int k = 2; k <= HarmonicRow::count; ++k)
    {
        const float px = x.map (k, area.getX(), area.getRight());
        g.setColour (palette::axisText);
        g.drawText ("H" + juce::String (k) + "  " + hzLabel (k * report.testFrequency),
                    juce::Rectangle<float> (px - 40.0f, area.getBottom() + 6.0f, 80.0f, 18.0f), juce::Justification::centredTop);
    }
    drawGrid (g, area, x, y, {}, {}, numberLabel, numberLabel, "harmonic (frequency in Hz)",
              "level relative to the fundamental (dBc)");

    // A few levels from clean to driven.
    const double wanted[] = { -20.0, -6.0, 0.0, 12.0 };
    const juce::Colour colours[] = { palette::sky, palette::teal, palette::amber, palette::ember };
    std::vector<const HarmonicRow*> rows;
    for (double level : wanted)
        for (const auto& row : report.levels)
            if (std::abs (row.inputDbfs - level) < 0.5)
                rows.push_back (&row);

    const float groupWidth = (area.getWidth() / 9.0f) * 0.78f;
    const float barWidth = groupWidth / (float) juce::jmax<size_t> (1, rows.size());
    juce::StringArray labels;
    juce::Array<juce::Colour> legendColours;

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto colour = colours[r % 4];
        for (int k = 2; k <= HarmonicRow::count; ++k)
        {
            const double db = rows[r]->harmonicDbc[(size_t) k - 1];
            if (! std::isfinite (db))
                continue;

            const float left = x.map (k, area.getX(), area.getRight()) - groupWidth * 0.5f + barWidth * (float) r;
            const float top = y.map (juce::jlimit (floorDb, 0.0, db), area.getBottom(), area.getY());
            const juce::Rectangle<float> bar (left + 1.0f, top, barWidth - 2.0f, area.getBottom() - top);
            g.setGradientFill (juce::ColourGradient (colour, bar.getX(), bar.getY(), colour.withAlpha (0.35f),
                                                     bar.getX(), bar.getBottom(), false));
            g.fillRect (bar);
            g.setColour (colour.brighter (0.4f));
            g.fillRect (bar.withHeight (2.0f));
        }

        const double thd = rows[r]->thdPercent;
        labels.add (signedText (rows[r]->inputDbfs, 0) + " dBFS: THD "
                    + juce::String (thd, thd < 0.1 ? 3 : (thd < 10.0 ? 2 : 1))
                    + " %");
        legendColours.add (colour);
    }

    drawLegend (g, legendRow, labels, legendColours);
}

void AnalysisPlot::drawResponse (juce::Graphics& g, juce::Rectangle<float> bounds, const AnalysisReport& report)
{
    const auto title = "Frequency response " + utf8 ("\xc2\xb7 ") + signedText (report.smallSignalDbfs, 0) + " dBFS in, relative to "
                       + CircuitAnalyzer::frequencyText (report.testFrequency);
    auto inner = drawPanel (g, bounds, title);
    inner.removeFromTop (8.0f);
    const auto area = inner.withTrimmedLeft (84.0f).withTrimmedBottom (50.0f).withTrimmedTop (8.0f).withTrimmedRight (8.0f);

    double lowest = -6.0, highest = 3.0;
    for (const auto& p : report.response)
    {
        lowest = juce::jmin (lowest, p.gainDb);
        highest = juce::jmax (highest, p.gainDb);
    }
    lowest = std::floor ((lowest - 1.0) / 3.0) * 3.0;
    highest = std::ceil ((highest + 1.0) / 3.0) * 3.0;

    const Axis x { report.bandLowHz, report.bandHighHz, true };
    const Axis y { lowest, highest, false };

    juce::Array<double> xTicks;
    for (double decade = 10.0; decade <= 100000.0; decade *= 10.0)
        for (double m : { 1.0, 2.0, 5.0 })
            if (m * decade >= report.bandLowHz * 0.999 && m * decade <= report.bandHighHz * 1.001)
                xTicks.add (m * decade);

    const auto gainLabel = [] (double v) { return (v > 0.0 ? "+" : "") + numberLabel (v); };
    drawGrid (g, area, x, y, xTicks, niceTicks (lowest, highest, 7), hzLabel, gainLabel, "frequency (Hz)", "gain (dB)");

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toNearestInt());

    const float dashes[] = { 6.0f, 6.0f };
    const float minus3 = y.map (-3.0, area.getBottom(), area.getY());
    g.setColour (palette::muted);
    g.drawDashedLine ({ area.getX(), minus3, area.getRight(), minus3 }, dashes, 2, 1.2f);

    juce::Path path;
    for (size_t i = 0; i < report.response.size(); ++i)
    {
        const juce::Point<float> p (x.map (report.response[i].frequency, area.getX(), area.getRight()),
                                    y.map (report.response[i].gainDb, area.getBottom(), area.getY()));
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    g.setColour (palette::amber.withAlpha (0.18f));
    g.strokePath (path, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (palette::amber);
    g.strokePath (path, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (font (14.0f));
    for (double corner : { report.lowCornerHz, report.highCornerHz })
    {
        if (! std::isfinite (corner))
            continue;

        const float px = x.map (corner, area.getX(), area.getRight());
        g.setColour (palette::glow);
        g.fillEllipse (px - 5.0f, minus3 - 5.0f, 10.0f, 10.0f);
        g.setColour (palette::glow.withAlpha (0.5f));
        g.drawVerticalLine ((int) std::round (px), minus3, area.getBottom());
        g.setColour (palette::title);
        const bool nearRight = px > area.getRight() - 190.0f;
        g.drawText (utf8 ("\xe2\x88\x92") + "3 dB at " + CircuitAnalyzer::frequencyText (corner),
                    juce::Rectangle<float> (nearRight ? px - 188.0f : px + 10.0f, minus3 + 6.0f, 180.0f, 20.0f),
                    nearRight ? juce::Justification::centredRight : juce::Justification::centredLeft);
    }

    if (! std::isfinite (report.highCornerHz))
    {
        g.setColour (palette::axisText);
        g.drawText (utf8 ("flat to ") + CircuitAnalyzer::frequencyText (report.bandHighHz) + utf8 (": upper \xe2\x88\x92") + "3 dB point above the band",
                    area.reduced (12.0f, 10.0f), juce::Justification::bottomRight);
    }
}

void AnalysisPlot::drawSummary (juce::Graphics& g, juce::Rectangle<float> bounds, const AnalysisReport& r)
{
    auto inner = drawPanel (g, bounds, "Operating point");
    inner.removeFromTop (6.0f);

    const float columns[] = { 0.0f, 86.0f, 168.0f, 260.0f, 346.0f };
    const char* headings[] = { "", "grid V", "cathode V", "plate V", "plate mA" };

    const auto row = [&] (const juce::StringArray& cells, juce::Colour colour, bool bold) {
        auto line = inner.removeFromTop (26.0f);
        g.setColour (colour);
        g.setFont (font (15.0f, bold));
        for (int c = 0; c < cells.size(); ++c)
        {
            const float right = c + 1 < cells.size() ? columns[c + 1] + 70.0f : line.getWidth();
            const auto cell = juce::Rectangle<float> (line.getX() + columns[c], line.getY(), right - columns[c], line.getHeight());
            g.drawText (cells[c], c == 0 ? cell : cell.withTrimmedRight (cell.getWidth() - 70.0f),
                        c == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight);
        }
    };

    row ({ headings[0], headings[1], headings[2], headings[3], headings[4] }, palette::axisText, false);
    for (size_t s = 0; s < r.stages.size(); ++s)
    {
        const auto& p = r.stages[s];
        const auto cell = [] (double v, int decimals) {
            const double scale = std::pow (10.0, decimals);
            return juce::String (std::round (v * scale) / scale + 0.0, decimals); // + 0.0: no "-0.000"
        };
        row ({ "stage " + juce::String ((int) s + 1), cell (p.gridVoltage, 3), cell (p.cathodeVoltage, 3),
               cell (p.plateVoltage, 2), cell (p.plateCurrent * 1000.0, 3) },
             palette::title, false);
    }

    inner.removeFromTop (10.0f);
    g.setColour (palette::border);
    g.drawHorizontalLine ((int) inner.getY(), inner.getX(), inner.getRight());
    inner.removeFromTop (10.0f);

    const auto fact = [&] (const juce::String& name, const juce::String& value) {
        auto line = inner.removeFromTop (25.0f);
        g.setFont (font (15.0f));
        g.setColour (palette::axisText);
        g.drawText (name, line.removeFromLeft (200.0f), juce::Justification::centredLeft);
        g.setColour (palette::title);
        g.drawText (value, line, juce::Justification::centredLeft);
    };

    fact ("cathode corners", juce::String (r.cathodeCorner1, 2) + " Hz, " + juce::String (r.cathodeCorner2, 2) + " Hz");
    fact ("gain at " + CircuitAnalyzer::frequencyText (r.testFrequency), signedText (r.smallSignalGainDb, 2) + " dB output/input");
    fact ("circuit voltage gain", signedText (r.circuitGainDb, 2) + " dB");
    fact (utf8 ("\xe2\x88\x92") + "3 dB points",
          (std::isfinite (r.lowCornerHz) ? CircuitAnalyzer::frequencyText (r.lowCornerHz) : "below " + CircuitAnalyzer::frequencyText (r.bandLowHz)) + ", "
              + (std::isfinite (r.highCornerHz) ? CircuitAnalyzer::frequencyText (r.highCornerHz) : "above " + CircuitAnalyzer::frequencyText (r.bandHighHz)));
    fact ("clips (THD 1 %) at",
          std::isfinite (r.clipInputDbfs) ? signedText (r.clipInputDbfs, 1) + " dBFS in, " + signedText (r.clipOutputDbfs, 1) + " dBFS out"
                                          : juce::String ("outside the measured levels"));

    // THD at a quiet, a nominal and a hot level, as the table has them.
    const auto thdAt = [&r] (double level) -> juce::String {
        for (const auto& measured : r.levels)
            if (std::abs (measured.inputDbfs - level) < 0.5)
                return juce::String (measured.thdPercent, measured.thdPercent < 1.0 ? 2 : 1) + " %";
        return "-";
    };
    fact ("THD at " + signedText (-40.0, 0) + " / " + signedText (-20.0, 0) + " dBFS", thdAt (-40.0) + "  /  " + thdAt (-20.0));
    fact ("THD at 0 / " + signedText (12.0, 0) + " dBFS", thdAt (0.0) + "  /  " + thdAt (12.0));

    // The strongest folded-back line of each high tone, at each of its levels.
    for (double frequency : CircuitAnalyzer::aliasFrequencies)
    {
        juce::StringArray levels, floors;
        for (const auto& a : r.aliasing)
            if (std::abs (a.frequency - frequency) < 1.0)
            {
                levels.add (signedText (a.inputDbfs, 0));
                floors.add (signedText (a.floorDbc, 1));
            }
        if (! levels.isEmpty())
            fact ("alias " + hzLabel (frequency) + "Hz at " + levels.joinIntoString (" / ") + " dBFS",
                  floors.joinIntoString ("  /  ") + " dBc");
    }

    inner.removeFromTop (8.0f);
    g.setFont (font (13.5f));
    g.setColour (palette::muted);
    g.drawFittedText (r.settings.isEmpty() ? juce::String ("default component values")
                                           : "settings: " + r.settings.joinIntoString (", "),
                      inner.toNearestInt(), juce::Justification::topLeft, 4);
}

//==============================================================================
juce::Image AnalysisPlot::draw (const AnalysisReport& report)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.setGradientFill (juce::ColourGradient (palette::background.brighter (0.08f), 0.0f, 0.0f,
                                             palette::background, 0.0f, (float) height, false));
    g.fillAll();

    auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (24.0f);

    // Header: name, rate, the three numbers one looks for first.
    auto header = bounds.removeFromTop (64.0f);
    g.setColour (palette::amber);
    g.fillRoundedRectangle (header.getX(), header.getY() + 8.0f, 6.0f, 46.0f, 3.0f);
    g.setColour (palette::title);
    g.setFont (font (30.0f, true));
    g.drawText ("Glowstage circuit analysis", header.withTrimmedLeft (20.0f).removeFromTop (38.0f), juce::Justification::centredLeft);
    g.setColour (palette::axisText);
    g.setFont (font (15.5f));
    g.drawText ("two-stage ECC82 preamp " + utf8 ("\xc2\xb7 ") + juce::String (report.sampleRate / 1000.0, 1) + " kHz "
                    + (report.oversample > 1 ? "(circuit at " + juce::String (report.oversample) + "x) " : juce::String())
                    + utf8 ("\xc2\xb7 ") + (report.settings.isEmpty() ? juce::String ("default settings") : report.settings.joinIntoString (", ")),
                header.withTrimmedLeft (20.0f).withTrimmedTop (38.0f), juce::Justification::centredLeft);

    g.setFont (font (17.0f, true));
    g.setColour (palette::glow);
    g.drawText ("gain " + signedText (report.smallSignalGainDb, 1) + " dB   " + utf8 ("\xc2\xb7   ") + "clip "
                    + (std::isfinite (report.clipInputDbfs) ? signedText (report.clipInputDbfs, 1) + " dBFS" : juce::String ("-"))
                    + "   " + utf8 ("\xc2\xb7   ") + "bias " + juce::String (report.stages[0].cathodeVoltage, 2) + " V / "
                    + juce::String (report.stages[1].cathodeVoltage, 2) + " V",
                header, juce::Justification::centredRight);

    bounds.removeFromTop (14.0f);
    const float gap = 20.0f;
    auto top = bounds.removeFromTop ((bounds.getHeight() - gap) * 0.54f);
    bounds.removeFromTop (gap);
    auto bottom = bounds;

    drawTransfer (g, top.removeFromLeft ((top.getWidth() - gap) * 0.5f), report);
    top.removeFromLeft (gap);
    drawHarmonics (g, top, report);

    drawResponse (g, bottom.removeFromLeft (bottom.getWidth() * 0.66f), report);
    bottom.removeFromLeft (gap);
    drawSummary (g, bottom, report);

    return image;
}

juce::String AnalysisPlot::write (const AnalysisReport& report, const juce::File& file)
{
    return writePng (draw (report), file);
}

juce::String AnalysisPlot::writePng (const juce::Image& plot, const juce::File& file)
{
    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (plot, png))
        return file.getFullPathName() + ": the plot could not be encoded";

    return OutputFile::writeWhole (file, png.getData(), png.getDataSize());
}

} // namespace glowstage
