#include "ProgramRun.h"
#include "ReadWav.h"

#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "support/PresetCases.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

// The built LV2 bundle, run by our own small host (a separate process: the bundle brings its
// own copy of the framework), against the processor driven directly in this process.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int fileLength = 24000 + 77; // never a whole number of blocks

juce::File outputDir()
{
    auto dir = juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile ("realhosts");
    dir.createDirectory();
    return dir;
}

juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, fileLength);
    testing_support::Noise noise (5);
    for (int n = 0; n < fileLength; ++n)
    {
        const double t = n / sampleRate;
        input.setSample (0, n, static_cast<float> (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (100.0 + 2000.0 * t) * t)));
        input.setSample (1, n, 0.25f * noise.next());
    }
    return input;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                          static_cast<unsigned int> (buffer.getNumChannels()), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

struct HostRun : ProgramRun
{
    std::map<juce::String, float> reportedValues() const
    {
        std::map<juce::String, float> values;
        for (const auto& line : linesStartingWith ("value "))
            values[line.upToFirstOccurrenceOf (" ", false, false)] = line.fromFirstOccurrenceOf (" ", false, false).getFloatValue();
        return values;
    }
};

HostRun runHost (juce::StringArray args, const char* bundle = GLOWSTAGE_LV2_BUNDLE)
{
    // Only our bundle is on the path, whatever else the machine has installed.
    setenv ("LV2_PATH", juce::File (bundle).getParentDirectory().getFullPathName().toRawUTF8(), 1);

    args.insert (0, GLOWSTAGE_LV2_HOST);
    return { ProgramRun::run (args, 60000) };
}

using Settings = std::vector<std::pair<const char*, float>>;

using testing_support::findParameter;

/** What the LV2 client does: prepare at instantiation, apply the patch:Set values before the
        first block, then run the file block by block. */
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, int block, const Settings& settings,
                                          std::map<juce::String, float>* valuesAfter = nullptr)
{
    const auto layout = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    GlowstageAudioProcessor p;
    EXPECT_TRUE (p.setBusesLayout ({ { layout }, { layout } }));
    p.setRateAndBufferSizeDetails (sampleRate, block);
    p.prepareToPlay (sampleRate, block);

    for (const auto& [id, value] : settings)
    {
        auto* parameter = findParameter (p, id);
        EXPECT_NE (parameter, nullptr) << id;
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int done = 0; done < output.getNumSamples(); done += block)
    {
        const int n = std::min (block, output.getNumSamples() - done);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), done, n);
        p.processBlock (view, midi);
    }

    if (valuesAfter != nullptr)
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                (*valuesAfter)[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());

    return output;
}

void expectSameBits (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    // clang-format off
    for (int c = 0; c < actual.getNumChannels(); ++c)
        ASSERT_EQ (std::memcmp (actual.getReadPointer (c), expected.getReadPointer (c),
                                sizeof (float) * static_cast<size_t> (actual.getNumSamples())), 0)
            // clang-format on
            << "channel " << c << " differs, first sample " << actual.getSample (c, 0) << " vs " << expected.getSample (c, 0);
}

const Settings everyValueMoved {
    // clang-format off
    { "bypassState", 1.0f }, { "drive", 2.5f }, { "gain", 0.2f }, { "ub", 180.5f }, { "ra1", 22000.0f },
    { "ra2", 15000.0f }, { "cin", 4.7e-9f }, { "cmid", 2.2e-9f }, { "cout", 1.5e-8f }, { "ck1", 2.2e-5f },
    { "ck2", 1.0e-4f }, { "rk1", 820.0f }, { "rk2", 1500.0f }, { "rin", 47000.0f }, { "rg1", 680000.0f },
    { "rg2", 820000.0f }, { "rg3", 510000.0f } };
// clang-format on

// For the state every value differs from its default, the switch included.
const Settings stateSettings = [] {
    auto s = everyValueMoved;
    s[0].second = 0.0f;
    return s;
}();

struct RunCase
{
    const char* name;
    int block;
    Settings settings;
    bool mono = false; // the mono bundle, on the input's first channel
};

const RunCase runCases[] {
    { "defaults_block512", 512, {} },
    { "hot_drive_low_supply_block256", 256, { { "drive", 4.0f }, { "ub", 150.0f }, { "gain", 0.5f }, { "rk1", 1000.0f } } },
    { "switch_off_block1000", 1000, { { "bypassState", 0.0f }, { "gain", 0.2f } } },
    { "every_value_moved_block64", 64, everyValueMoved },
    { "mono_defaults_block512", 512, {}, true },
    { "mono_every_value_moved_block64", 64, everyValueMoved, true },
};

[[maybe_unused]] void PrintTo (const RunCase& c, std::ostream* os) { *os << c.name; }

class Lv2Run : public ::testing::TestWithParam<RunCase>
{};
} // namespace

TEST_P (Lv2Run, OutputEqualsTheProcessorDrivenDirectly)
{
    const auto& c = GetParam();
    const auto stereo = makeInput();
    juce::AudioBuffer<float> input (c.mono ? 1 : 2, stereo.getNumSamples());
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
        input.copyFrom (channel, 0, stereo, channel, 0, stereo.getNumSamples());
    const auto in = outputDir().getChildFile (juce::String (c.name) + "-in.wav");
    const auto out = outputDir().getChildFile (juce::String (c.name) + "-out.wav");
    writeWav (in, input);
    out.deleteFile();

    juce::StringArray args { "--uri", c.mono ? GLOWSTAGE_LV2_MONO_URI : GLOWSTAGE_LV2_URI, "--in", in.getFullPathName(),
                             "--out", out.getFullPathName(), "--block", juce::String (c.block) };
    for (const auto& [id, value] : c.settings)
        args.addArray ({ "--set", juce::String (id) + "=" + juce::String::formatted ("%.9g", static_cast<double> (value)) });

    const auto run = runHost (args, c.mono ? GLOWSTAGE_LV2_MONO_BUNDLE : GLOWSTAGE_LV2_BUNDLE);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (run.linesStartingWith ("latency "), juce::StringArray ("0"));
    auto ids = run.linesStartingWith ("parameter ");
    ids.sort (false);
    juce::StringArray expectedIds { "bypassState", "drive", "gain", "ub", "ra1", "ra2", "cin", "cmid", "cout",
                                    "ck1", "ck2", "rk1", "rk2", "rin", "rg1", "rg2", "rg3" };
    expectedIds.sort (false);
    EXPECT_EQ (ids, expectedIds);

    const auto hosted = readWav (out);
    expectSameBits (hosted, processDirectly (input, c.block, c.settings));

    if (! c.settings.empty())
    {
        // The settings really reached the plug-in.
        const auto defaults = processDirectly (input, c.block, {});
        EXPECT_NE (std::memcmp (hosted.getReadPointer (0), defaults.getReadPointer (0), sizeof (float) * fileLength), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, Lv2Run, ::testing::ValuesIn (runCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A patch:Set with NaN or an infinity for any parameter, after a finite one: the plug-in keeps
// the finite value, and its output is the output without the bad messages.
struct BadValueCase
{
    const char* name;
    const char* text;
};

[[maybe_unused]] static void PrintTo (const BadValueCase& c, std::ostream* os) { *os << c.name; }

class Lv2BadValue : public ::testing::TestWithParam<BadValueCase>
{};

TEST_P (Lv2BadValue, EveryParameterKeepsItsLastFiniteValue)
{
    const auto& c = GetParam();
    const auto input = makeInput();
    const auto in = outputDir().getChildFile (juce::String ("bad-") + c.name + "-in.wav");
    const auto out = outputDir().getChildFile (juce::String ("bad-") + c.name + "-out.wav");
    writeWav (in, input);
    out.deleteFile();

    juce::StringArray args { "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "256" };
    for (const auto& [id, value] : everyValueMoved)
        args.addArray ({ "--set", juce::String (id) + "=" + juce::String::formatted ("%.9g", static_cast<double> (value)) });
    for (const auto& [id, value] : everyValueMoved)
        args.addArray ({ "--set", juce::String (id) + "=" + c.text });

    const auto run = runHost (args);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    std::map<juce::String, float> expected;
    const auto hosted = readWav (out);
    expectSameBits (hosted, processDirectly (input, 256, everyValueMoved, &expected));

    // What the plug-in reports back to the host is the value it kept.
    for (const auto& [id, value] : run.reportedValues())
    {
        EXPECT_TRUE (std::isfinite (value)) << id;
        EXPECT_NEAR (value, expected.at (id), std::abs (expected.at (id)) * 1e-6f) << id;
    }
}

INSTANTIATE_TEST_SUITE_P (Values, Lv2BadValue,
                          ::testing::Values (BadValueCase { "nan", "nan" }, BadValueCase { "plus_inf", "inf" },
                                             BadValueCase { "minus_inf", "-inf" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Save from one instance, restore into a fresh one: every value comes back.
TEST (Lv2State, SavedInOneInstanceRestoredIntoAFreshOne)
{
    const auto input = makeInput();
    const auto dir = outputDir();
    const auto in = dir.getChildFile ("state-in.wav");
    const auto firstOut = dir.getChildFile ("state-first.wav"), secondOut = dir.getChildFile ("state-second.wav");
    const auto firstState = dir.getChildFile ("state-first.ttl"), secondState = dir.getChildFile ("state-second.ttl");
    writeWav (in, input);
    for (const auto& f : { firstOut, secondOut, firstState, secondState })
        f.deleteFile();

    juce::StringArray args { "--in", in.getFullPathName(), "--out", firstOut.getFullPathName(), "--block", "128",
                             "--save-state", firstState.getFullPathName() };
    for (const auto& [id, value] : stateSettings)
        args.addArray ({ "--set", juce::String (id) + "=" + juce::String::formatted ("%.9g", static_cast<double> (value)) });

    const auto first = runHost (args);
    ASSERT_EQ (first.exitCode, 0) << first.output;

    const auto second = runHost ({ "--in", in.getFullPathName(), "--out", secondOut.getFullPathName(), "--block", "128",
                                   "--restore-state", firstState.getFullPathName(), "--save-state", secondState.getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;

    // The fresh instance reports every parameter it got from the state, at the written value.
    std::map<juce::String, float> expected;
    processDirectly (input, 128, stateSettings, &expected);
    const auto reported = second.reportedValues();
    ASSERT_EQ (reported.size(), expected.size()) << second.output;
    for (const auto& [id, value] : expected)
    {
        ASSERT_EQ (reported.count (id), 1u) << id;
        EXPECT_NEAR (reported.at (id), value, std::abs (value) * 1e-6f) << id;
    }

    // Its own state, and what it makes of the audio, are those of the first instance.
    const auto firstText = firstState.loadFileAsString();
    EXPECT_TRUE (firstText.contains ("StateString"));
    EXPECT_FALSE (firstText.contains ("\"0.\"")) << "the state holds no settings";
    EXPECT_EQ (secondState.loadFileAsString(), firstText);
    expectSameBits (readWav (secondOut), readWav (firstOut));
}

//==============================================================================
// The factory presets as a host finds and applies them: listed with their names through lilv,
// and each, restored by lilv from the bundle's own files, sets exactly the table's values.
namespace
{
juce::String presetUri (const glowstage::FactoryPreset& preset, const char* pluginUri = GLOWSTAGE_LV2_URI)
{
    return juce::String (pluginUri) + "/presets/" + glowstage::FactoryPresets::identifier (preset);
}

class Lv2Preset : public ::testing::TestWithParam<glowstage::FactoryPreset>
{};
} // namespace

TEST (Lv2Presets, LilvListsEveryPresetByName)
{
    // The stereo plug-in's, and the mono one's under its own URI.
    for (const auto& [uri, bundle] : { std::pair { GLOWSTAGE_LV2_URI, GLOWSTAGE_LV2_BUNDLE },
                                       std::pair { GLOWSTAGE_LV2_MONO_URI, GLOWSTAGE_LV2_MONO_BUNDLE } })
    {
        const auto run = runHost ({ "--uri", uri, "--list-presets" }, bundle);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        auto listed = run.linesStartingWith ("preset ");
        juce::StringArray expected;
        for (const auto& preset : glowstage::FactoryPresets::all())
            expected.add (presetUri (preset, uri) + " " + preset.name);
        listed.sort (false);
        expected.sort (false);
        EXPECT_EQ (listed, expected) << uri;
    }
}

TEST_P (Lv2Preset, AppliedThroughLilvSetsExactlyTheTablesValues)
{
    const auto& preset = GetParam();
    const auto name = glowstage::FactoryPresets::identifier (preset);
    const auto dir = outputDir();
    const auto in = dir.getChildFile ("preset-" + name + "-in.wav"); // ctest runs the cases side by side
    const auto out = dir.getChildFile ("preset-" + name + ".wav");
    const auto state = dir.getChildFile ("preset-" + name + ".ttl");
    const auto input = makeInput();
    writeWav (in, input);
    out.deleteFile();
    state.deleteFile();

    const auto run = runHost ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "256",
                                "--preset", presetUri (preset), "--save-state", state.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The plug-in reports every parameter the preset changed, at the table's value bit for bit;
    // one it does not report kept its default, which must then be the table's value.
    const auto reported = run.reportedValues();
    for (size_t i = 0; i < glowstage::parameterTable.size(); ++i)
    {
        const auto* id = glowstage::parameterTable[i].identifier;
        // clang-format off
        if (reported.count (id) == 0)
            EXPECT_EQ (glowstage::parameterTable[i].defaultValue, preset.values[i]) << id << " was not set\n" << run.output;
        // clang-format on
        else
            EXPECT_EQ (reported.at (id), preset.values[i]) << id;
    }
    if (std::strcmp (preset.name, glowstage::FactoryPresets::all()[0].name) != 0)
        EXPECT_FALSE (reported.empty()) << "the preset changed nothing";

    // What it saves is the preset's own chunk, and what it plays is what those values play.
    const auto chunk = glowstage::FactoryPresets::stateChunk (preset).toBase64Encoding();
    EXPECT_TRUE (state.loadFileAsString().contains ("\"" + chunk + "\"")) << state.loadFileAsString();

    Settings settings;
    for (size_t i = 0; i < glowstage::parameterTable.size(); ++i)
        settings.emplace_back (glowstage::parameterTable[i].identifier, preset.values[i]);
    expectSameBits (readWav (out), processDirectly (input, 256, settings));
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Preset, testing_support::presetCases(), testing_support::presetCaseName);

//==============================================================================
// The quality rides in the LV2 state: restored into a running instance it reports its latency
// on the latency port, switches as the processor does without a new preparation, and saves
// itself again.
TEST (Lv2State, EachQualityRestoresWithItsLatencyOnThePort)
{
    const auto input = makeInput();
    const auto dir = outputDir();
    const auto in = dir.getChildFile ("quality-in.wav");
    const auto plainState = dir.getChildFile ("quality-1x.ttl");
    writeWav (in, input);
    plainState.deleteFile();
    const auto first = runHost ({ "--in", in.getFullPathName(), "--save-state", plainState.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;

    GlowstageAudioProcessor fresh;
    juce::MemoryBlock plainChunk;
    fresh.getStateInformation (plainChunk);
    const auto plainText = plainState.loadFileAsString();
    ASSERT_TRUE (plainText.contains ("\"" + plainChunk.toBase64Encoding() + "\"")) << plainText;

    for (const int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        GlowstageAudioProcessor source;
        source.setQuality (factor);
        juce::MemoryBlock chunk;
        source.getStateInformation (chunk);
        const auto state = dir.getChildFile ("quality-" + juce::String (factor) + "x.ttl");
        const auto saved = dir.getChildFile ("quality-" + juce::String (factor) + "x-saved.ttl");
        const auto out = dir.getChildFile ("quality-" + juce::String (factor) + "x.wav");
        ASSERT_TRUE (state.replaceWithText (plainText.replace (plainChunk.toBase64Encoding(), chunk.toBase64Encoding())));
        saved.deleteFile();

        const auto run = runHost ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "256",
                                    "--restore-state", state.getFullPathName(), "--save-state", saved.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.linesStartingWith ("latency "), juce::StringArray (juce::String (source.getLatencySamples())));
        EXPECT_TRUE (saved.loadFileAsString().contains ("\"" + chunk.toBase64Encoding() + "\""));

        // Prepared at 1x by the host's activation, then given the state: the processor's own switch.
        GlowstageAudioProcessor direct;
        ASSERT_TRUE (direct.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
        direct.setRateAndBufferSizeDetails (sampleRate, 256);
        direct.prepareToPlay (sampleRate, 256);
        direct.setStateInformation (chunk.getData(), (int) chunk.getSize());
        juce::AudioBuffer<float> expected (input);
        juce::MidiBuffer midi;
        for (int done = 0; done < expected.getNumSamples(); done += 256)
        {
            juce::AudioBuffer<float> view (expected.getArrayOfWritePointers(), 2, done, std::min (256, expected.getNumSamples() - done));
            direct.processBlock (view, midi);
        }
        EXPECT_EQ (direct.getActiveFactor(), factor);
        expectSameBits (readWav (out), expected);

        // A factory preset applied afterwards, from the bundle's file, changes the values and
        // leaves the quality: the latency stays.
        const auto& preset = glowstage::FactoryPresets::all()[3];
        saved.deleteFile();
        const auto withPreset = runHost ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "256",
                                           "--restore-state", state.getFullPathName(), "--preset", presetUri (preset),
                                           "--save-state", saved.getFullPathName() });
        ASSERT_EQ (withPreset.exitCode, 0) << withPreset.output;
        EXPECT_EQ (withPreset.linesStartingWith ("latency "), juce::StringArray (juce::String (source.getLatencySamples())));
        GlowstageAudioProcessor presetAtQuality;
        glowstage::FactoryPresets::applyTo (preset, presetAtQuality);
        presetAtQuality.setQuality (factor);
        juce::MemoryBlock expectedChunk;
        presetAtQuality.getStateInformation (expectedChunk);
        EXPECT_TRUE (saved.loadFileAsString().contains ("\"" + expectedChunk.toBase64Encoding() + "\"")) << saved.loadFileAsString();
    }
}
