// "-o -": the audio as a WAV on standard output, for a pipe (sizes left as placeholders) or a
// file (sizes filled in); every line of text goes to the error stream. Any other output named
// "-" is refused (OptionParsingTest), never a file called "-".

#include "tests/render/RenderHarness.h"

#include <cstring>

using namespace testing_support;

namespace
{
juce::uint32 field (const std::string& bytes, size_t offset)
{
    juce::uint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | (unsigned char) bytes[offset + (size_t) i];
    return value;
}

struct StreamCase
{
    const char* format;
    int channels;
};

void PrintTo (const StreamCase& c, std::ostream* os) { *os << c.format << " " << c.channels; }

const StreamCase streamCases[] = { { "s16", 1 }, { "s24", 2 }, { "f32", 2 }, { "s24", 1 } };

class StandardOutput : public ::testing::TestWithParam<StreamCase>
{};
} // namespace

TEST_P (StandardOutput, IsTheRenderedWavWithStreamingSizesOnAPipe)
{
    const auto& c = GetParam();
    const auto name = juce::String (c.format) + "_" + juce::String (c.channels);
    const auto folder = freshFolder ("stdout_" + name);
    const auto in = folder.getChildFile ("in.wav");
    // An odd length: a 24-bit mono file then needs its pad byte.
    writeWav (in, testSignal (c.channels, 4801, 48000.0), 48000.0);
    const auto file = folder.getChildFile ("file.wav");

    const juce::StringArray common { "--drive", "6dB", "--format", c.format, in.getFullPathName() };
    auto toFile = common;
    toFile.addArray ({ "-q", "-o", file.getFullPathName() });
    auto toStandardOutput = common;
    toStandardOutput.addArray ({ "-o", "-" });

    ASSERT_EQ (runProgram (toFile, folder).exitCode, 0) << name;
    ProgramControl throughPipe;
    throughPipe.outputThroughPipe = true;
    const auto piped = runProgram (toStandardOutput, folder, throughPipe);
    const auto redirected = runProgram (toStandardOutput, folder);

    for (const auto* run : { &piped, &redirected })
    {
        ASSERT_EQ (run->exitCode, 0) << name << ": " << run->err;
        ASSERT_GT (run->out.size(), 44u) << name;
        EXPECT_EQ (run->out.compare (0, 4, "RIFF"), 0) << name;
        // The echo and the render's line went to the error stream.
        EXPECT_NE (run->err.find ("drive"), std::string::npos) << name << ": " << run->err;
        EXPECT_NE (run->err.find ("-> standard output"), std::string::npos) << name << ": " << run->err;
    }
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("-").exists()) << name;

    // A pipe cannot seek: the sizes stay placeholders. Into a file they are filled in.
    EXPECT_EQ (field (piped.out, 4), 0xffffffffu) << name;
    EXPECT_EQ (field (piped.out, 40), 0xffffffffu) << name;
    EXPECT_EQ (field (redirected.out, 4), redirected.out.size() - 8) << name;
    const auto frameBytes = (juce::uint32) c.channels * (std::string (c.format) == "s16" ? 2u : std::string (c.format) == "s24" ? 3u
                                                                                                                                : 4u);
    EXPECT_EQ (field (redirected.out, 40), 4801u * frameBytes) << name;
    EXPECT_EQ (piped.out.substr (44), redirected.out.substr (44)) << name;

    // The samples are the file's, bit for bit.
    const auto fromStandardOutput = folder.getChildFile ("redirected.wav");
    ASSERT_TRUE (fromStandardOutput.replaceWithData (redirected.out.data(), redirected.out.size()));
    juce::AudioBuffer<float> expected, streamed;
    double rateA = 0.0, rateB = 0.0;
    ASSERT_TRUE (readAudio (file, expected, rateA)) << name;
    ASSERT_TRUE (readAudio (fromStandardOutput, streamed, rateB)) << name;
    EXPECT_EQ (rateB, 48000.0) << name;
    ASSERT_EQ (streamed.getNumChannels(), expected.getNumChannels()) << name;
    ASSERT_EQ (streamed.getNumSamples(), expected.getNumSamples()) << name;
    int channel = 0;
    EXPECT_EQ (firstDifference (streamed, expected, channel), -1) << name << " channel " << channel;

    // The renderer reads its own stream back, placeholders and all.
    const auto streamFile = folder.getChildFile ("piped.wav");
    ASSERT_TRUE (streamFile.replaceWithData (piped.out.data(), piped.out.size()));
    const auto again = runProgram ({ "-q", "--bypass", streamFile.getFullPathName(), "-o", folder.getChildFile ("again.wav").getFullPathName() }, folder);
    EXPECT_EQ (again.exitCode, 0) << name << ": " << again.err;
    EXPECT_EQ (again.err.find ("holds"), std::string::npos) << name << ": " << again.err;
}

INSTANTIATE_TEST_SUITE_P (Formats, StandardOutput, ::testing::ValuesIn (streamCases),
                          [] (const auto& info) { return std::string (info.param.format) + "_" + std::to_string (info.param.channels) + "ch"; });
