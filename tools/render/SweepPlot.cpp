#include "tools/render/SweepPlot.h"

#include "tools/render/AnalysisPlot.h"
#include "tools/render/ParameterOption.h"

#include <cmath>

namespace glowstage
{

namespace
{
    const juce::Colour background (0xff15171c);
    const juce::Colour panel (0xff1d2026);
    const juce::Colour gridLine (0xff2c313a);
    const juce::Colour axisText (0xff9aa3b2);
    const juce::Colour title (0xffe8ebf0);
    const juce::Colour amber (0xffffb347);
    const juce::Colour teal (0xff4fd1c5);

    juce::String tick (double v)
    {
        const double m = std::abs (v);
        if (m >= 100.0 || m == 0.0)
            return juce::String ((long long) std::llround (v));
        return juce::String (v, m >= 10.0 ? 1 : (m >= 1.0 ? 2 : (m >= 0.1 ? 3 : 4)));
    }
} // namespace

void SweepPlot::drawChart (juce::Graphics& g, juce::Rectangle<float> bounds, const SweepReport& r,
                           const juce::String& caption, const std::vector<Series>& series, bool logarithmicY)
{
    g.setColour (panel);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (title);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (caption, bounds.reduced (16.0f, 8.0f).removeFromTop (24.0f), juce::Justification::centredLeft);

    auto plot = bounds.withTrimmedLeft (70.0f).withTrimmedRight (20.0f).withTrimmedTop (58.0f).withTrimmedBottom (40.0f);

    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const auto& s : series)
        for (double v : s.values)
            if (std::isfinite (v) && (! logarithmicY || v > 0.0))
            {
                low = std::min (low, v);
                high = std::max (high, v);
            }
    if (! std::isfinite (low))
    {
        g.setColour (axisText);
        g.setFont (juce::Font (14.0f));
        g.drawText ("outside the measured range at every step", plot, juce::Justification::centred);
        return;
    }
    if (high - low < 1e-9 * std::max (1.0, std::abs (high)))
    {
        low -= std::max (0.5, std::abs (low) * 0.01);
        high += std::max (0.5, std::abs (high) * 0.01);
        if (logarithmicY)
            low = std::max (low, high * 0.5);
    }
    const auto yOf = [&] (double v) {
        const double t = logarithmicY ? std::log (v / low) / std::log (high / low) : (v - low) / (high - low);
        return plot.getBottom() - (float) t * plot.getHeight();
    };
    const auto& range = r.range;
    const auto xOf = [&] (double v) {
        const double t = range.logarithmic ? std::log (v / range.from) / std::log (range.to / range.from)
                                           : (v - range.from) / (range.to - range.from);
        return plot.getX() + (float) t * plot.getWidth();
    };

    g.setFont (juce::Font (12.5f));
    for (int i = 0; i <= 4; ++i)
    {
        const double v = logarithmicY ? low * std::pow (high / low, i / 4.0) : low + (high - low) * i / 4.0;
        const float y = yOf (v);
        g.setColour (gridLine);
        g.drawHorizontalLine ((int) y, plot.getX(), plot.getRight());
        g.setColour (axisText);
        g.drawText (tick (v), juce::Rectangle<float> (bounds.getX(), y - 8.0f, 62.0f, 16.0f), juce::Justification::centredRight);
    }
    const auto& option = ParameterOption::all()[(size_t) range.parameterIndex];
    for (const auto& p : r.points)
    {
        const float x = xOf (p.value);
        g.setColour (gridLine);
        g.drawVerticalLine ((int) x, plot.getY(), plot.getBottom());
    }
    for (size_t i = 0; i < r.points.size(); i += juce::jmax<size_t> (1, r.points.size() / 6))
    {
        const float x = xOf (r.points[i].value);
        g.setColour (axisText);
        g.drawText (ComponentSweep::formatValue (range, r.points[i].value), juce::Rectangle<float> (x - 40.0f, plot.getBottom() + 4.0f, 80.0f, 16.0f),
                    juce::Justification::centred);
    }
    g.drawText (juce::String (option.name) + " (" + option.displaySymbol() + ")",
                juce::Rectangle<float> (plot.getX(), plot.getBottom() + 20.0f, plot.getWidth(), 16.0f), juce::Justification::centred);

    auto legend = bounds.reduced (16.0f, 0.0f).withTrimmedTop (32.0f).removeFromTop (18.0f);
    for (const auto& s : series)
    {
        juce::Path line;
        bool open = false;
        for (size_t i = 0; i < r.points.size(); ++i)
        {
            const double v = s.values[i];
            if (! std::isfinite (v) || (logarithmicY && v <= 0.0))
            {
                open = false;
                continue;
            }
            const juce::Point<float> point (xOf (r.points[i].value), yOf (v));
            if (open)
                line.lineTo (point);
            else
                line.startNewSubPath (point);
            open = true;
            g.setColour (s.colour);
            g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (point));
        }
        g.setColour (s.colour);
        g.strokePath (line, juce::PathStrokeType (2.0f));

        if (series.size() > 1)
        {
            g.fillRect (legend.removeFromLeft (12.0f).reduced (0.0f, 3.0f));
            legend.removeFromLeft (6.0f);
            g.setColour (axisText);
            g.setFont (juce::Font (13.0f));
            g.drawText (s.name, legend.removeFromLeft (g.getCurrentFont().getStringWidthFloat (s.name) + 18.0f),
                        juce::Justification::centredLeft);
        }
    }
}

juce::Image SweepPlot::draw (const SweepReport& r)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (20.0f);
    const auto& option = ParameterOption::all()[(size_t) r.range.parameterIndex];
    g.setColour (title);
    g.setFont (juce::Font (26.0f, juce::Font::bold));
    g.drawText ("Glowstage sweep of " + juce::String (option.name) + ": " + option.formatDisplay (r.range.from) + " to "
                    + option.formatDisplay (r.range.to),
                bounds.removeFromTop (36.0f), juce::Justification::centredLeft);
    g.setColour (axisText);
    g.setFont (juce::Font (14.5f));
    g.drawText (juce::String (r.range.steps) + " steps at " + juce::String (r.sampleRate / 1000.0, 1) + " kHz"
                    + (r.oversample > 1 ? " (circuit at " + juce::String (r.oversample) + "x)" : juce::String()),
                bounds.removeFromTop (22.0f), juce::Justification::centredLeft);
    bounds.removeFromTop (12.0f);

    const auto values = [&r] (const std::function<double (const SweepPoint&)>& read) {
        std::vector<double> v;
        for (const auto& p : r.points)
            v.push_back (read (p));
        return v;
    };

    const float gap = 16.0f;
    const float w = (bounds.getWidth() - 2.0f * gap) / 3.0f, h = (bounds.getHeight() - gap) / 2.0f;
    const auto cell = [&] (int column, int row) {
        return juce::Rectangle<float> (bounds.getX() + (float) column * (w + gap), bounds.getY() + (float) row * (h + gap), w, h);
    };

    drawChart (g, cell (0, 0), r, "Cathodes (V)",
               { { "stage 1", amber, values ([] (auto& p) { return p.stages[0].cathodeVoltage; }) },
                 // clang-format off
                 { "stage 2", teal, values ([] (auto& p) { return p.stages[1].cathodeVoltage; }) } }, false);
    drawChart (g, cell (1, 0), r, "Plates (V)",
               { { "stage 1", amber, values ([] (auto& p) { return p.stages[0].plateVoltage; }) },
                 { "stage 2", teal, values ([] (auto& p) { return p.stages[1].plateVoltage; }) } }, false);
    // clang-format on
    drawChart (g, cell (2, 0), r, "Small-signal gain at 1 kHz (dB)",
               { { "gain", amber, values ([] (auto& p) { return p.smallSignalGainDb; }) } }, false);
    drawChart (g, cell (0, 1), r, "Clip level: input at 1 % THD (dBFS)",
               { { "clip", amber, values ([] (auto& p) { return p.clipInputDbfs; }) } }, false);
    drawChart (g, cell (1, 1), r, "THD at " + juce::String (r.levelDbfs, 1) + " dBFS in (%)",
               { { "THD", amber, values ([] (auto& p) { return p.thdPercent; }) } }, true);
    drawChart (g, cell (2, 1), r, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + "3 dB points (Hz)",
               { { "low", amber, values ([] (auto& p) { return p.lowCornerHz; }) },
                 { "high", teal, values ([] (auto& p) { return p.highCornerHz; }) } },
               true);
    return image;
}

juce::String SweepPlot::write (const SweepReport& report, const juce::File& file)
{
    return AnalysisPlot::writePng (draw (report), file);
}

} // namespace glowstage
