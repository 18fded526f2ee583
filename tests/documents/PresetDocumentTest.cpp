#include "processor/FactoryPresets.h"
#include "tests/support/PresetCases.h"
#include "tools/presets/PresetDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using glowstage::FactoryPreset;
using glowstage::FactoryPresets;
using glowstage::PresetDocument;

// docs/presets.md is written from the table by `make presets-doc`: the page in the tree must
// still say what the table holds, and show each preset's own picture of the editor.

namespace
{
juce::File docs()
{
    return juce::File (GLOWSTAGE_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("docs");
}

const juce::String& page()
{
    static const auto text = docs().getChildFile ("presets.md").loadFileAsString();
    return text;
}

/** Pixels that differ by more than the JPEG coding could make them: a knob turned or a
        value written otherwise. */
int changedPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // clang-format off
            if (std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                            std::abs (p.getBlue() - q.getBlue()) }) > 60)
                ++count;
            // clang-format on
        }
    return count;
}

class PresetPage : public ::testing::TestWithParam<FactoryPreset>
{};
} // namespace

TEST (PresetDocument, ListsExactlyThePresetsOfTheTable)
{
    ASSERT_TRUE (page().isNotEmpty()) << docs().getFullPathName() << ": run make presets-doc";
    int sections = 0;
    for (const auto& line : juce::StringArray::fromLines (page()))
        if (line.startsWith ("## "))
        {
            EXPECT_NE (FactoryPresets::find (line.substring (3)), nullptr) << line;
            ++sections;
        }
    EXPECT_EQ (sections, (int) FactoryPresets::count) << "the page is stale: run make presets-doc";
}

TEST_P (PresetPage, SaysWhatTheTableHoldsAndShowsThePresetsOwnPicture)
{
    const auto& preset = GetParam();
    const auto heading = "\n## " + juce::String (preset.name) + "\n";
    const auto section = page().fromFirstOccurrenceOf (heading, false, false).upToFirstOccurrenceOf ("\n## ", false, false);
    ASSERT_TRUE (section.isNotEmpty()) << preset.name << " has no section: run make presets-doc";
    EXPECT_TRUE (section.contains (juce::String (juce::CharPointer_UTF8 (preset.description)))) << "the page is stale: run make presets-doc";
    EXPECT_TRUE (section.contains (PresetDocument::valueLines (preset))) << "the page is stale: run make presets-doc\n"
                                                                         << PresetDocument::valueLines (preset);
    EXPECT_TRUE (section.contains ("Analysis: small-signal gain")) << section;
    EXPECT_TRUE (section.contains ("Operating point: stage 1")) << section;

    const auto name = FactoryPresets::identifier (preset) + ".jpg";
    ASSERT_TRUE (section.contains ("(presets/" + name + ")"));
    const auto picture = juce::ImageFileFormat::loadFrom (docs().getChildFile ("presets").getChildFile (name));
    ASSERT_TRUE (picture.isValid()) << name;
    EXPECT_EQ (picture.getWidth(), 320);
    EXPECT_EQ (picture.getHeight(), 210);
    EXPECT_LT (docs().getChildFile ("presets").getChildFile (name).getSize(), 40000) << "keep the pictures small";

    // The picture is this preset's editor: close to a fresh painting of it, and further from the
    // painting of a preset whose knobs stand elsewhere.
    const auto fresh = PresetDocument::editorPicture (preset, PresetDocument::pictureScale);
    const auto& other = FactoryPresets::all()[std::strcmp (preset.name, "Lo-Fi Corner") == 0 ? 1 : 10];
    const auto different = PresetDocument::editorPicture (other, PresetDocument::pictureScale);
    const int own = changedPixels (picture, fresh);
    EXPECT_LE (own, 20) << "the picture is stale: run make presets-doc";
    EXPECT_GT (changedPixels (picture, different), 100) << other.name;
}

INSTANTIATE_TEST_SUITE_P (Table, PresetPage, testing_support::presetCases(), testing_support::presetCaseName);
