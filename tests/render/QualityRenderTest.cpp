// --quality runs the plug-in's own processor at its factor and advances the output by the
// latency it reports: the file is what a host compensating that latency plays, bit for bit.

#include "tests/render/RenderHarness.h"

#include "processor/QualityOversampler.h"

using namespace testing_support;

namespace
{
// The processor driven as the renderer drives it: the input, then as much silence as the
// latency, in blocks of blockSize across both; the first `latency` samples left out.
juce::AudioBuffer<float> compensated (const juce::AudioBuffer<float>& input, double rate, int blockSize,
                                      const std::function<void (GlowstageAudioProcessor&)>& configure)
{
    GlowstageAudioProcessor p;
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // The layout and the settings go in before prepareToPlay and the latency is read after it, so
    // the figure belongs to the quality that configure chose.
    EXPECT_TRUE (p.setBusesLayout ({ { set }, { set } }));
    configure (p);
    p.prepareToPlay (rate, blockSize);
    const int latency = p.getLatencySamples();

    // For N input samples and a latency of L the run holds N + L samples, the tail being silence.
    // Output sample 0 is run sample L and the last one is run sample N + L - 1; without the tail
    // the last L output samples would have no source.
    juce::AudioBuffer<float> run (input.getNumChannels(), input.getNumSamples() + latency);
    run.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        run.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    juce::MidiBuffer midi;
    // Blocks are cut across the joined run, so one block may hold the end of the input and the
    // start of the silence. std::min shortens the last block when blockSize does not divide the
    // length.
    for (int start = 0; start < run.getNumSamples(); start += blockSize)
    {
        // This buffer refers to run's own memory, so processBlock works in place and nothing has
        // to be copied back.
        juce::AudioBuffer<float> block (run.getArrayOfWritePointers(), run.getNumChannels(), start,
                                        std::min (blockSize, run.getNumSamples() - start));
        p.processBlock (block, midi);
    }

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    for (int c = 0; c < input.getNumChannels(); ++c)
        output.copyFrom (c, 0, run, c, latency, input.getNumSamples());
    return output;
}

juce::AudioBuffer<float> rendered (const juce::File& out)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE (readAudio (out, buffer, rate));
    return buffer;
}
} // namespace

TEST (RenderQuality, OutputIsThePluginsCompensatedForItsLatency)
{
    struct Case
    {
        const char* quality;
        int factor, channels, blockSize;
        double rate;
    };
    // The last row gives the factor as a bare "8", which must mean the same as "8x".
    const Case cases[] = {
        { "1x", 1, 2, 512, 48000.0 },
        { "2x", 2, 1, 512, 44100.0 },
        { "4x", 4, 2, 37, 48000.0 },
        { "8x", 8, 2, 4096, 96000.0 },
        { "8", 8, 1, 3, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quality);
        const auto folder = freshFolder (juce::String ("quality_") + c.quality + "_" + juce::String (c.blockSize));
        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");
        const auto input = testSignal (c.channels, 9001, c.rate);
        writeWav (in, input, c.rate);

        const auto result = runLibrary ({ "--quality", c.quality, "--drive", "12dB", in.getFullPathName(), "-o",
                                          out.getFullPathName(), "--block", juce::String (c.blockSize), "--quiet" });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto file = rendered (out);
        // The lengths must agree before the comparison: firstDifference walks the first buffer's
        // size and reads the second at the same indices.
        ASSERT_EQ (file.getNumSamples(), input.getNumSamples());
        // Shared by both reference runs below, which call it before prepareToPlay. 12 dB becomes
        // exp (12 * 0.05 * 2.3026), about 3.98, without using the renderer's own parser.
        const auto configure = [&c] (GlowstageAudioProcessor& p) {
            *p.floatParameter (glowstage::driveIndex) = (float) std::exp (12.0 * 0.05 * 2.3025851249694824);
            p.setQuality (c.factor);
        };
        int channel = 0;
        EXPECT_EQ (firstDifference (file, compensated (input, c.rate, c.blockSize, configure), channel), -1) << "channel " << channel;

        // Lined up with the 1x output: the compensated file is no shifted copy of the plug-in's raw one.
        if (c.factor > 1)
        {
            // processDirectly feeds no extra silence and drops nothing, so a match here would mean
            // that the renderer had left the latency in its file.
            const auto raw = processDirectly (input, c.rate, c.blockSize, configure);
            EXPECT_NE (firstDifference (file, raw, channel), -1);
        }
    }
}

TEST (RenderQuality, TheStateCarriesItAndSaveStateWritesIt)
{
    const auto folder = freshFolder ("quality_state");
    const double rate = 48000.0;
    const auto in = folder.getChildFile ("take.wav");
    const auto input = testSignal (2, 6000, rate);
    writeWav (in, input, rate);

    // --save-state writes the chosen quality ...
    const auto stateFile = folder.getChildFile ("four.chunk");
    // There is no input file here: the command must succeed with just a state to write.
    const auto a = runLibrary ({ "--quality", "4x", "--ub", "280", "--save-state", stateFile.getFullPathName() });
    ASSERT_EQ (a.exitCode, 0) << a.err;
    juce::MemoryBlock chunk;
    ASSERT_TRUE (stateFile.loadFileAsData (chunk));
    GlowstageAudioProcessor loaded;
    loaded.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (loaded.getQuality(), 4);

    // ... --state renders at it, and --quality after it wins.
    for (const auto& [extra, chosen] : { std::pair<const char*, int> { nullptr, 4 }, { "2x", 2 }, { "1x", 1 } })
    {
        const int factor = chosen; // a binding cannot be captured in C++17
        SCOPED_TRACE (factor);
        const auto out = folder.getChildFile ("out" + juce::String (factor) + ".wav");
        juce::StringArray arguments { "--state", stateFile.getFullPathName(), in.getFullPathName(), "-o", out.getFullPathName() };
        // The row with a null extra leaves --quality out, so its factor of 4 has to come from the
        // chunk. The 1x row shows that an explicit 1 overrides the stored 4 as well.
        if (extra != nullptr)
            arguments.addArray ({ "--quality", extra });
        const auto result = runLibrary (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        int channel = 0;
        EXPECT_EQ (firstDifference (rendered (out), compensated (input, rate, 512, [&] (GlowstageAudioProcessor& p) {
                                        // The chunk restores a quality of its own, so setQuality
                                        // has to follow it. The other way round, the 2x and 1x
                                        // renders would be compared with a processor running at 4.
                                        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
                                        p.setQuality (factor);
                                    }),
                                    channel),
                   -1);
    }
}

TEST (RenderQuality, RefusedValuesAndTheAnalysisResamplersBeside)
{
    // The first three rows hold values that are refused in themselves; in the last, 2x is a valid
    // value and it is the pairing with --oversample that is refused.
    for (const auto& arguments : { juce::StringArray { "--quality", "3x", "x.wav" }, juce::StringArray { "--quality", "16x", "x.wav" },
                                   juce::StringArray { "--quality", "", "x.wav" },
                                   juce::StringArray { "--quality", "2x", "--oversample", "4", "x.wav" } })
    {
        const auto result = runLibrary (arguments);
        EXPECT_NE (result.exitCode, 0) << arguments.joinIntoString (" ");
        // x.wav is not created by this test, so a failing exit code alone could come from the
        // absent input. The message has to name the option.
        EXPECT_TRUE (juce::String (result.err).contains ("--quality")) << result.err;
    }
}

TEST (RenderQuality, AnalysisMeasuresThePluginPathAtItsQuality)
{
    const auto plain = runLibrary ({ "--analyze", "--gain", "0dB" });
    const auto four = runLibrary ({ "--analyze", "--gain", "0dB", "--quality", "4x" });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    ASSERT_EQ (four.exitCode, 0) << four.err;

    // Finds the label at or after the given position and parses the number at the start of the
    // next 12 characters; getDoubleValue ignores text that follows the number, such as a unit.
    const auto number = [] (const std::string& text, const std::string& after, size_t from) {
        const auto at = text.find (after, from);
        EXPECT_NE (at, std::string::npos) << after << " missing from\n"
                                          << text;
        return juce::String (text.substr (at + after.size(), 12)).trim().getDoubleValue();
    };
    // The search starts at the 5 kHz row, so the figure comes from there and not from an earlier
    // row. If the row is absent, the start is npos, the label is not found either and the
    // expectation in number fails. The measured floors lie 19.6 dB apart, which leaves 4.6 dB to
    // spare over the 15 required below.
    const auto floorOf = [&] (const std::string& text) { return number (text, "dBFS in", text.find ("\n  5.00 kHz")); };
    const auto gainOf = [&] (const std::string& text) { return number (text, "dBFS in): ", 0); };

    EXPECT_EQ (plain.out.find ("quality"), std::string::npos);
    EXPECT_NE (four.out.find ("the plug-in at quality 4x"), std::string::npos) << four.out;
    // Measured: -11.4 dBc at 1x, -31 at 4x.
    EXPECT_LT (floorOf (four.out), floorOf (plain.out) - 15.0) << four.out;
    // The latency is compensated: the small-signal gain is that of 1x.
    EXPECT_NEAR (gainOf (four.out), gainOf (plain.out), 0.05) << four.out;
}
