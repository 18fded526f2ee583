#include <juce_gui_basics/juce_gui_basics.h>

#include "ArtworkCanvas.h"
#include "ArtworkFonts.h"
#include "BackgroundArtwork.h"
#include "KnobArtwork.h"
#include "MeterArtwork.h"
#include "PreviewComposer.h"
#include "SwitchArtwork.h"

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "glowstage-artwork: " << message << std::endl;
        return 1;
    }
}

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
    const auto knob = KnobArtwork::render();
    const auto switchStrip = SwitchArtwork::render();
    const auto meter = MeterArtwork::render (fonts);
    const auto background = BackgroundArtwork::render (fonts);

    for (const auto& [image, name] : { std::pair { &knob, "knob.png" }, { &switchStrip, "switch.png" },
                                       { &meter, "vumeter.png" }, { &background, "background.png" } })
    {
        const auto file = outputFolder.getChildFile (name);

        if (! ArtworkCanvas::writePng (*image, file))
            return fail ("cannot write " + file.getFullPathName());
    }

    if (previewFile != juce::File())
    {
        if (! ArtworkCanvas::writePng (PreviewComposer::compose (background, knob, switchStrip, meter), previewFile))
            return fail ("cannot write " + previewFile.getFullPathName());
    }

    return 0;
}
