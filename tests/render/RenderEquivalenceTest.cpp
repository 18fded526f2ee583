// The renderer must give exactly what the plug-in gives: its output is compared bit for bit
// with a processor driven directly, block by block, as a host drives it.

#include "tests/render/RenderHarness.h"

using namespace testing_support;

namespace
{
struct EquivalenceCase
{
    const char* name;
    int channels;
    double rate;
    int blockSize;
    juce::StringArray settings;                          // as typed on the command line
    std::function<void (GlowstageAudioProcessor&)> same; // the same settings, set directly
    bool viaProgram;
};

void PrintTo (const EquivalenceCase& c, std::ostream* os)
{
    *os << c.name;
}

void defaults (GlowstageAudioProcessor&) {}

// A level typed in dB as the plain factor, worked out here rather than by the code under test.
float gainOfDb (double db)
{
    return (float) std::exp (db * 0.05 * 2.3025851249694824);
}

// clang-format off
const EquivalenceCase equivalenceCases[] = {
    { "mono_512_defaults", 1, 44100.0, 512, {}, defaults, false },
    { "mono_37_driven", 1, 48000.0, 37, { "--drive", "12dB", "--gain", "-12dB", "--ra1", "47k" },
      [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::driveIndex) = gainOfDb (12.0);
          *p.floatParameter (glowstage::gainIndex) = gainOfDb (-12.0);
          *p.floatParameter (glowstage::ra1Index) = 47000.0f;
      },
      false },
    { "stereo_512_components", 2, 48000.0, 512, { "--ub", "300", "--ck1", "4u7", "--rk2", "2k2", "--cin", "2n2" },
      [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::ubIndex) = 300.0f;
          *p.floatParameter (glowstage::ck1Index) = 4.7e-6f;
          *p.floatParameter (glowstage::rk2Index) = 2200.0f;
          *p.floatParameter (glowstage::cinIndex) = 2.2e-9f;
      },
      false },
    { "stereo_4096_driven", 2, 44100.0, 4096, { "--drive=15dB", "--rg3", "680k" },
      [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::driveIndex) = gainOfDb (15.0);
          *p.floatParameter (glowstage::rg3Index) = 680000.0f;
      },
      false },
    { "stereo_oversample_1", 2, 48000.0, 512, { "--oversample", "1", "--drive", "9dB" },
      [] (GlowstageAudioProcessor& p) { *p.floatParameter (glowstage::driveIndex) = gainOfDb (9.0); }, false },
    { "stereo_bypassed", 2, 44100.0, 512, { "--bypass" },
      [] (GlowstageAudioProcessor& p) { *p.bypassState = false; }, false },
    { "program_mono_512", 1, 44100.0, 512, { "--drive", "9dB" },
      [] (GlowstageAudioProcessor& p) { *p.floatParameter (glowstage::driveIndex) = gainOfDb (9.0); }, true },
    { "program_stereo_1000", 2, 96000.0, 1000, { "--ra2", "22k" },
      [] (GlowstageAudioProcessor& p) { *p.floatParameter (glowstage::ra2Index) = 22000.0f; }, true },
    // Settings whose networks one step at the rate would make diverge (once refused as
    // "rate too low for the settings"): the processor takes those samples in sub-steps, and
    // the renderer with it.
    { "mono_8k_fast_output_network", 1, 8000.0, 512, { "--cout", "0.1n", "--rg3", "500k", "--gain", "0dB" },
      [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::coutIndex) = 1e-10f;
          *p.floatParameter (glowstage::rg3Index) = 500000.0f;
          *p.floatParameter (glowstage::gainIndex) = 1.0f;
      },
      false },
    { "program_stereo_11025_fast_cathode", 2, 11025.0, 300, { "--ck1", "1u", "--rk1", "50R", "--ra1", "1k", "--ub", "300" },
      [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::ck1Index) = 1e-6f;
          *p.floatParameter (glowstage::rk1Index) = 50.0f;
          *p.floatParameter (glowstage::ra1Index) = 1000.0f;
          *p.floatParameter (glowstage::ubIndex) = 300.0f;
      },
      true },
};
// clang-format on

class RenderEquivalence : public ::testing::TestWithParam<EquivalenceCase>
{};
} // namespace

TEST_P (RenderEquivalence, OutputEqualsTheProcessorDrivenDirectly)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (c.name);
    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");

    // An odd length, so the last block is a short one.
    const auto input = testSignal (c.channels, (int) (0.4 * c.rate) + 17, c.rate);
    writeWav (in, input, c.rate);

    auto arguments = c.settings;
    arguments.addArray ({ in.getFullPathName(), "-o", out.getFullPathName(), "--block", juce::String (c.blockSize), "--quiet" });

    const auto result = c.viaProgram ? runProgram (arguments, folder) : runLibrary (arguments);
    ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;
    EXPECT_TRUE (result.out.empty()) << c.name << ": --quiet printed " << result.out;
    EXPECT_TRUE (result.err.empty()) << c.name << ": " << result.err;

    juce::AudioBuffer<float> rendered;
    double rate = 0.0;
    ASSERT_TRUE (readAudio (out, rendered, rate)) << c.name;
    EXPECT_EQ (rate, c.rate) << c.name;
    ASSERT_EQ (rendered.getNumChannels(), c.channels) << c.name;
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples()) << c.name;

    const auto expected = processDirectly (input, c.rate, c.blockSize, c.same);
    int channel = 0;
    const int n = firstDifference (rendered, expected, channel);
    EXPECT_EQ (n, -1) << c.name << ": channel " << channel << " sample " << n << " rendered "
                      << rendered.getSample (channel, juce::jmax (0, n)) << ", processor "
                      << expected.getSample (channel, juce::jmax (0, n));

    // The circuit really ran (or really did not): the output is not the input unless bypassed.
    const bool bypassed = c.settings.contains ("--bypass");
    int ignored = 0;
    EXPECT_EQ (firstDifference (rendered, input, ignored) == -1, bypassed) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderEquivalence, ::testing::ValuesIn (equivalenceCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (RenderState, ChunkSavedByThePluginRendersAsThatPlugin)
{
    const auto folder = freshFolder ("state_from_plugin");
    const double rate = 48000.0;
    const auto input = testSignal (2, 20000, rate);
    const auto in = folder.getChildFile ("take.wav");
    writeWav (in, input, rate);

    // A session's plug-in with its own settings, saved as the host saves it.
    const auto session = [] (GlowstageAudioProcessor& p) {
        *p.floatParameter (glowstage::driveIndex) = 3.0f;
        *p.floatParameter (glowstage::gainIndex) = 0.2f;
        *p.floatParameter (glowstage::ra1Index) = 33000.0f;
        *p.floatParameter (glowstage::ck2Index) = 2.2e-5f;
        *p.floatParameter (glowstage::rinIndex) = 47000.0f;
        *p.floatParameter (glowstage::ubIndex) = 280.0f;
    };
    GlowstageAudioProcessor plugin;
    session (plugin);
    juce::MemoryBlock chunk;
    plugin.getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 9u);
    const auto stateFile = folder.getChildFile ("session.chunk");
    ASSERT_TRUE (stateFile.replaceWithData (chunk.getData(), chunk.getSize()));

    const auto out = folder.getChildFile ("offline.wav");
    const auto result = runLibrary ({ "--state", stateFile.getFullPathName(), in.getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::AudioBuffer<float> rendered;
    double readRate = 0.0;
    ASSERT_TRUE (readAudio (out, rendered, readRate));

    const auto expected = processDirectly (input, rate, 512, [&chunk] (GlowstageAudioProcessor& p) {
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    });
    int channel = 0;
    EXPECT_EQ (firstDifference (rendered, expected, channel), -1) << "channel " << channel;

    // And the setting really differs from the defaults' sound.
    const auto defaultsOut = processDirectly (input, rate, 512, [] (GlowstageAudioProcessor&) {});
    EXPECT_NE (firstDifference (rendered, defaultsOut, channel), -1);
}

TEST (RenderState, SavedStateRendersLikeTheOptionsThatMadeIt)
{
    const auto folder = freshFolder ("state_round_trip");
    const double rate = 44100.0;
    const auto in = folder.getChildFile ("take.wav");
    writeWav (in, testSignal (1, 15000, rate), rate);

    const auto stateFile = folder.getChildFile ("settings.chunk");
    const auto first = folder.getChildFile ("with-options.wav");
    const auto second = folder.getChildFile ("with-state.wav");

    const auto a = runLibrary ({ "--drive", "7.5dB", "--ra2", "4k7", "--cout", "4n7", "--bypass", "--no-bypass",
                                 "--save-state", stateFile.getFullPathName(), in.getFullPathName(), "-o", first.getFullPathName() });
    ASSERT_EQ (a.exitCode, 0) << a.err;
    ASSERT_TRUE (stateFile.existsAsFile());

    // The saved chunk is the plug-in's own: a processor loading it holds the typed values.
    juce::MemoryBlock chunk;
    ASSERT_TRUE (stateFile.loadFileAsData (chunk));
    GlowstageAudioProcessor loaded;
    loaded.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (loaded.floatParameter (glowstage::ra2Index)->get(), 4700.0f);
    EXPECT_NEAR (loaded.floatParameter (glowstage::coutIndex)->get(), 4.7e-9f, 1e-15f);
    EXPECT_TRUE (loaded.bypassState->get());

    const auto b = runLibrary ({ "--state", stateFile.getFullPathName(), in.getFullPathName(), "-o", second.getFullPathName() });
    ASSERT_EQ (b.exitCode, 0) << b.err;

    juce::AudioBuffer<float> x, y;
    double r1 = 0.0, r2 = 0.0;
    ASSERT_TRUE (readAudio (first, x, r1));
    ASSERT_TRUE (readAudio (second, y, r2));
    int channel = 0;
    EXPECT_EQ (firstDifference (x, y, channel), -1);
}

TEST (RenderParallel, SeveralInputsOnSeveralThreadsEachEqualTheirOwnRender)
{
    const auto folder = freshFolder ("parallel");
    const auto outFolder = folder.getChildFile ("out");
    juce::StringArray arguments { "--drive", "10dB", "--jobs", "4", "--out-dir", outFolder.getFullPathName() };

    struct Take
    {
        juce::File file;
        juce::AudioBuffer<float> audio;
        double rate;
    };
    std::vector<Take> takes;
    for (int i = 0; i < 5; ++i)
    {
        const double rate = i % 2 == 0 ? 44100.0 : 48000.0;
        Take take { folder.getChildFile ("take" + juce::String (i) + ".wav"), testSignal (1 + i % 2, 6000 + 1000 * i, rate), rate };
        // A different level per file, so a mix-up between files shows.
        take.audio.applyGain (0.3f + 0.2f * (float) i);
        writeWav (take.file, take.audio, rate);
        arguments.add (take.file.getFullPathName());
        takes.push_back (std::move (take));
    }

    const auto result = runLibrary (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    for (const auto& take : takes)
    {
        juce::AudioBuffer<float> rendered;
        double rate = 0.0;
        ASSERT_TRUE (readAudio (outFolder.getChildFile (take.file.getFileName()), rendered, rate)) << take.file.getFileName();
        const auto expected = processDirectly (take.audio, take.rate, 512, [] (GlowstageAudioProcessor& p) {
            *p.floatParameter (glowstage::driveIndex) = gainOfDb (10.0);
        });
        int channel = 0;
        EXPECT_EQ (firstDifference (rendered, expected, channel), -1) << take.file.getFileName();
        // Each file is reported with its operating point, in input order.
        EXPECT_NE (result.out.find (take.file.getFullPathName().toStdString() + " -> "), std::string::npos);
    }
    EXPECT_NE (result.out.find ("cathodes "), std::string::npos);
    EXPECT_NE (result.out.find ("peak output "), std::string::npos);
}

TEST (RenderFormats, SampleFormatAndContainerFollowTheOptionAndTheName)
{
    const auto folder = freshFolder ("formats");
    const double rate = 44100.0;
    const auto input = testSignal (2, 8000, rate);
    const auto floatIn = folder.getChildFile ("float.wav");
    const auto intIn = folder.getChildFile ("int16.wav");
    writeWav (floatIn, input, rate, 32);
    writeWav (intIn, input, rate, 16);

    struct FormatCase
    {
        const char* name;
        juce::File in;
        juce::StringArray extra;
        const char* format;
        int bits;
        bool isFloat;
    };
    const FormatCase cases[] = {
        { "float input defaults to float", floatIn, {}, "WAV file", 32, true },
        { "integer input defaults to 24 bit", intIn, {}, "WAV file", 24, false },
        { "s16 asked for", floatIn, { "--format", "s16" }, "WAV file", 16, false },
        { "aiff by name", floatIn, {}, "AIFF file", 24, false },
        { "flac by name", intIn, { "--format", "s16" }, "FLAC file", 16, false },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        const juce::String extension = juce::String (c.format).startsWith ("AIFF") ? ".aiff" : (juce::String (c.format).startsWith ("FLAC") ? ".flac" : ".wav");
        const auto out = folder.getChildFile ("out" + juce::String (index++) + extension);
        auto arguments = c.extra;
        arguments.addArray ({ c.in.getFullPathName(), "-o", out.getFullPathName() });
        const auto result = runLibrary (arguments);
        ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out));
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->getFormatName(), juce::String (c.format)) << c.name;
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits) << c.name;
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat) << c.name;
        EXPECT_EQ (reader->lengthInSamples, 8000) << c.name;
        EXPECT_EQ (reader->sampleRate, rate) << c.name;
    }
}

TEST (RenderProgress, DrawnOnATerminalOnlyAndClearedAfterwards)
{
    const auto folder = freshFolder ("progress");
    const auto in = folder.getChildFile ("take.wav");
    writeWav (in, testSignal (2, 30000, 44100.0), 44100.0);

    for (const bool terminal : { false, true })
    {
        std::ostringstream out, err;
        std::atomic<bool> cancel { false };
        const auto output = folder.getChildFile (terminal ? "terminal.wav" : "file.wav");
        const int exitCode = glowstage::RenderCommand::run ({ in.getFullPathName(), "-o", output.getFullPathName() },
                                                            { out, err, terminal }, cancel);
        ASSERT_EQ (exitCode, 0);
        const auto text = err.str();
        if (! terminal)
        {
            EXPECT_TRUE (text.empty()) << text;
            continue;
        }
        EXPECT_NE (text.find ("0/1 files"), std::string::npos) << text;
        EXPECT_EQ (text.rfind ("\r\x1b[K"), text.size() - 4) << "the bar is wiped at the end";
        EXPECT_EQ (text.find ('\n'), std::string::npos) << "progress stays on one line";
    }
}
