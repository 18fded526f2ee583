#include "tests/support/ProcessorHarness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

// Pins the arithmetic: a fixed second of audio through a stereo processor, compared sample for
// sample with stored output. When the model is meant to change, regenerate the files with
//     GLOWSTAGE_REGENERATE_GOLDEN=1 build/tests/glowstage_processor_tests --gtest_filter='*GoldenOutput*'
// and review the diff: beside each binary file the run also writes a text digest (levels per
// tenth of a second, the first samples, a hash of the bytes), so the change reads in the diff of
// the digests. The exponential and logarithm come from the C library, so the files
// belong to this platform's libm.

using namespace testing_support;

namespace
{
constexpr double goldenRate = 48000.0;
constexpr int goldenLength = 48000;
constexpr int goldenBlock = 512;

struct GoldenCase
{
    const char* name;
    std::function<void (GlowstageAudioProcessor&)> configure;
    // Called before each block with its index, for automation.
    std::function<void (GlowstageAudioProcessor&, int)> automate;
};

// A rising chirp (20 Hz to 12 kHz) plus noise, stepping through five levels from -40 to +12 dBFS.
juce::AudioBuffer<float> goldenInput()
{
    juce::AudioBuffer<float> input (2, goldenLength);
    Noise noise (12345);
    double phase = 0.0;
    for (int n = 0; n < goldenLength; ++n)
    {
        const double t = n / goldenRate;
        const double frequency = 20.0 * std::pow (600.0, t);
        phase += 2.0 * 3.14159265358979323846 * frequency / goldenRate;
        const double levelsDb[] = { -40.0, -20.0, -6.0, 0.0, 12.0 };
        const double level = std::pow (10.0, levelsDb[(n * 5) / goldenLength] / 20.0);
        const auto chirp = static_cast<float> (level * std::sin (phase));
        input.setSample (0, n, chirp + 0.05f * static_cast<float> (level) * noise.next());
        input.setSample (1, n, 0.7f * chirp + 0.1f * static_cast<float> (level) * noise.next());
    }
    return input;
}

// clang-format off
const GoldenCase goldenCases[] = {
    { "defaults", [] (GlowstageAudioProcessor&) {}, nullptr },
    { "hot", [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::driveIndex) = 5.6234f;
          *p.floatParameter (glowstage::gainIndex) = 0.1f;
          *p.floatParameter (glowstage::ubIndex) = 300.0f;
      },
      nullptr },
    { "components", [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::ubIndex) = 160.0f;
          *p.floatParameter (glowstage::ra1Index) = 47000.0f;
          *p.floatParameter (glowstage::ra2Index) = 22000.0f;
          *p.floatParameter (glowstage::rk1Index) = 1500.0f;
          *p.floatParameter (glowstage::rk2Index) = 820.0f;
          *p.floatParameter (glowstage::ck1Index) = 1e-5f;
          *p.floatParameter (glowstage::ck2Index) = 2.2e-6f;
          *p.floatParameter (glowstage::cinIndex) = 2.2e-9f;
          *p.floatParameter (glowstage::cmidIndex) = 4.7e-9f;
          *p.floatParameter (glowstage::coutIndex) = 1e-9f;
          *p.floatParameter (glowstage::rinIndex) = 10000.0f;
          *p.floatParameter (glowstage::rg1Index) = 500000.0f;
          *p.floatParameter (glowstage::rg2Index) = 680000.0f;
          *p.floatParameter (glowstage::rg3Index) = 820000.0f;
          *p.floatParameter (glowstage::driveIndex) = 2.5f;
      },
      nullptr },
    { "automation", [] (GlowstageAudioProcessor&) {}, [] (GlowstageAudioProcessor& p, int block)
      {
          // Steps of the smoothed values every few blocks, and the switch off for a while.
          *p.floatParameter (glowstage::ubIndex) = (block / 8) % 2 == 0 ? 250.0f : 140.0f;
          *p.floatParameter (glowstage::ra1Index) = (block / 5) % 2 == 0 ? 10000.0f : 68000.0f;
          *p.floatParameter (glowstage::ra2Index) = (block / 7) % 2 == 0 ? 10000.0f : 2200.0f;
          *p.floatParameter (glowstage::driveIndex) = 1.0f + 0.05f * static_cast<float> (block % 60);
          *p.bypassState = ! (block >= 40 && block < 44);
      } },
};
// clang-format on

std::string goldenPath (const char* name)
{
    return std::string (GLOWSTAGE_TEST_DATA_DIR) + "/golden/" + name + ".f32";
}

std::string digestPath (const char* name)
{
    return goldenPath (name) + ".txt";
}

std::string numberText (double value, int digits)
{
    char text[40];
    std::snprintf (text, sizeof text, "%.*g", digits, value);
    return text;
}

// 64-bit FNV-1a of the file's bytes: enough to tell that a digest belongs to its binary.
std::string hashText (const std::vector<float>& samples)
{
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*> (samples.data());
    for (size_t i = 0; i < samples.size() * sizeof (float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    char text[20];
    std::snprintf (text, sizeof text, "%016llx", static_cast<unsigned long long> (hash));
    return text;
}

/** The text written beside a golden file: its layout, a hash of its bytes, and per channel
        the first samples and the peak and RMS of each tenth of a second. */
std::string digestOf (const char* name, const std::vector<float>& samples)
{
    constexpr int firstSamples = 8;
    constexpr int tenth = static_cast<int> (goldenRate) / 10;
    std::ostringstream out;
    out << name << ".f32: 2 channels of " << goldenLength << " float samples at " << goldenRate
        << " Hz, little-endian, one channel after the other\n";
    out << "fnv1a-64 " << hashText (samples) << "\n";
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* channel = samples.data() + (size_t) ch * goldenLength;
        out << "\nchannel " << ch << " first samples:";
        for (int n = 0; n < firstSamples; ++n)
            out << " " << numberText (channel[n], 9);
        out << "\nchannel " << ch << " from each tenth of a second on: peak rms\n";
        for (int start = 0; start < goldenLength; start += tenth)
        {
            float peak = 0.0f;
            double sumOfSquares = 0.0;
            for (int n = start; n < std::min (goldenLength, start + tenth); ++n)
            {
                peak = std::max (peak, std::abs (channel[n]));
                sumOfSquares += (double) channel[n] * channel[n];
            }
            out << "  " << start / tenth / 10 << "." << start / tenth % 10 << " s " << numberText (peak, 6) << " "
                << numberText (std::sqrt (sumOfSquares / std::min (tenth, goldenLength - start)), 6) << "\n";
        }
    }
    return out.str();
}

juce::AudioBuffer<float> render (const GoldenCase& c)
{
    auto p = makeProcessor (2, 2);
    c.configure (*p);
    p->prepareToPlay (goldenRate, goldenBlock);

    auto audio = goldenInput();
    for (int start = 0, block = 0; start < goldenLength; start += goldenBlock, ++block)
    {
        if (c.automate)
            c.automate (*p, block);
        const int length = std::min (goldenBlock, goldenLength - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, length);
        process (*p, view);
    }
    return audio;
}

void PrintTo (const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class GoldenOutput : public testing::TestWithParam<GoldenCase>
{
};

TEST_P (GoldenOutput, MatchesTheStoredSamplesBitForBit)
{
    const auto& c = GetParam();
    const auto output = render (c);
    const auto path = goldenPath (c.name);
    const size_t bytesPerChannel = sizeof (float) * goldenLength;

    if (std::getenv ("GLOWSTAGE_REGENERATE_GOLDEN") != nullptr)
    {
        std::vector<float> samples (2 * goldenLength);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (output.getReadPointer (ch), goldenLength, samples.begin() + ch * goldenLength);
        std::ofstream file (path, std::ios::binary);
        file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (2 * bytesPerChannel));
        ASSERT_TRUE (file.good()) << path;
        std::ofstream digest (digestPath (c.name));
        digest << digestOf (c.name, samples);
        ASSERT_TRUE (digest.good()) << digestPath (c.name);
        GTEST_SKIP() << "regenerated " << path << " and its digest";
    }

    std::ifstream file (path, std::ios::binary);
    ASSERT_TRUE (file.good()) << "missing " << path;
    std::vector<float> expected (2 * goldenLength);
    file.read (reinterpret_cast<char*> (expected.data()), (std::streamsize) (2 * bytesPerChannel));
    ASSERT_EQ (file.gcount(), (std::streamsize) (2 * bytesPerChannel));

    // The digest beside the binary describes that binary, so a review of it is a review of the file.
    std::ifstream digestFile (digestPath (c.name));
    ASSERT_TRUE (digestFile.good()) << "missing " << digestPath (c.name);
    std::ostringstream storedDigest;
    storedDigest << digestFile.rdbuf();
    EXPECT_EQ (storedDigest.str(), digestOf (c.name, expected)) << digestPath (c.name) << " does not describe " << path;

    int mismatches = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < goldenLength; ++n)
        {
            const float want = expected[(size_t) (ch * goldenLength + n)];
            const float got = output.getSample (ch, n);
            if (bitsOf (want) != bitsOf (got) && ++mismatches <= 5)
                ADD_FAILURE() << c.name << " channel " << ch << " sample " << n << ": expected " << want << ", got " << got;
        }
    EXPECT_EQ (mismatches, 0);

    // The stored output is real signal, not silence or garbage.
    EXPECT_TRUE (allFinite (output));
    EXPECT_GT (output.getMagnitude (0, 0, goldenLength), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Cases, GoldenOutput, testing::ValuesIn (goldenCases),
                          [] (const testing::TestParamInfo<GoldenCase>& info) { return std::string (info.param.name); });
