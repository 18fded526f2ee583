#include "tests/realhosts/ProgramRun.h"
#include "tests/realhosts/ReadWav.h"

#include "processor/CornerFrequency.h"
#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/Lv2PortLayout.h"
#include "processor/ParameterTable.h"
#include "tests/support/PresetCases.h"
#include "tests/support/ProcessorHarness.h"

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
    /** The output control ports after the last block. */
    std::map<juce::String, float> outputValues() const
    {
        std::map<juce::String, float> values;
        for (const auto& line : linesStartingWith ("output "))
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

/** Plain values (SI units, linear factors) by parameter identifier. */
using Settings = std::vector<std::pair<const char*, float>>;

using testing_support::findParameter;

size_t indexOf (const juce::String& id)
{
    for (size_t i = 0; i < glowstage::parameterTable.size(); ++i)
        if (id == glowstage::parameterTable[i].identifier)
            return i;
    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

/** The host's setting of a plain value: its control port's value, in the port's unit. */
float portValueOf (const char* id, float plain)
{
    return glowstage::Lv2PortLayout::portValue (indexOf (id), plain);
}

juce::StringArray controlArguments (const Settings& settings)
{
    juce::StringArray args;
    for (const auto& [id, value] : settings)
        args.addArray ({ "--control", juce::String (id) + "=" + juce::String::formatted ("%.9g", static_cast<double> (portValueOf (id, value))) });
    return args;
}

/** How the values reach the processor: as a host's port values, converted by the table as the
    plug-in converts them, or as plain values, as a restored state sets them. */
enum class Values
{
    fromPorts,
    plain
};

/** What the LV2 plug-in does in our host, which connects the controls before activating:
    prepare at activation, apply the values before the first block, then run the file block by
    block. A value is set through its parameter unless the parameter holds it already. */
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, int block, const Settings& settings,
                                          std::map<juce::String, float>* valuesAfter = nullptr, Values values = Values::fromPorts,
                                          int piece = 0)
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
        const auto plain = values == Values::plain ? value : glowstage::Lv2PortLayout::plainValue (indexOf (id), portValueOf (id, value));
        if (parameter != nullptr && parameter->convertFrom0to1 (parameter->getValue()) != plain)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    // A host block longer than the plug-in prepared for is processed in pieces of that length.
    const int prepared = piece > 0 ? piece : block;
    for (int done = 0; done < output.getNumSamples(); done += block)
    {
        const int n = std::min (block, output.getNumSamples() - done);
        for (int part = 0; part < n; part += prepared)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), done + part, std::min (prepared, n - part));
            p.processBlock (view, midi);
        }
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
    bool mono = false;              // the mono bundle, on the input's first channel
    const char* hostLike = nullptr; // another host's features and options
    int piece = 0;                  // the plug-in's own block length, where the host announces none
};

const RunCase runCases[] {
    { "defaults_block512", 512, {} },
    { "hot_drive_low_supply_block256", 256, { { "drive", 4.0f }, { "ub", 150.0f }, { "gain", 0.5f }, { "rk1", 1000.0f } } },
    { "switch_off_block1000", 1000, { { "bypassState", 0.0f }, { "gain", 0.2f } } },
    { "every_value_moved_block64", 64, everyValueMoved },
    { "mono_defaults_block512", 512, {}, true },
    { "mono_every_value_moved_block64", 64, everyValueMoved, true },
    // No block length announced: the plug-in prepares for its own and takes what comes.
    { "lv2file_options_block512", 512, everyValueMoved, false, "lv2file" },
    { "lv2file_options_block8000", 8000, everyValueMoved, false, "lv2file" },
    { "lv2file_options_block9000_in_pieces", 9000, everyValueMoved, false, "lv2file", 8192 },
    { "mono_lv2file_options_block300", 300, everyValueMoved, true, "lv2file" },
    // Block lengths as an eight-byte atom:Int.
    { "audacity_options_block1024", 1024, everyValueMoved, false, "audacity" },
    { "mono_audacity_options_block512", 512, {}, true, "audacity" },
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
    args.addArray (controlArguments (c.settings));
    if (c.hostLike != nullptr)
        args.addArray ({ "--host-like", c.hostLike });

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
    std::map<juce::String, float> held;
    expectSameBits (hosted, processDirectly (input, c.block, c.settings, &held, Values::fromPorts, c.piece));

    // The read-outs: both corner frequencies as the editor shows them, the output level in dB.
    const auto outputs = run.outputValues();
    ASSERT_EQ (outputs.size(), 5u) << run.output;
    EXPECT_EQ (outputs.at ("fk1"), glowstage::cathodeCornerFrequency (held.at ("rk1"), held.at ("ck1"))) << run.output;
    EXPECT_EQ (outputs.at ("fk2"), glowstage::cathodeCornerFrequency (held.at ("rk2"), held.at ("ck2"))) << run.output;
    EXPECT_GT (outputs.at ("level"), glowstage::Lv2PortLayout::silenceLevel);
    EXPECT_GT (outputs.at ("vk1"), 0.0f);

    if (! c.settings.empty())
    {
        // The settings really reached the plug-in.
        const auto defaults = processDirectly (input, c.block, {});
        EXPECT_NE (std::memcmp (hosted.getReadPointer (0), defaults.getReadPointer (0), sizeof (float) * fileLength), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, Lv2Run, ::testing::ValuesIn (runCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A control port at NaN or an infinity, after a finite value: the plug-in keeps the finite value,
// and its output is the output without the bad values.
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

    // Two runs of the clip: the finite values in the first, the bad ones from the second on.
    juce::StringArray args { "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "256" };
    args.addArray (controlArguments (everyValueMoved));
    const auto finite = runHost (args);
    ASSERT_EQ (finite.exitCode, 0) << finite.output;
    const auto finiteOut = readWav (out);

    const auto state = outputDir().getChildFile (juce::String ("bad-") + c.name + ".ttl");
    juce::StringArray save { "--in", in.getFullPathName(), "--block", "256", "--save-state", state.getFullPathName() };
    save.addArray (controlArguments (everyValueMoved));
    ASSERT_EQ (runHost (save).exitCode, 0);
    juce::StringArray bad { "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "256",
                            "--restore-state", state.getFullPathName() };
    for (const auto& [id, value] : everyValueMoved)
        bad.addArray ({ "--control", juce::String (id) + "=" + c.text });
    const auto run = runHost (bad);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The restored values stay, and so the audio is that of the instance that saved them.
    std::map<juce::String, float> expected;
    expectSameBits (finiteOut, processDirectly (input, 256, everyValueMoved, &expected));
    expectSameBits (readWav (out), finiteOut);
    for (const auto& [symbol, value] : run.outputValues())
        EXPECT_TRUE (std::isfinite (value)) << symbol;
    EXPECT_EQ (run.outputValues().at ("fk1"), glowstage::cathodeCornerFrequency (expected.at ("rk1"), expected.at ("ck1")));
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
    args.addArray (controlArguments (stateSettings));

    const auto first = runHost (args);
    ASSERT_EQ (first.exitCode, 0) << first.output;

    // The fresh instance restores the state, then the host sets the port values it saved with
    // it: they agree, and the state stands.
    const auto second = runHost ({ "--in", in.getFullPathName(), "--out", secondOut.getFullPathName(), "--block", "128",
                                   "--restore-state", firstState.getFullPathName(), "--save-state", secondState.getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    for (const auto& [id, value] : stateSettings)
        EXPECT_TRUE (firstState.loadFileAsString().contains ("lv2:symbol \"" + juce::String (id) + "\""))
            << "the host saved no port value for " << id;

    // Its own state, and what it makes of the audio, are those of the first instance.
    const auto firstText = firstState.loadFileAsString();
    EXPECT_TRUE (firstText.contains ("StateString"));
    EXPECT_FALSE (firstText.contains ("\"0.\"")) << "the state holds no settings";
    EXPECT_EQ (secondState.loadFileAsString(), firstText);
    expectSameBits (readWav (secondOut), readWav (firstOut));
}

//==============================================================================
// The factory presets as a host finds and applies them: listed with their names through lilv,
// and each, restored by lilv from the bundle's own files (the state, then the port values),
// sets exactly the table's values.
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

    // What it saves is the preset's own chunk, and what it plays is what those values play.
    const auto chunk = glowstage::FactoryPresets::stateChunk (preset).toBase64Encoding();
    EXPECT_TRUE (state.loadFileAsString().contains ("\"" + chunk + "\"")) << state.loadFileAsString();

    Settings settings;
    for (size_t i = 0; i < glowstage::parameterTable.size(); ++i)
        settings.emplace_back (glowstage::parameterTable[i].identifier, preset.values[i]);
    expectSameBits (readWav (out), processDirectly (input, 256, settings, nullptr, Values::plain));
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Preset, testing_support::presetCases(), testing_support::presetCaseName);

//=======================================================================
// A session saved by the 2.1.2 build (state only, no parameter ports yet): restored into this
// build, with every parameter port left at its default by the host, it plays its settings.
TEST (Lv2State, SavedByTheFirstReleasesRestoresExactly)
{
    const auto input = makeInput();
    const auto dir = outputDir();
    const auto in = dir.getChildFile ("old-state-in.wav"), out = dir.getChildFile ("old-state.wav");
    writeWav (in, input);
    out.deleteFile();

    const auto saved = juce::File (GLOWSTAGE_TEST_DATA_DIR).getChildFile ("lv2-state-2.1.2.ttl");
    const auto run = runHost ({ "--in", in.getFullPathName(), "--out", out.getFullPathName(), "--block", "256",
                                "--restore-state", saved.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // What that build's host was given: the values in the saved chunk.
    const Settings settings { { "drive", 2.5f }, { "ub", 180.5f }, { "ra1", 22000.0f }, { "cin", 4.7e-9f }, { "ck2", 1e-4f }, { "rk1", 820.0f }, { "rg3", 510000.0f } };
    expectSameBits (readWav (out), processDirectly (input, 256, settings, nullptr, Values::plain));
}
