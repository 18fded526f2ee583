// Every bad input gets one clear line and a non-zero exit from the built program; no output
// file appears, no temporary is left behind, and the inputs are untouched.

#include "tests/render/RenderHarness.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
struct BadInputCase
{
    const char* name;
    std::function<juce::StringArray (const juce::File& folder)> arrange; // makes files, returns arguments
    const char* message;
    int exitCode;
};

void PrintTo (const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

juce::File good (const juce::File& folder)
{
    const auto file = folder.getChildFile ("good.wav");
    if (! file.existsAsFile())
        writeWav (file, testSignal (1, 2000, 44100.0), 44100.0);
    return file;
}

juce::String path (const juce::File& f) { return f.getFullPathName(); }

/** Arranges one WAV file in an encoding the renderer refuses, `bytes` of `fill` as its data. */
std::function<juce::StringArray (const juce::File&)> encodedWav (const char* name, int formatTag, int channels, int rate,
                                                                 int bits, char fill, int bytes)
{
    return [=] (const juce::File& d) {
        writeRawWav (d.getChildFile (name), formatTag, channels, rate, bits, std::vector<char> ((size_t) bytes, fill),
                     (juce::uint32) bytes, (juce::uint32) bytes + 36);
        return juce::StringArray { path (d.getChildFile (name)) };
    };
}

// clang-format off
const BadInputCase badInputCases[] = {
    { "missing_file", [] (const juce::File& d) { return juce::StringArray { path (d.getChildFile ("nothing.wav")) }; },
      "nothing.wav: no such file", 1 },
    { "folder_as_input", [] (const juce::File& d)
      {
          d.getChildFile ("takes").createDirectory();
          return juce::StringArray { path (d.getChildFile ("takes")) };
      },
      "takes: is a folder, not an audio file", 1 },
    { "text_named_wav", [] (const juce::File& d)
      {
          d.getChildFile ("notes.wav").replaceWithText ("this is not audio\n");
          return juce::StringArray { path (d.getChildFile ("notes.wav")) };
      },
      "notes.wav: not a WAV, AIFF or FLAC file that can be read", 1 },
    { "empty_file", [] (const juce::File& d)
      {
          d.getChildFile ("empty.flac").create();
          return juce::StringArray { path (d.getChildFile ("empty.flac")) };
      },
      "empty.flac: not a WAV, AIFF or FLAC file that can be read", 1 },
    { "pipe_as_input", [] (const juce::File& d)
      {
          mkfifo (d.getChildFile ("live.wav").getFullPathName().toRawUTF8(), 0644);
          return juce::StringArray { path (d.getChildFile ("live.wav")) };
      },
      "live.wav: is not a regular file", 1 },
    { "six_channels", [] (const juce::File& d)
      {
          juce::AudioBuffer<float> surround (6, 1000);
          surround.clear();
          writeWav (d.getChildFile ("surround.wav"), surround, 48000.0, 24);
          return juce::StringArray { path (d.getChildFile ("surround.wav")) };
      },
      "surround.wav: has 6 channels; only mono and stereo can be rendered", 1 },
    // The framework's reader refuses these before a channel count is known.
    { "no_channel_pcm", encodedWav ("none.wav", 1, 0, 48000, 16, 0, 64), "none.wav: holds no audio channel", 1 },
    { "no_channel_float", encodedWav ("none32.wav", 3, 0, 48000, 32, 0, 64), "none32.wav: holds no audio channel", 1 },
    { "rate_too_low", [] (const juce::File& d)
      {
          writeWav (d.getChildFile ("phone.wav"), testSignal (1, 1000, 4000.0), 4000.0, 16);
          return juce::StringArray { path (d.getChildFile ("phone.wav")) };
      },
      "phone.wav: sample rate 4000 Hz is outside 8 kHz to 768 kHz", 1 },
    { "output_is_the_input", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "-o", path (good (d)) }; },
      "the output would overwrite the input", 1 },
    { "output_is_the_input_by_another_path", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "-o", path (d) + "/./sub/../good.wav" }; },
      "the output would overwrite the input", 1 },
    { "output_is_a_link_to_the_input", [] (const juce::File& d)
      {
          good (d).createSymbolicLink (d.getChildFile ("link.wav"), true);
          return juce::StringArray { path (good (d)), "-o", path (d.getChildFile ("link.wav")) };
      },
      "the output would overwrite the input", 1 },
    { "out_dir_is_the_input_folder", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "--out-dir", path (d) }; },
      "the output would overwrite the input", 1 },
    { "output_folder_missing", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "-o", path (d.getChildFile ("no/such/out.wav")) }; },
      "does not exist", 1 },
    { "output_is_a_folder", [] (const juce::File& d)
      {
          d.getChildFile ("rendered").createDirectory();
          return juce::StringArray { path (good (d)), "-o", path (d.getChildFile ("rendered")) };
      },
      "is a folder; the output needs a file name", 1 },
    { "output_is_a_pipe", [] (const juce::File& d)
      {
          // A device or a pipe (as /dev/null is) must never be replaced by the finished file.
          mkfifo (d.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644);
          return juce::StringArray { path (good (d)), "-o", path (d.getChildFile ("pipe.wav")) };
      },
      "pipe.wav: is not a regular file; the output is written to files only", 1 },
    { "state_saved_into_a_pipe", [] (const juce::File& d)
      {
          mkfifo (d.getChildFile ("state.fifo").getFullPathName().toRawUTF8(), 0644);
          return juce::StringArray { "--save-state", path (d.getChildFile ("state.fifo")) };
      },
      "state.fifo: is not a regular file", 1 },
    { "float_into_flac", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "--format", "f32", "-o", path (d.getChildFile ("out.flac")) }; },
      "FLAC holds 16 or 24-bit samples only", 2 },
    { "two_inputs_one_name", [] (const juce::File& d)
      {
          d.getChildFile ("a").createDirectory();
          d.getChildFile ("b").createDirectory();
          writeWav (d.getChildFile ("a/take.wav"), testSignal (1, 500, 44100.0), 44100.0);
          writeWav (d.getChildFile ("b/take.wav"), testSignal (1, 500, 44100.0), 44100.0);
          return juce::StringArray { path (d.getChildFile ("a/take.wav")), path (d.getChildFile ("b/take.wav")),
                                     "--out-dir", path (d.getChildFile ("out")) };
      },
      "two inputs would both be written here", 1 },
    { "one_bad_among_good", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), path (d.getChildFile ("missing.aiff")), "--out-dir", path (d.getChildFile ("out")) }; },
      "missing.aiff: no such file", 1 },
    { "state_not_a_chunk", [] (const juce::File& d)
      {
          d.getChildFile ("preset.bin").replaceWithText ("<GLOWSTAGESETTINGS Drive=\"2\"/>");
          return juce::StringArray { "--state", path (d.getChildFile ("preset.bin")), path (good (d)) };
      },
      "preset.bin: not a Glowstage settings chunk", 1 },
    { "state_missing", [] (const juce::File& d)
      { return juce::StringArray { "--state", path (d.getChildFile ("none.chunk")), path (good (d)) }; },
      "none.chunk: no such file", 1 },
    { "plot_over_the_input", [] (const juce::File& d)
      { return juce::StringArray { "--analyze", "--plot", path (good (d)), path (good (d)) }; },
      "the plot would overwrite the input", 1 },
    { "mu_law_wav", encodedWav ("phone.wav", 7, 1, 8000, 8, 0x7f, 800),
      "phone.wav: a WAV file in \xc2\xb5-law, which cannot be rendered", 1 },
    { "a_law_wav", encodedWav ("phone.wav", 6, 1, 8000, 8, 0x55, 800),
      "phone.wav: a WAV file in A-law, which cannot be rendered", 1 },
    { "ms_adpcm_wav", encodedWav ("small.wav", 2, 1, 22050, 4, 0, 512),
      "small.wav: a WAV file in Microsoft ADPCM, which cannot be rendered", 1 },
    { "ima_adpcm_wav", encodedWav ("small.wav", 0x11, 2, 22050, 4, 0, 512),
      "small.wav: a WAV file in IMA ADPCM, which cannot be rendered", 1 },
    { "mu_law_aifc", [] (const juce::File& d)
      {
          // FORM AIFC: COMM with the compression type 'ulaw', then the sound data.
          const unsigned char comm[] = { 'C', 'O', 'M', 'M', 0, 0, 0, 24, 0, 1, 0, 0, 0x03, 0x20, 0, 16,
                                         0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0, 'u', 'l', 'a', 'w', 0, 0 };
          const unsigned char ssnd[] = { 'S', 'S', 'N', 'D', 0, 0, 0x03, 0x28, 0, 0, 0, 0, 0, 0, 0, 0 };
          juce::MemoryOutputStream bytes;
          bytes.write ("FORM", 4);
          bytes.writeIntBigEndian (4 + (int) sizeof (comm) + (int) sizeof (ssnd) + 800);
          bytes.write ("AIFC", 4);
          bytes.write (comm, sizeof (comm));
          bytes.write (ssnd, sizeof (ssnd));
          bytes.writeRepeatedByte (0x7f, 800);
          d.getChildFile ("voice.aifc").replaceWithData (bytes.getData(), bytes.getDataSize());
          return juce::StringArray { path (d.getChildFile ("voice.aifc")) };
      },
      "voice.aifc: an AIFF-C file in \xc2\xb5-law, which cannot be rendered", 1 },
    { "plot_and_state_one_file", [] (const juce::File& d)
      { return juce::StringArray { "--analyze", "--plot", path (d.getChildFile ("x")), "--save-state", path (d.getChildFile ("x")) }; },
      "x: named both as the plot and as the settings file", 2 },
    { "output_and_plot_one_file_by_a_link", [] (const juce::File& d)
      {
          d.getChildFile ("out.wav").createSymbolicLink (d.getChildFile ("same.png"), true);
          return juce::StringArray { path (good (d)), "-o", path (d.getChildFile ("out.wav")), "--analyze",
                                     "--plot", path (d.getChildFile ("same.png")) };
      },
      "same.png: named both as the audio output and as the plot", 2 },
    { "output_and_state_one_file", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "-o", path (d.getChildFile ("o")), "--save-state", path (d) + "/./o" }; },
      "named both as the audio output and as the settings file", 2 },
    { "write_protected_output", [] (const juce::File& d)
      {
          d.getChildFile ("kept.wav").replaceWithText ("the take to keep");
          chmod (d.getChildFile ("kept.wav").getFullPathName().toRawUTF8(), 0444);
          return juce::StringArray { path (good (d)), "-o", path (d.getChildFile ("kept.wav")) };
      },
      "kept.wav: is write-protected; give --force to replace it", 1 },
    { "write_protected_settings_file", [] (const juce::File& d)
      {
          d.getChildFile ("kept.chunk").replaceWithText ("settings to keep");
          chmod (d.getChildFile ("kept.chunk").getFullPathName().toRawUTF8(), 0444);
          return juce::StringArray { "--save-state", path (d.getChildFile ("kept.chunk")) };
      },
      "kept.chunk: is write-protected; give --force to replace it", 1 },
    { "output_named_as_a_folder", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "-o", path (d) + "/newdir/" }; },
      "newdir/' names a folder; give a file name", 2 },
    { "analysis_of_a_bypassed_circuit", [] (const juce::File&)
      { return juce::StringArray { "--analyze", "--bypass" }; },
      "--analyze measures the circuit, but the settings switch it out", 2 },
    { "unknown_option", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "--warmth", "11" }; },
      "unknown option '--warmth'", 2 },
    { "value_not_a_number", [] (const juce::File& d)
      { return juce::StringArray { path (good (d)), "--ra1", "lots" }; },
      "--ra1: 'lots' is not a resistance", 2 },
};
// clang-format on

class BadInput : public ::testing::TestWithParam<BadInputCase>
{};

std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> contents;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        auto& data = contents[entry.getFile().getRelativePathFrom (folder)];
        struct stat info = {};
        if (stat (entry.getFile().getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        {
            std::ifstream stream (entry.getFile().getFullPathName().toStdString(), std::ios::binary);
            data.assign (std::istreambuf_iterator<char> (stream), {});
        }
    }
    return contents;
}
} // namespace

TEST_P (BadInput, OneLineNonZeroExitNothingWrittenInputUntouched)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (juce::String ("bad_") + c.name);
    const auto scratch = freshFolder (juce::String ("bad_") + c.name + "_streams");
    const auto arguments = c.arrange (folder);
    const auto before = snapshot (folder);

    const auto result = runProgram (arguments, scratch);

    EXPECT_EQ (result.exitCode, c.exitCode) << c.name << ": " << result.err;
    EXPECT_EQ (lineCount (result.err), 1) << c.name << ": " << result.err;
    EXPECT_EQ (result.err.rfind ("glowstage-render: ", 0), 0u) << c.name << ": " << result.err;
    EXPECT_NE (result.err.find (c.message), std::string::npos) << c.name << ": " << result.err;

    // Nothing new, hidden temporaries included, and every file as it was.
    const auto after = snapshot (folder);
    EXPECT_EQ (after.size(), before.size()) << c.name;
    for (const auto& [name, data] : before)
    {
        const auto found = after.find (name);
        ASSERT_NE (found, after.end()) << c.name << ": " << name << " vanished";
        EXPECT_TRUE (found->second == data) << c.name << ": " << name << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, BadInput, ::testing::ValuesIn (badInputCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (BadInput, UnreadableFileIsReportedNotRendered)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";

    const auto folder = freshFolder ("bad_unreadable");
    const auto file = folder.getChildFile ("locked.wav");
    writeWav (file, testSignal (1, 500, 44100.0), 44100.0);
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    const auto result = runProgram ({ path (file) }, freshFolder ("bad_unreadable_streams"));
    chmod (file.getFullPathName().toRawUTF8(), 0644);
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("locked.wav: cannot be read"), std::string::npos) << result.err;
    EXPECT_FALSE (folder.getChildFile ("locked-glowstage.wav").exists());
}

TEST (BadInput, InterruptedRenderLeavesNoFile)
{
    // A cancel request between blocks: the render stops, and neither the output nor its
    // temporary remains.
    const auto folder = freshFolder ("cancelled");
    const auto in = folder.getChildFile ("long.wav");
    writeWav (in, testSignal (2, 44100, 44100.0), 44100.0);

    std::ostringstream out, err;
    std::atomic<bool> cancel { true };
    const int status = glowstage::RenderCommand::run ({ path (in), "-o", path (folder.getChildFile ("out.wav")) },
                                                      { out, err, false }, cancel);
    EXPECT_EQ (status, glowstage::RenderCommand::exitCancelled);
    EXPECT_NE (err.str().find ("cancelled"), std::string::npos);
    EXPECT_EQ (listing (folder), juce::StringArray ({ "long.wav" }));
}
