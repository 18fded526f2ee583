// glowstage-pluck: the renderer's conventions for options and names. Each case names what it
// shows; the program runs in its own folder, so that a stray file would be seen there.

#include "tests/render/RenderHarness.h"

using namespace testing_support;

namespace
{
struct PluckCase
{
    const char* name;
    std::vector<const char*> arguments;
    int exitCode;
    const char* out;     // in standard output, or nullptr for none at all
    const char* err;     // in the error stream, or nullptr for none at all
    const char* written; // the one file the folder holds afterwards, or nullptr for none
    const char* format;  // what that file holds, as the framework names it
};

void PrintTo (const PluckCase& c, std::ostream* os) { *os << c.name; }

const PluckCase pluckCases[] = {
    { "help", { "--help" }, 0, "usage: glowstage-pluck [--] OUT", nullptr, nullptr, nullptr },
    { "short_help", { "-h" }, 0, "usage: glowstage-pluck [--] OUT", nullptr, nullptr, nullptr },
    { "wav", { "take.wav" }, 0, nullptr, nullptr, "take.wav", "WAV file" },
    { "flac_by_name", { "take.flac" }, 0, nullptr, nullptr, "take.flac", "FLAC file" },
    { "aiff_by_name", { "take.aif" }, 0, nullptr, nullptr, "take.aif", "AIFF file" },
    { "name_that_fits_no_container", { "take.mp3" }, 0, nullptr, ".mp3 is not a name for 24-bit WAV data, which is what it holds; name it .wav", "take.mp3", "WAV file" },
    { "unknown_option", { "--rate", "48000" }, 2, nullptr, "glowstage-pluck: unknown option '--rate' (see --help)", nullptr, nullptr },
    { "no_output", {}, 2, nullptr, "glowstage-pluck: no output file (see --help)", nullptr, nullptr },
    { "two_outputs", { "a.wav", "b.wav" }, 2, nullptr, "glowstage-pluck: one output file, not 2", nullptr, nullptr },
    { "dash_name_after_end_of_options", { "--", "--help" }, 0, nullptr, nullptr, "--help", "WAV file" },
};

class PluckTool : public ::testing::TestWithParam<PluckCase>
{};
} // namespace

TEST_P (PluckTool, FollowsTheRenderersConventions)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (juce::String ("pluck_") + c.name);
    const auto scratch = freshFolder (juce::String ("pluck_") + c.name + "_streams");

    // Run inside the folder: names are relative to it.
    std::vector<std::string> words { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.getFullPathName().toStdString(),
                                     GLOWSTAGE_PLUCK_EXECUTABLE };
    ProgramControl control;
    control.executable = words[0];
    juce::StringArray arguments;
    for (size_t i = 1; i < words.size(); ++i)
        arguments.add (words[i]);
    arguments.addArray (argumentsOf (c.arguments));

    const auto result = runProgram (arguments, scratch, control);
    EXPECT_EQ (result.exitCode, c.exitCode) << c.name << ": " << result.err;
    if (c.out == nullptr)
        EXPECT_EQ (result.out, "") << c.name;
    else
        EXPECT_NE (result.out.find (c.out), std::string::npos) << c.name << ": " << result.out;
    if (c.err == nullptr)
        EXPECT_EQ (result.err, "") << c.name;
    else
        EXPECT_NE (result.err.find (c.err), std::string::npos) << c.name << ": " << result.err;
    if (c.exitCode == 2)
        EXPECT_EQ (lineCount (result.err), 1) << c.name << ": " << result.err;

    const auto files = listing (folder);
    if (c.written == nullptr)
    {
        EXPECT_TRUE (files.isEmpty()) << c.name << ": " << files.joinIntoString (", ");
        return;
    }
    ASSERT_EQ (files, juce::StringArray { c.written }) << c.name << ": " << files.joinIntoString (", ");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // By content, as the renderer reads: the framework would go by the name first.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::FileInputStream> (folder.getChildFile (c.written))));
    ASSERT_NE (reader, nullptr) << c.name;
    EXPECT_EQ (reader->getFormatName(), juce::String (c.format)) << c.name;
    EXPECT_EQ (reader->numChannels, 2u) << c.name;
    EXPECT_EQ (reader->sampleRate, 44100.0) << c.name;
    EXPECT_GT (reader->lengthInSamples, 44100) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, PluckTool, ::testing::ValuesIn (pluckCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PluckTool, WritesAStreamingWavToStandardOutput)
{
    const auto folder = freshFolder ("pluck_standard_output");
    ProgramControl control;
    control.executable = GLOWSTAGE_PLUCK_EXECUTABLE;
    control.outputThroughPipe = true;
    const auto piped = runProgram ({ "-" }, folder, control);
    ASSERT_EQ (piped.exitCode, 0) << piped.err;
    EXPECT_EQ (piped.err, "");

    control.outputThroughPipe = false;
    const auto file = folder.getChildFile ("pluck.wav");
    ASSERT_EQ (runProgram ({ file.getFullPathName() }, folder, control).exitCode, 0);
    juce::AudioBuffer<float> expected;
    double rate = 0.0;
    ASSERT_TRUE (readAudio (file, expected, rate));

    // The header of a stream, then the phrase as the file holds it.
    ASSERT_GT (piped.out.size(), 44u);
    EXPECT_EQ (piped.out.compare (0, 4, "RIFF"), 0);
    EXPECT_EQ (piped.out.compare (4, 4, "\xff\xff\xff\xff"), 0);
    EXPECT_EQ (piped.out.size(), 44u + (size_t) expected.getNumSamples() * 2 * 3);
}
