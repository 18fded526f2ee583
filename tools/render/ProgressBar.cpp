#include "tools/render/ProgressBar.h"

namespace glowstage
{

ProgressBar::ProgressBar (std::ostream& s, bool isEnabled)
    : stream (s), enabled (isEnabled)
{
}

juce::String ProgressBar::render (double fraction, int width)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const int filled = (int) std::floor (fraction * width + 1e-9);

    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) + "] "
           + juce::String ((int) std::floor (fraction * 100.0 + 1e-9)).paddedLeft (' ', 3) + "%";
}

void ProgressBar::show (double fraction, const juce::String& label)
{
    if (! enabled)
        return;

    stream << "\r" << render (fraction, 40) << "  " << label << "\x1b[K" << std::flush;
    drawn = true;
}

void ProgressBar::finish()
{
    if (enabled && drawn)
        stream << "\r\x1b[K" << std::flush;

    drawn = false;
}

} // namespace glowstage
