#include "tools/artwork/ArtworkFonts.h"

namespace glowstage::artwork
{
ArtworkFonts::ArtworkFonts (const juce::File& fontFolder)
{
    sansFace = load (fontFolder, "DejaVuSans.ttf");
    boldFace = load (fontFolder, "DejaVuSans-Bold.ttf");
    serifBoldFace = load (fontFolder, "DejaVuSerif-Bold.ttf");
}

juce::Typeface::Ptr ArtworkFonts::load (const juce::File& folder, const juce::String& fileName)
{
    juce::MemoryBlock data;
    const auto file = folder.getChildFile (fileName);

    if (! file.loadFileAsData (data) || data.isEmpty())
    {
        if (problem.isEmpty())
            problem = "cannot read font " + file.getFullPathName();

        return juce::Typeface::Ptr (juce::Font().getTypefacePtr());
    }

    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace glowstage::artwork
