#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/artwork/ArtworkCanvas.h"
#include "tools/artwork/ArtworkFonts.h"
#include "tools/artwork/BackgroundArtwork.h"
#include "tools/artwork/KnobArtwork.h"
#include "tools/artwork/MeterArtwork.h"
#include "tools/artwork/PreviewComposer.h"
#include "tools/artwork/SwitchArtwork.h"

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "glowstage-artwork: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String usage ("usage: glowstage-artwork <resources folder> [--preview <png>] [--fonts <folder>]");

    juce::File outputFolder, previewFile;
    auto fontFolder = glowstage::artwork::ArtworkFonts::defaultFolder();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (arg == "--preview" && hasValue)
            previewFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--fonts" && hasValue)
            fontFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (! arg.startsWith ("-") && outputFolder == juce::File())
            outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return fail (usage);
    }

    if (outputFolder == juce::File())
        return fail (usage);

    if (! outputFolder.isDirectory())
        return fail ("no such folder: " + outputFolder.getFullPathName());

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const glowstage::artwork::ArtworkFonts fonts (fontFolder);

    if (fonts.getProblem().isNotEmpty())
        return fail (fonts.getProblem());

    using namespace glowstage::artwork;

    // Each image at one and at two pixels to the editor's unit, for screens (or zooms) that
    // show the editor at twice its size.
    for (const int resolution : { 1, 2 })
    {
        const juce::String suffix (resolution == 1 ? ".png" : "@2x.png");
        const auto knob = KnobArtwork::render (resolution);
        const auto switchStrip = SwitchArtwork::render (resolution);
        const auto meter = MeterArtwork::render (fonts, resolution);
        const auto background = BackgroundArtwork::render (fonts, resolution);

        const std::pair<const juce::Image*, const char*> images[] = {
            { &knob, "knob" },
            { &switchStrip, "switch" },
            { &meter, "vumeter" },
            { &background, "background" },
        };
        for (const auto& [image, name] : images)
        {
            const auto file = outputFolder.getChildFile (name + suffix);

            if (! ArtworkCanvas::writePng (*image, file))
                return fail ("cannot write " + file.getFullPathName());
        }

        if (resolution == 1 && previewFile != juce::File()
            && ! ArtworkCanvas::writePng (PreviewComposer::compose (background, knob, switchStrip, meter), previewFile))
            return fail ("cannot write " + previewFile.getFullPathName());
    }

    return 0;
}
