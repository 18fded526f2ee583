#pragma once

#include "tools/render/CircuitAnalyzer.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The README's comparison: the harmonics of a driven 1 kHz tone from the model at the plain
    rate, the model oversampled and ngspice, beside the output spectrum of a 5 kHz tone at both
    rates with its folded-back lines. */
class FidelityPlot final
{
public:
    struct Source
    {
        juce::String name;
        juce::Colour colour;
        double gainDb;
        std::array<double, glowstage::HarmonicRow::count> harmonicDbc;
    };

    static juce::Image draw (const juce::String& toneCaption, const std::vector<Source>& sources,
                             const juce::String& aliasCaption, const std::vector<glowstage::AliasMeasurement>& aliasing,
                             const std::vector<juce::Colour>& aliasColours, const std::vector<juce::String>& aliasNames)
    {
        constexpr int width = 1400, height = 560;
        constexpr double floorDb = -120.0;
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff15171c));

        const auto panel = [&] (juce::Rectangle<float> area, const juce::String& title) {
            g.setColour (juce::Colour (0xff1d2026));
            g.fillRoundedRectangle (area, 10.0f);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (19.0f, juce::Font::bold));
            g.drawText (title, area.reduced (18.0f, 10.0f).removeFromTop (26.0f), juce::Justification::centredLeft);
            return area.withTrimmedLeft (72.0f).withTrimmedRight (60.0f).withTrimmedTop (80.0f).withTrimmedBottom (48.0f);
        };
        const auto yOf = [&] (juce::Rectangle<float> plot, double db) {
            return plot.getBottom() - (float) ((juce::jlimit (floorDb, 0.0, db) - floorDb) / -floorDb) * plot.getHeight();
        };
        const auto grid = [&] (juce::Rectangle<float> plot) {
            g.setFont (juce::Font (13.0f));
            for (double db = 0.0; db >= floorDb; db -= 20.0)
            {
                const float y = yOf (plot, db);
                g.setColour (juce::Colour (0xff2c313a));
                g.drawHorizontalLine ((int) y, plot.getX(), plot.getRight());
                g.setColour (juce::Colour (0xff9aa3b2));
                g.drawText (juce::String ((int) db), juce::Rectangle<float> (plot.getX() - 50.0f, y - 8.0f, 42.0f, 16.0f),
                            juce::Justification::centredRight);
            }
        };
        // The axes' names: the level up the left edge of the panel, the quantity under the ticks.
        const auto axes = [&] (juce::Rectangle<float> area, juce::Rectangle<float> plot, const juce::String& x,
                               const juce::String& y) {
            g.setColour (juce::Colour (0xff9aa3b2));
            g.setFont (juce::Font (13.0f));
            g.drawText (x, juce::Rectangle<float> (plot.getX(), plot.getBottom() + 22.0f, plot.getWidth(), 18.0f),
                        juce::Justification::centred);
            juce::Graphics::ScopedSaveState saved (g);
            const float cx = area.getX() + 14.0f, cy = plot.getCentreY();
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));
            g.drawText (y, juce::Rectangle<float> (cx - plot.getHeight() * 0.5f, cy - 9.0f, plot.getHeight(), 18.0f),
                        juce::Justification::centred);
        };
        const auto legend = [&] (juce::Rectangle<float> area, const std::vector<juce::String>& names,
                                 const std::vector<juce::Colour>& colours) {
            auto row = area.reduced (18.0f, 0.0f).withTrimmedTop (42.0f).removeFromTop (20.0f);
            g.setFont (juce::Font (14.0f));
            for (size_t i = 0; i < names.size(); ++i)
            {
                g.setColour (colours[i]);
                g.fillRect (row.removeFromLeft (14.0f).reduced (0.0f, 3.0f));
                row.removeFromLeft (6.0f);
                g.setColour (juce::Colour (0xffd6dbe4));
                const float w = g.getCurrentFont().getStringWidthFloat (names[i]) + 24.0f;
                g.drawText (names[i], row.removeFromLeft (w), juce::Justification::centredLeft);
            }
        };

        auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (16.0f);
        auto left = bounds.removeFromLeft (bounds.getWidth() * 0.5f - 8.0f);
        bounds.removeFromLeft (16.0f);

        // Harmonics H2..H10, one bar per source.
        {
            const auto plot = panel (left, toneCaption);
            grid (plot);
            axes (left, plot, "harmonic of 1 kHz", "level relative to the fundamental (dBc)");
            std::vector<juce::String> names;
            std::vector<juce::Colour> colours;
            for (const auto& s : sources)
            {
                names.push_back (s.name + " " + juce::String (s.gainDb, 2) + " dB");
                colours.push_back (s.colour);
            }
            legend (left, names, colours);

            const int groups = glowstage::HarmonicRow::count - 1;
            const float groupWidth = plot.getWidth() / (float) groups;
            const float barWidth = groupWidth * 0.8f / (float) sources.size();
            for (int k = 0; k < groups; ++k)
            {
                const float x0 = plot.getX() + groupWidth * ((float) k + 0.1f);
                for (size_t s = 0; s < sources.size(); ++s)
                {
                    const float top = yOf (plot, sources[s].harmonicDbc[(size_t) k + 1]);
                    g.setColour (sources[s].colour);
                    g.fillRect (juce::Rectangle<float> (x0 + barWidth * (float) s, top, barWidth - 2.0f, plot.getBottom() - top));
                }
                g.setColour (juce::Colour (0xff9aa3b2));
                g.setFont (juce::Font (13.0f));
                g.drawText ("H" + juce::String (k + 2), juce::Rectangle<float> (x0, plot.getBottom() + 6.0f, groupWidth * 0.8f, 16.0f),
                            juce::Justification::centred);
            }
        }

        // The spectrum of the high tone: harmonics solid, folded-back lines thin, floors dashed.
        {
            const auto plot = panel (bounds, aliasCaption);
            grid (plot);
            axes (bounds, plot, "frequency (kHz)", "level relative to the 5 kHz tone (dBc)");
            std::vector<juce::String> names;
            for (size_t i = 0; i < aliasing.size(); ++i)
                names.push_back (aliasNames[i] + ": alias floor " + juce::String (aliasing[i].floorDbc, 1) + " dBc");
            legend (bounds, names, aliasColours);

            const double nyquist = aliasing.front().lines.back().frequency;
            for (size_t i = 0; i < aliasing.size(); ++i)
            {
                const float offset = ((float) i - 0.5f * (float) (aliasing.size() - 1)) * 5.0f;
                for (const auto& line : aliasing[i].lines)
                {
                    const float x = plot.getX() + (float) (line.frequency / nyquist) * plot.getWidth() + offset;
                    g.setColour (aliasColours[i].withAlpha (line.harmonic ? 1.0f : 0.85f));
                    g.fillRect (juce::Rectangle<float> (x - (line.harmonic ? 2.5f : 1.5f), yOf (plot, line.levelDbc),
                                                        line.harmonic ? 5.0f : 3.0f, plot.getBottom() - yOf (plot, line.levelDbc)));
                }
                const float y = yOf (plot, aliasing[i].floorDbc);
                const float dashes[] = { 6.0f, 5.0f };
                g.setColour (aliasColours[i]);
                g.drawDashedLine (juce::Line<float> (plot.getX(), y, plot.getRight(), y), dashes, 2, 1.2f);
            }
            g.setColour (juce::Colour (0xff9aa3b2));
            g.setFont (juce::Font (13.0f));
            for (double f = 0.0; f <= nyquist + 1.0; f += 4000.0)
                g.drawText (juce::String ((int) (f / 1000.0)),
                            juce::Rectangle<float> (plot.getX() + (float) (f / nyquist) * plot.getWidth() - 20.0f, plot.getBottom() + 6.0f, 40.0f, 16.0f),
                            juce::Justification::centred);
        }
        return image;
    }
};
