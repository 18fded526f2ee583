// An output's name says what it holds: a default name ends in the container that is written,
// and a name given with an extension of another kind gets a warning.

#include "tests/render/RenderHarness.h"

using namespace testing_support;

namespace
{
enum class Content
{
    wav,
    aiff
};

struct NameCase
{
    const char* name;
    const char* inputName;
    Content content;
    std::vector<const char*> arguments; // "OUT/" is replaced by the case's folder
    const char* outputName;             // relative to the case's folder
    const char* container;              // "RIFF" or "FORM"
    const char* warning;                // nullptr: none
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase nameCases[] = {
    { "aifc_input_gets_an_aiff_name", "take.aifc", Content::aiff, {}, "take-glowstage.aiff", "FORM", nullptr },
    { "aifc_input_into_a_folder", "take.aifc", Content::aiff, { "--out-dir", "OUT/rendered" }, "rendered/take.aiff", "FORM", nullptr },
    { "wav_input", "take.wav", Content::wav, {}, "take-glowstage.wav", "RIFF", nullptr },
    { "input_without_extension", "take", Content::wav, {}, "take-glowstage.wav", "RIFF", nullptr },
    { "unknown_extension_of_aiff_content", "take.snd", Content::aiff, {}, "take-glowstage.aiff", "FORM", nullptr },
    { "upper_case_extension_kept", "TAKE.WAV", Content::wav, {}, "TAKE-glowstage.WAV", "RIFF", nullptr },
    { "wav_named_aif_follows_its_name", "take.aif", Content::wav, {}, "take-glowstage.aif", "FORM", nullptr },
    { "mp3_name_warns", "take.wav", Content::wav, { "-o", "OUT/take.mp3" }, "take.mp3", "RIFF", ".mp3 is not a name for 24-bit WAV data" },
    { "aifc_name_warns", "take.wav", Content::wav, { "-o", "OUT/take.aifc" }, "take.aifc", "RIFF", ".aifc is not a name for 24-bit WAV data" },
    { "name_without_extension", "take.wav", Content::wav, { "-o", "OUT/take" }, "take", "RIFF", nullptr },
};

class OutputName : public ::testing::TestWithParam<NameCase>
{};
} // namespace

TEST_P (OutputName, SaysWhatTheFileHolds)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (juce::String ("name_") + c.name);
    const auto input = folder.getChildFile (c.inputName);
    const auto signal = testSignal (1, 1000, 44100.0);

    if (c.content == Content::wav)
        writeWav (input, signal, 44100.0, 16);
    else
    {
        auto stream = std::make_unique<juce::FileOutputStream> (input);
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }

    juce::StringArray arguments { input.getFullPathName() };
    for (const auto* a : c.arguments)
        arguments.add (juce::String (a).replace ("OUT/", folder.getFullPathName() + "/"));

    const auto result = runLibrary (arguments);
    ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;

    const auto output = folder.getChildFile (c.outputName);
    ASSERT_TRUE (output.existsAsFile()) << c.name << ": " << listing (folder).joinIntoString (" ");
    juce::MemoryBlock header;
    juce::FileInputStream (output).readIntoMemoryBlock (header, 4);
    EXPECT_EQ (header.toString().toStdString(), c.container) << c.name;

    if (c.warning == nullptr)
        EXPECT_TRUE (result.err.empty()) << c.name << ": " << result.err;
    else
        EXPECT_NE (result.err.find (c.warning), std::string::npos) << c.name << ": " << result.err;
}

INSTANTIATE_TEST_SUITE_P (Cases, OutputName, ::testing::ValuesIn (nameCases),
                          [] (const auto& info) { return std::string (info.param.name); });
