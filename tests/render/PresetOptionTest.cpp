#include "tests/render/RenderHarness.h"

#include "processor/FactoryPresets.h"
#include "processor/ParameterTable.h"
#include "tests/support/PresetCases.h"
#include "tools/render/ParameterOption.h"
#include "tools/render/RenderOptions.h"

#include <cstdio>

using namespace testing_support;
using glowstage::FactoryPreset;
using glowstage::FactoryPresets;

namespace
{
constexpr double rate = 44100.0;

juce::String path (const juce::File& f) { return f.getFullPathName(); }

/** The options that give every value of the preset, typed as absolute values with units. */
juce::StringArray optionsFor (const FactoryPreset& preset)
{
    juce::StringArray arguments;
    for (const auto& option : glowstage::ParameterOption::all())
    {
        const float value = preset.values[(size_t) option.parameterIndex];
        juce::String text;
        if (! option.takesValue())
        {
            arguments.add (value >= 0.5f ? "--no-bypass" : "--bypass");
            continue;
        }
        if (option.displayUnit().decibels)
        {
            char number[40];
            std::snprintf (number, sizeof (number), "%.17g", option.toDisplay (value));
            text = juce::String (number) + "dB";
        }
        else
        {
            // The unit typed in ASCII: "ohm" for the resistors.
            const bool resistance = option.measures (glowstage::units::kiloohm);
            text = glowstage::ParameterOption::shortestText (value) + (resistance ? "ohm" : option.displayUnit().plainSymbol);
        }
        arguments.addArray ({ juce::String ("--") + option.name, text });
    }
    return arguments;
}

class PresetOption : public ::testing::TestWithParam<FactoryPreset>
{};
} // namespace

// A preset renders exactly what its seventeen values typed as options render, and what a
// processor given the values directly makes of the file.
TEST_P (PresetOption, RendersBitEqualToTheSameValuesGivenAsOptions)
{
    const auto& preset = GetParam();
    const auto folder = freshFolder ("preset_" + FactoryPresets::identifier (preset));
    const auto in = folder.getChildFile ("in.wav");
    const auto input = testSignal (2, 4410 + 37, rate);
    writeWav (in, input, rate);

    // The typed values are exactly the table's, or the comparison would prove nothing.
    const auto typed = optionsFor (preset);
    glowstage::RenderOptions parsed;
    ASSERT_EQ (glowstage::RenderOptions::parse (typed, parsed), "");
    ASSERT_EQ (parsed.settings.size(), preset.values.size());
    for (const auto& s : parsed.settings)
        ASSERT_EQ (s.plainValue, preset.values[(size_t) s.parameterIndex]) << glowstage::parameterTable[(size_t) s.parameterIndex].identifier;

    const auto byPreset = folder.getChildFile ("preset.wav"), byOptions = folder.getChildFile ("options.wav");
    const auto first = runLibrary ({ "-q", "--preset", preset.name, path (in), "-o", path (byPreset) });
    ASSERT_EQ (first.exitCode, 0) << first.err;
    auto arguments = typed;
    arguments.addArray ({ "-q", path (in), "-o", path (byOptions) });
    const auto second = runLibrary (arguments);
    ASSERT_EQ (second.exitCode, 0) << second.err;

    juce::AudioBuffer<float> a, b;
    double rateA = 0.0, rateB = 0.0;
    ASSERT_TRUE (readAudio (byPreset, a, rateA));
    ASSERT_TRUE (readAudio (byOptions, b, rateB));
    int channel = 0;
    EXPECT_EQ (firstDifference (a, b, channel), -1) << "channel " << channel;

    const auto direct = processDirectly (input, rate, 512, [&] (GlowstageAudioProcessor& p) { FactoryPresets::applyTo (preset, p); });
    EXPECT_EQ (firstDifference (a, direct, channel), -1) << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P (Table, PresetOption, testing_support::presetCases(), testing_support::presetCaseName);

TEST (PresetOptions, ListNamesEveryPresetWithItsDescription)
{
    const auto result = runProgram ({ "--list-presets" }, freshFolder ("preset_list"));
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_EQ (lineCount (result.out), (int) FactoryPresets::count);

    const auto lines = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
    for (size_t i = 0; i < FactoryPresets::count; ++i)
    {
        const auto& preset = FactoryPresets::all()[i];
        EXPECT_TRUE (lines[(int) i].startsWith (preset.name)) << lines[(int) i];
        EXPECT_TRUE (lines[(int) i].endsWith (juce::CharPointer_UTF8 (preset.description))) << lines[(int) i];
    }
    // The units as --help and the editor write them.
    for (const auto* spelling : { "Ohm", "uF" })
        EXPECT_EQ (result.out.find (spelling), std::string::npos) << spelling << " in\n"
                                                                  << result.out;
    EXPECT_NE (result.out.find ("10 k\xce\xa9 plates"), std::string::npos) << result.out;
    EXPECT_NE (result.out.find ("47 \xc2\xb5"
                                "F"),
               std::string::npos)
        << result.out;
}

TEST (PresetOptions, NamesMatchWithoutRegardToCaseOrAsIdentifiers)
{
    for (const auto* name : { "lead sustain", "LEAD SUSTAIN", "lead-sustain", " Lead Sustain " })
    {
        glowstage::RenderOptions parsed;
        EXPECT_EQ (glowstage::RenderOptions::parse ({ "--preset", name, "x.wav" }, parsed), "") << name;
    }
}

TEST (PresetOptions, UnknownNameIsOneLineListingEveryName)
{
    const auto folder = freshFolder ("preset_unknown");
    const auto in = folder.getChildFile ("in.wav");
    writeWav (in, testSignal (1, 441, rate), rate);
    const auto out = folder.getChildFile ("out.wav");

    const auto result = runProgram ({ "--preset", "Brown Sound", path (in), "-o", path (out) }, freshFolder ("preset_unknown_streams"));
    EXPECT_EQ (result.exitCode, glowstage::RenderCommand::exitUsage);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (lineCount (result.err), 1) << result.err;
    EXPECT_NE (result.err.find ("no preset is named 'Brown Sound'"), std::string::npos) << result.err;
    for (const auto& preset : FactoryPresets::all())
        EXPECT_NE (result.err.find (std::string ("\"") + preset.name + "\""), std::string::npos) << preset.name;
    EXPECT_FALSE (out.exists());
}

TEST (PresetOptions, PresetAndStateExcludeEachOtherAndLaterSettingsWin)
{
    glowstage::RenderOptions parsed;
    EXPECT_NE (glowstage::RenderOptions::parse ({ "--preset", "Fat", "--state", "s.bin", "x.wav" }, parsed), "");
    EXPECT_NE (glowstage::RenderOptions::parse ({ "--preset", "x.wav" }, parsed), "");
    EXPECT_NE (glowstage::RenderOptions::parse ({ "--list-presets=1" }, parsed), "");

    // The preset comes first, whatever the order on the line; the options then change it.
    const auto folder = freshFolder ("preset_then_option");
    const auto state = folder.getChildFile ("state.bin");
    const auto result = runLibrary ({ "--ub", "123V", "--preset", "Fat", "--save-state", path (state) });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("preset Fat"), std::string::npos) << result.out;

    GlowstageAudioProcessor p;
    juce::MemoryBlock chunk;
    ASSERT_TRUE (state.loadFileAsData (chunk));
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    const auto& fat = *FactoryPresets::find ("Fat");
    EXPECT_EQ (p.floatParameter (glowstage::ubIndex)->get(), 123.0f);
    EXPECT_EQ (p.floatParameter (glowstage::cinIndex)->get(), fat.values[glowstage::cinIndex]);
    EXPECT_EQ (p.floatParameter (glowstage::ck1Index)->get(), fat.values[glowstage::ck1Index]);
    EXPECT_EQ (p.floatParameter (glowstage::rinIndex)->get(), fat.values[glowstage::rinIndex]);
}

// The analysis of a preset is the analysis of its values.
TEST (PresetOptions, AnalysisOfAPresetIsThatOfItsValues)
{
    const auto& preset = *FactoryPresets::find ("Cold Bias");
    const auto byPreset = runLibrary ({ "--analyze", "--preset", preset.name, "-j", "2" });
    auto arguments = optionsFor (preset);
    arguments.addArray ({ "--analyze", "-j", "2" });
    const auto byOptions = runLibrary (arguments);
    ASSERT_EQ (byPreset.exitCode, 0) << byPreset.err;
    ASSERT_EQ (byOptions.exitCode, 0) << byOptions.err;

    // The title and the figures; the settings' echo between them says how they were given.
    const auto report = [] (const std::string& text) {
        return text.substr (0, text.find ('\n')) + text.substr (text.find ("\nsmall-signal gain"));
    };
    EXPECT_EQ (byPreset.out.rfind ("Glowstage circuit analysis", 0), 0u) << byPreset.out;
    EXPECT_EQ (report (byPreset.out), report (byOptions.out));
    EXPECT_NE (byPreset.out.find ("operating point"), std::string::npos);
}
