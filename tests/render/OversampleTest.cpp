// --oversample: the circuit at a multiple of the file's rate between two resamplers. The output
// must line up with the input sample for sample, keep its length, start without a transient of
// the resamplers' own, and the circuit's rate limit must apply to the rate it runs at.

#include "tests/render/RenderHarness.h"

using namespace testing_support;

namespace
{
struct AlignmentCase
{
    const char* name;
    int channels;
    int factor;
    int blockSize;
    double tolerance; // relative difference from the plain render
};

void PrintTo (const AlignmentCase& c, std::ostream* os)
{
    *os << c.name;
}

const AlignmentCase alignmentCases[] = {
    { "mono_2x", 1, 2, 512, 0.03 },
    { "mono_4x_odd_blocks", 1, 4, 37, 0.03 },
    { "stereo_8x", 2, 8, 512, 0.03 },
    // At 16x the circuit itself moves further from the plain render (see the fidelity tests:
    // its single-precision networks stall sooner), not the alignment.
    { "stereo_16x_long_blocks", 2, 16, 4096, 0.06 },
};

class OversampledRender : public ::testing::TestWithParam<AlignmentCase>
{};

/** Relative RMS difference of b against a, with b shifted by `lag` samples, past `skip`. */
double relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int lag, int skip)
{
    double difference = 0.0, power = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int n = skip; n < a.getNumSamples() - skip; ++n)
        {
            const double x = a.getSample (c, n), y = b.getSample (c, n + lag);
            difference += (x - y) * (x - y);
            power += x * x;
        }
    return std::sqrt (difference / power);
}

constexpr double rate = 48000.0;
} // namespace

TEST_P (OversampledRender, AlignedToThePlainRenderAndAsLong)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (juce::String ("oversample_") + c.name);
    const auto in = folder.getChildFile ("in.wav");

    // Quiet, so the circuit is nearly linear and the two rates differ by little but the step.
    auto input = testSignal (c.channels, (int) (0.3 * rate) + 17, rate);
    input.applyGain (0.01f);
    writeWav (in, input, rate);

    juce::AudioBuffer<float> outputs[2];
    const int factors[] = { 1, c.factor };
    for (int i = 0; i < 2; ++i)
    {
        const auto out = folder.getChildFile ("out" + juce::String (factors[i]) + ".wav");
        const auto result = runLibrary ({ in.getFullPathName(), "-o", out.getFullPathName(), "--oversample",
                                          juce::String (factors[i]), "--block", juce::String (c.blockSize), "-q" });
        ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;
        double fileRate = 0.0;
        ASSERT_TRUE (readAudio (out, outputs[i], fileRate)) << c.name;
        EXPECT_EQ (fileRate, rate) << c.name;
        ASSERT_EQ (outputs[i].getNumChannels(), c.channels) << c.name;
        ASSERT_EQ (outputs[i].getNumSamples(), input.getNumSamples()) << c.name;
    }

    // A shift of one sample would leave about a fifth of the 1.5 kHz tone as difference.
    const int skip = 64;
    const double aligned = relativeDifference (outputs[0], outputs[1], 0, skip);
    EXPECT_LT (aligned, c.tolerance) << c.name;
    for (int lag : { -2, -1, 1, 2 })
        EXPECT_GT (relativeDifference (outputs[0], outputs[1], lag, skip), 3.0 * aligned) << c.name << " lag " << lag;

    // The first samples too: the resamplers' delay is removed, not left as a run of silence.
    double head = 0.0, headPlain = 0.0;
    for (int n = 0; n < skip; ++n)
    {
        head += std::abs (outputs[1].getSample (0, n));
        headPlain += std::abs (outputs[0].getSample (0, n));
    }
    EXPECT_NEAR (head / headPlain, 1.0, 5.0 * c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, OversampledRender, ::testing::ValuesIn (alignmentCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (OversampledRender, SilenceStaysSilentFromTheFirstSample)
{
    // The inner warm-up lasts the circuit time of the plug-in's at the file's rate.
    const auto folder = freshFolder ("oversample_silence");
    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");
    juce::AudioBuffer<float> silence (2, 9600);
    silence.clear();
    writeWav (in, silence, rate);

    for (const char* factor : { "2", "8", "16" })
    {
        const auto result = runLibrary ({ in.getFullPathName(), "-o", out.getFullPathName(), "--oversample", factor, "-q" });
        ASSERT_EQ (result.exitCode, 0) << factor << ": " << result.err;
        juce::AudioBuffer<float> rendered;
        double fileRate = 0.0;
        ASSERT_TRUE (readAudio (out, rendered, fileRate));
        ASSERT_EQ (rendered.getNumSamples(), 9600);
        for (int c = 0; c < 2; ++c)
            EXPECT_LT (rendered.getMagnitude (c, 0, rendered.getNumSamples()), 1e-6f) << factor << "x, channel " << c;
    }
}

TEST (OversampledRender, RateLimitAppliesToTheInnerRate)
{
    // Output network of 50 us: one step of 8 kHz would diverge, so the processor sub-steps it
    // and any factor renders; 96 kHz at 16x is past 768 kHz.
    struct Case
    {
        const char* name;
        double fileRate;
        const char* factor;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { "fast_network_at_1x", 8000.0, "1", 0, "" },
        { "fast_network_at_4x", 8000.0, "4", 0, "" },
        // The option and the factor that would fit, not a rate nobody typed.
        { "high_rate_at_16x", 96000.0, "16", glowstage::RenderCommand::exitFailure,
          "--oversample 16 would run the circuit at 1536000 Hz, above its 768 kHz; at 96000 Hz the largest factor is 8" },
        { "high_rate_at_8x", 96000.0, "8", 0, "" },
        { "higher_rate_at_8x", 192000.0, "8", glowstage::RenderCommand::exitFailure, "at 192000 Hz the largest factor is 4" },
    };

    const auto folder = freshFolder ("oversample_rate_limit");
    for (const auto& c : cases)
    {
        const auto in = folder.getChildFile (juce::String (c.name) + ".wav");
        const auto out = folder.getChildFile (juce::String (c.name) + "-out.wav");
        writeWav (in, testSignal (1, 800, c.fileRate), c.fileRate);

        const auto result = runLibrary ({ in.getFullPathName(), "-o", out.getFullPathName(), "--oversample", c.factor,
                                          "--cout", "100p", "--rg3", "500k", "-q" });
        EXPECT_EQ (result.exitCode, c.exitCode) << c.name << ": " << result.err;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ (out.existsAsFile(), c.exitCode == 0) << c.name;
    }
}

TEST (OversampledAnalysis, NamesTheInnerRateAndLowersTheAliasFloor)
{
    const auto one = runLibrary ({ "--analyze", "--gain", "0dB", "--oversample", "1" });
    // 2x keeps this quick under the sanitizers; the fidelity tests hold 8x to its floor.
    const auto two = runLibrary ({ "--analyze", "--gain", "0dB", "--oversample", "2" });
    ASSERT_EQ (one.exitCode, 0) << one.err;
    ASSERT_EQ (two.exitCode, 0) << two.err;

    const auto floorOf = [] (const std::string& text, const std::string& tone) {
        const auto at = text.find ("\n  " + tone);
        EXPECT_NE (at, std::string::npos) << tone << " missing from\n"
                                          << text;
        const auto in = text.find ("dBFS in", at);
        return juce::String (text.substr (in + 7, 10)).trim().getDoubleValue();
    };

    EXPECT_EQ (one.out.find ("oversampled"), std::string::npos);
    EXPECT_NE (two.out.find ("circuit oversampled 2x"), std::string::npos) << two.out;
    EXPECT_NEAR (floorOf (one.out, "5.00 kHz"), -11.4, 1.0) << one.out;
    EXPECT_LT (floorOf (two.out, "5.00 kHz"), -20.0) << two.out;
}
