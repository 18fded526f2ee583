// Inputs are rendered as they are, not as their headers say: a file cut short renders the
// frames it holds and says so, a header written to a pipe (placeholder sizes) renders to the end
// of the data, 64-bit float WAV is read, and samples the circuit cannot use are reported.

#include "tests/render/RenderHarness.h"

#include <unistd.h>

using namespace testing_support;

namespace
{
juce::String path (const juce::File& f) { return f.getFullPathName(); }

std::vector<char> pcm16 (const juce::AudioBuffer<float>& signal)
{
    std::vector<char> data;
    for (int n = 0; n < signal.getNumSamples(); ++n)
        for (int c = 0; c < signal.getNumChannels(); ++c)
            appendLittleEndian (data, (juce::uint32) (juce::uint16) (juce::int16) juce::roundToInt (signal.getSample (c, n) * 32767.0f), 2);
    return data;
}

void writeWith (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& signal, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) signal.getNumChannels(), 16, {}, 5));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

/** The first `frames` frames as the framework's readers find them by content (the name says
        nothing). A 64-bit float file, which they do not read, holds the signal's own values. */
juce::AudioBuffer<float> readStart (const juce::File& file, int frames, const juce::AudioBuffer<float>& signal)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.createInputStream()));
    if (reader == nullptr)
        return signal;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, frames);
    reader->read (&buffer, 0, frames, 0, true, true);
    return buffer;
}

void cutTo (const juce::File& file, juce::int64 size)
{
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
}

constexpr double rate = 44100.0;

struct ShortCase
{
    const char* name;
    int channels;
    int frames; // of the signal the file was made from
    std::function<void (const juce::File&, const juce::AudioBuffer<float>&)> make;
    std::function<void (const juce::File&)> cut; // applied after the whole file is read back
    int lowest, highest;                         // frames the render must have
    const char* warning;                         // nullptr: no warning at all
};

void PrintTo (const ShortCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const ShortCase shortCases[] = {
    { "wav_naming_ten_times_its_data", 1, 4410,
      [] (const juce::File& f, const juce::AudioBuffer<float>& s)
      { const auto data = pcm16 (s); writeRawWav (f, 1, 1, 44100, 16, data, 441000 * 2, 36 + 441000 * 2); },
      [] (const juce::File&) {}, 4410, 4410, "holds 0.10 s of the 10.00 s its header names" },
    { "wav_with_a_pipe_header", 2, 44100,
      [] (const juce::File& f, const juce::AudioBuffer<float>& s)
      { writeRawWav (f, 1, 2, 44100, 16, pcm16 (s), 0xffffffffu, 0xffffffffu); },
      [] (const juce::File&) {}, 44100, 44100, nullptr },
    { "wav_whole", 2, 4410,
      [] (const juce::File& f, const juce::AudioBuffer<float>& s)
      { const auto data = pcm16 (s); writeRawWav (f, 1, 2, 44100, 16, data, (juce::uint32) data.size(), (juce::uint32) data.size() + 36); },
      [] (const juce::File&) {}, 4410, 4410, nullptr },
    { "float64_wav_cut_short", 1, 4410,
      [] (const juce::File& f, const juce::AudioBuffer<float>& s)
      {
          std::vector<char> data;
          for (int n = 0; n < s.getNumSamples(); ++n)
          {
              const double x = s.getSample (0, n);
              juce::uint64 bits = 0;
              std::memcpy (&bits, &x, sizeof (bits));
              appendLittleEndian (data, (juce::uint32) bits, 4);
              appendLittleEndian (data, (juce::uint32) (bits >> 32), 4);
          }
          writeRawWav (f, 3, 1, 44100, 64, data, 44100 * 8, 36 + 44100 * 8);
      },
      [] (const juce::File&) {}, 4410, 4410, "holds 0.10 s of the 1.00 s its header names" },
    { "aiff_cut_in_half", 1, 44100,
      [] (const juce::File& f, const juce::AudioBuffer<float>& s)
      { juce::AiffAudioFormat aiff; writeWith (aiff, f, s, rate); },
      [] (const juce::File& f) { cutTo (f, f.getSize() - 22050 * 2); },
      22050, 22050, "holds 0.50 s of the 1.00 s its header names" },
    { "flac_cut_in_half", 2, 44100,
      [] (const juce::File& f, const juce::AudioBuffer<float>& s)
      { juce::FlacAudioFormat flac; writeWith (flac, f, s, rate); },
      [] (const juce::File& f) { cutTo (f, f.getSize() / 2); },
      8192, 36000, "of the 1.00 s its header names" },
};
// clang-format on

class ShortInput : public ::testing::TestWithParam<ShortCase>
{};
} // namespace

TEST_P (ShortInput, RendersTheFramesItHoldsAndSaysSo)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (juce::String ("short_") + c.name);
    const auto in = folder.getChildFile ("take.in");
    const auto out = folder.getChildFile ("take.wav");
    const auto signal = testSignal (c.channels, c.frames, rate);
    c.make (in, signal);
    const auto whole = readStart (in, c.frames, signal);
    c.cut (in);

    const auto result = runProgram ({ path (in), "-o", path (out), "--format", "f32" }, folder);
    ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;

    if (c.warning == nullptr)
        EXPECT_TRUE (result.err.empty()) << c.name << ": " << result.err;
    else
    {
        EXPECT_EQ (lineCount (result.err), 1) << c.name << ": " << result.err;
        EXPECT_NE (result.err.find (c.warning), std::string::npos) << c.name << ": " << result.err;
    }

    juce::AudioBuffer<float> rendered;
    double renderedRate = 0.0;
    ASSERT_TRUE (readAudio (out, rendered, renderedRate)) << c.name;
    EXPECT_GE (rendered.getNumSamples(), c.lowest) << c.name;
    EXPECT_LE (rendered.getNumSamples(), c.highest) << c.name;

    // What is there is the start of the signal, through the circuit as a host would run it.
    ASSERT_LE (rendered.getNumSamples(), whole.getNumSamples()) << c.name;
    juce::AudioBuffer<float> start (c.channels, rendered.getNumSamples());
    for (int ch = 0; ch < c.channels; ++ch)
        start.copyFrom (ch, 0, whole, ch, 0, rendered.getNumSamples());
    const auto expected = processDirectly (start, rate, 512, [] (GlowstageAudioProcessor&) {});
    int channel = 0;
    EXPECT_EQ (firstDifference (rendered, expected, channel), -1) << c.name << " channel " << channel;
}

INSTANTIATE_TEST_SUITE_P (Cases, ShortInput, ::testing::ValuesIn (shortCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (InputEncodings, Float64WavRendersAsItsFloatValues)
{
    const auto folder = freshFolder ("float64_wav");
    const auto in = folder.getChildFile ("tool-output.wav");
    const auto out = folder.getChildFile ("rendered.wav");
    const auto signal = testSignal (2, 3000, rate);

    std::vector<char> data;
    for (int n = 0; n < signal.getNumSamples(); ++n)
        for (int c = 0; c < 2; ++c)
        {
            const double x = signal.getSample (c, n);
            juce::uint64 bits = 0;
            std::memcpy (&bits, &x, sizeof (bits));
            appendLittleEndian (data, (juce::uint32) bits, 4);
            appendLittleEndian (data, (juce::uint32) (bits >> 32), 4);
        }
    writeRawWav (in, 3, 2, 44100, 64, data, (juce::uint32) data.size(), (juce::uint32) data.size() + 36);

    const auto result = runProgram ({ path (in), "-o", path (out) }, folder);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("32-bit float WAV"), std::string::npos) << result.out;

    juce::AudioBuffer<float> rendered;
    double renderedRate = 0.0;
    ASSERT_TRUE (readAudio (out, rendered, renderedRate));
    const auto expected = processDirectly (signal, rate, 512, [] (GlowstageAudioProcessor&) {});
    int channel = 0;
    ASSERT_EQ (rendered.getNumSamples(), expected.getNumSamples());
    EXPECT_EQ (firstDifference (rendered, expected, channel), -1) << "channel " << channel;
}

//==============================================================================
namespace
{
struct UnusableCase
{
    const char* name;
    float value; // every other sample
    bool everySample;
    const char* count;
};

void PrintTo (const UnusableCase& c, std::ostream* os) { *os << c.name; }

const UnusableCase unusableCases[] = {
    { "all_nan", std::numeric_limits<float>::quiet_NaN(), true, "2000 of 2000 samples" },
    { "all_infinite", -std::numeric_limits<float>::infinity(), true, "2000 of 2000 samples" },
    { "all_absurd", 1.0e30f, true, "2000 of 2000 samples" },
    { "half_nan", std::numeric_limits<float>::quiet_NaN(), false, "1000 of 2000 samples" },
};

class UnusableInput : public ::testing::TestWithParam<UnusableCase>
{};
} // namespace

TEST_P (UnusableInput, IsRenderedAndReported)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (juce::String ("unusable_") + c.name);
    auto signal = testSignal (1, 2000, rate);
    for (int n = 0; n < signal.getNumSamples(); ++n)
        if (c.everySample || n % 2 == 0)
            signal.setSample (0, n, c.value);
    writeWav (folder.getChildFile ("bad.wav"), signal, rate);

    const auto result = runProgram ({ path (folder.getChildFile ("bad.wav")), "-q" }, folder);
    EXPECT_EQ (result.exitCode, 0) << c.name << ": " << result.err;
    EXPECT_EQ (lineCount (result.err), 1) << c.name << ": " << result.err;
    EXPECT_NE (result.err.find (std::string ("bad.wav: ") + c.count + " are NaN, infinite or beyond"), std::string::npos)
        << c.name << ": " << result.err;
    EXPECT_TRUE (folder.getChildFile ("bad-glowstage.wav").existsAsFile()) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, UnusableInput, ::testing::ValuesIn (unusableCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (UnusableInput, OrdinarySignalIsNotReported)
{
    const auto folder = freshFolder ("unusable_none");
    writeWav (folder.getChildFile ("good.wav"), testSignal (2, 2000, rate), rate);
    const auto result = runProgram ({ path (folder.getChildFile ("good.wav")), "-q" }, folder);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.empty()) << result.err;
}
