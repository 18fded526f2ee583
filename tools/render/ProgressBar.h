#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace glowstage
{

/** One line of progress, redrawn in place on a terminal; draws nothing when disabled. */
class ProgressBar final
{
public:
    ProgressBar (std::ostream& stream, bool enabled);

    /** Redraws the line: fraction done in 0..1, with a short label such as "2/5 files". */
    void show (double fraction, const juce::String& label);

    /** Clears the line, so later output starts at the left margin. */
    void finish();

    /** The bar of `width` cells for a fraction, e.g. "[#####-----]  50%". */
    static juce::String render (double fraction, int width);

private:
    std::ostream& stream;
    bool enabled;
    bool drawn = false;
};

} // namespace glowstage
