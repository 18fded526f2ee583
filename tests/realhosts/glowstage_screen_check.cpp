// Compares what an X window shows with the editor's own rendering at a given scale:
//   glowstage_screen_check <window id> <scale> [<fraction>]
// Renders a fresh editor at its defaults (as a just-opened Standalone shows it), finds it in the
// window's picture, and passes when at least the fraction (98 % unless given) of its pixels
// agree; above a scale of 1 the picture must also be sharper than the editor's 100 % rendering
// enlarged. Prints its figures; with GLOWSTAGE_SCREEN_SHOT set, also writes the window's picture
// there as a PNG, to look at when it fails.
#include "editor/PluginEditor.h"
#include "processor/GlowstageAudioProcessor.h"
#include "tests/support/ImageSharpness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>

namespace
{
juce::Image grabWindow (::Window window)
{
    juce::Image result;
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return result;

    XWindowAttributes attributes {};
    ::Window child = 0;
    int x = 0, y = 0;

    if (XGetWindowAttributes (display, window, &attributes) != 0
        && XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0)
    {
        if (auto* shot = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned int) attributes.width,
                                    (unsigned int) attributes.height, AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            const juce::Image::BitmapData data (result, juce::Image::BitmapData::writeOnly);

            for (int row = 0; row < attributes.height; ++row)
                for (int column = 0; column < attributes.width; ++column)
                {
                    const auto pixel = XGetPixel (shot, column, row);
                    // clang-format off
                    data.setPixelColour (column, row, juce::Colour ((juce::uint8) ((pixel & shot->red_mask) >> 16),
                                                                    (juce::uint8) ((pixel & shot->green_mask) >> 8),
                                                                    (juce::uint8) (pixel & shot->blue_mask)));
                    // clang-format on
                }

            XDestroyImage (shot);
        }
    }

    XCloseDisplay (display);
    return result;
}

bool alike (juce::Colour p, juce::Colour q)
{
    return std::abs (p.getRed() - q.getRed()) <= 8 && std::abs (p.getGreen() - q.getGreen()) <= 8
           && std::abs (p.getBlue() - q.getBlue()) <= 8;
}

/** Fraction of the rendering's pixels (every step-th across and down) matched at an offset. */
double fractionAlikeAt (const juce::Image& screen, const juce::Image& rendering, juce::Point<int> offset, int step)
{
    const juce::Image::BitmapData s (screen, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData r (rendering, juce::Image::BitmapData::readOnly);
    long matched = 0, total = 0;

    for (int y = 0; y < rendering.getHeight(); y += step)
        for (int x = 0; x < rendering.getWidth(); x += step)
        {
            matched += alike (s.getPixelColour (x + offset.x, y + offset.y), r.getPixelColour (x, y)) ? 1 : 0;
            ++total;
        }

    return total > 0 ? (double) matched / (double) total : 0.0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: glowstage_screen_check <window id> <scale> [<fraction>]" << std::endl;
        return 2;
    }

    const auto window = (::Window) juce::String (argv[1]).getLargeIntValue();
    const auto scale = juce::String (argv[2]).getFloatValue();
    const auto needed = argc == 4 ? juce::String (argv[3]).getDoubleValue() : 0.98;

    if (window == 0 || ! (scale >= 1.0f && scale <= 4.0f) || ! (needed > 0.0 && needed <= 1.0))
    {
        std::cerr << "glowstage_screen_check: needs a window id, a scale from 1 to 4 and a fraction up to 1" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto screen = grabWindow (window);

    if (! screen.isValid())
    {
        std::cerr << "glowstage_screen_check: cannot read window " << argv[1] << std::endl;
        return 1;
    }

    if (const auto shot = juce::SystemStats::getEnvironmentVariable ("GLOWSTAGE_SCREEN_SHOT", {}); shot.isNotEmpty())
    {
        juce::File (shot).deleteFile();
        juce::FileOutputStream out { juce::File (shot) };
        juce::PNGImageFormat().writeImageToStream (screen, out);
    }

    GlowstageAudioProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    processor.prepareToPlay (48000.0, 512);

    juce::Image rendering, single;
    {
        PluginEditor editor (processor);
        editor.stopTimer();
        editor.timerCallback();
        rendering = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        single = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        processor.editorBeingDeleted (&editor);
    }

    std::cout << "window " << screen.getWidth() << " x " << screen.getHeight() << ", editor rendered at "
              << rendering.getWidth() << " x " << rendering.getHeight() << std::endl;

    if (rendering.getWidth() > screen.getWidth() || rendering.getHeight() > screen.getHeight())
    {
        std::cerr << "glowstage_screen_check: the window is smaller than the editor at this scale" << std::endl;
        return 1;
    }

    // The editor sits somewhere below the window's title bar: where the picture matches best.
    juce::Point<int> best;
    double bestFraction = -1.0;

    for (int y = 0; y <= screen.getHeight() - rendering.getHeight(); ++y)
        for (int x = 0; x <= screen.getWidth() - rendering.getWidth(); ++x)
            if (const auto f = fractionAlikeAt (screen, rendering, { x, y }, 16); f > bestFraction)
            {
                bestFraction = f;
                best = { x, y };
            }

    const double fraction = fractionAlikeAt (screen, rendering, best, 1);
    const auto shown = screen.getClippedImage (rendering.getBounds() + best);
    const double shownEnergy = testing_support::edgeEnergy (shown);
    const double enlargedEnergy = testing_support::edgeEnergy (testing_support::blownUp (single, scale));

    std::cout << "editor found at " << best.toString() << ": " << fraction * 100.0 << " % of its pixels as rendered" << std::endl;

    if (scale > 1.0f)
        std::cout << "edge energy " << shownEnergy << " on the screen, " << enlargedEnergy << " for the 100 % rendering enlarged" << std::endl;

    if (fraction < needed)
    {
        std::cerr << "glowstage_screen_check: the window does not show the editor's rendering at " << scale << std::endl;
        return 1;
    }

    if (scale > 1.0f && ! (shownEnergy > 1.5 * enlargedEnergy))
    {
        std::cerr << "glowstage_screen_check: no sharper than the 100 % rendering enlarged" << std::endl;
        return 1;
    }

    return 0;
}
