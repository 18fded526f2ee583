#include "engine/PreampCircuit.h"
#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "tests/support/Noise.h"
#include "tests/support/PresetCases.h"
#include "tests/support/SettledValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using glowstage::FactoryPreset;
using glowstage::FactoryPresets;
using glowstage::parameterTable;

namespace
{

class EachPreset : public ::testing::TestWithParam<FactoryPreset>
{};
} // namespace

TEST (FactoryPresetTable, NamesAndDescriptionsAreUsableInEveryHostsMenu)
{
    const auto& presets = FactoryPresets::all();
    EXPECT_GE (presets.size(), 12u);
    EXPECT_LE (presets.size(), 16u);

    std::set<juce::String> names, identifiers;
    for (const auto& preset : presets)
    {
        const juce::String name (preset.name), description (juce::CharPointer_UTF8 (preset.description));
        EXPECT_TRUE (name.isNotEmpty() && name.length() <= 16) << preset.name; // the renderer lists them in 18 columns
        EXPECT_TRUE (name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz- ")) << preset.name;
        EXPECT_EQ (name.trim(), name) << preset.name;
        EXPECT_TRUE (description.isNotEmpty() && ! description.containsAnyOf ("\r\n\"\\")) << preset.name;
        EXPECT_LE (description.length(), 110) << preset.name;
        EXPECT_TRUE (names.insert (name.toLowerCase()).second) << "two presets named " << preset.name;
        EXPECT_TRUE (identifiers.insert (FactoryPresets::identifier (preset)).second) << preset.name;

        EXPECT_EQ (FactoryPresets::find (preset.name), &preset) << preset.name;
        EXPECT_EQ (FactoryPresets::find (name.toUpperCase()), &preset) << preset.name;
        EXPECT_EQ (FactoryPresets::find (FactoryPresets::identifier (preset)), &preset) << preset.name;
        EXPECT_TRUE (FactoryPresets::nameList().contains ("\"" + name + "\"")) << preset.name;
    }

    EXPECT_EQ (FactoryPresets::find ("no such preset"), nullptr);
    EXPECT_EQ (FactoryPresets::find (""), nullptr);
    EXPECT_STREQ (presets[0].name, "Default");
}

TEST (FactoryPresetTable, EveryTwoPresetsDiffer)
{
    const auto& presets = FactoryPresets::all();
    for (size_t a = 0; a < presets.size(); ++a)
        for (size_t b = a + 1; b < presets.size(); ++b)
            EXPECT_NE (presets[a].values, presets[b].values) << presets[a].name << " and " << presets[b].name;
}

TEST (FactoryPresetTable, DefaultPresetHoldsTheParameterDefaults)
{
    const auto& preset = FactoryPresets::all()[0];
    for (size_t i = 0; i < parameterTable.size(); ++i)
        EXPECT_EQ (preset.values[i], parameterTable[i].defaultValue) << parameterTable[i].identifier;
}

// Every value lies in its range and on its step, so a parameter holds it exactly: what a host,
// the renderer and the settings chunk carry is the table's own number.
TEST_P (EachPreset, ValuesLieInTheRangesOnTheStepsAndAreHeldExactly)
{
    const auto& preset = GetParam();
    GlowstageAudioProcessor processor;
    FactoryPresets::applyTo (preset, processor);

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& spec = parameterTable[i];
        const float value = preset.values[i];
        SCOPED_TRACE (spec.identifier);

        ASSERT_TRUE (std::isfinite (value));
        EXPECT_GE (value, spec.start);
        EXPECT_LE (value, spec.end);

        if (i == glowstage::bypassStateIndex)
        {
            EXPECT_TRUE (value == 0.0f || value == 1.0f);
            EXPECT_EQ (processor.bypassState->get(), value == 1.0f);
            continue;
        }

        if (spec.interval > 0.0f)
        {
            const double step = std::round ((double) spec.interval * 1e6) / 1e6; // 0.01, not its float
            const double steps = ((double) value - spec.start) / step;
            EXPECT_NEAR (steps, std::round (steps), 1e-3);
        }

        const auto* parameter = dynamic_cast<const juce::AudioParameterFloat*> (processor.getParameters()[(int) i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->get(), value);
    }
}

// The chunk a preset stands for brings exactly its values into a processor that holds others.
TEST_P (EachPreset, StateChunkRestoresEveryValue)
{
    const auto& preset = GetParam();
    const auto chunk = FactoryPresets::stateChunk (preset);

    GlowstageAudioProcessor processor;
    FactoryPresets::applyTo (FactoryPresets::all()[&preset == &FactoryPresets::all()[1] ? 2 : 1], processor);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    for (size_t i = 1; i < parameterTable.size(); ++i)
        EXPECT_EQ (dynamic_cast<const juce::AudioParameterFloat*> (processor.getParameters()[(int) i])->get(), preset.values[i])
            << parameterTable[i].identifier;
    EXPECT_EQ (processor.bypassState->get(), preset.values[0] == 1.0f);

    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, chunk);
}

// No preset makes the forward-Euler steps run away at 44.1 kHz or above, however hard the input:
// full-scale tones low and high, a square wave's steps and full-scale noise, after the warm-up
// a preparation gives. The chain is the engine's own, checked after every sample (the engine's
// own check would rebuild the stages silently).
TEST_P (EachPreset, NeverDivergesAtTheSupportedRates)
{
    const auto& preset = GetParam();
    const auto& v = preset.values;
    using namespace glowstage;
    const auto values = testing_support::settledValues ([&v] (ParameterIndex i) { return v[i]; });

    struct Signal
    {
        const char* name;
        float (*sample) (double t, testing_support::Noise& noise);
    };
    // clang-format off
    static const Signal signals[] {
        { "60 Hz sine", [] (double t, testing_support::Noise&) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t); } },
        { "7 kHz sine", [] (double t, testing_support::Noise&) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 7000.0 * t + 0.3); } },
        { "100 Hz square", [] (double t, testing_support::Noise&) { return std::fmod (t * 100.0, 1.0) < 0.5 ? 1.0f : -1.0f; } },
        { "noise", [] (double, testing_support::Noise& noise) { return noise.next(); } },
    };
    // clang-format on

    // One sample of the engine's chain; false when a node has run away.
    const auto step = [&values] (TriodeStage& first, TriodeStage& second, float x) {
        const auto r1 = first.processSample (x * values.drive, values.rin, values.cin, values.rg1, values.ub,
                                             values.ra1Smoothed, values.ra1, values.rk1, values.ck1);
        const float source = first.outputResistance (r1.gridCathodeVoltage, r1.plateCathodeVoltage, values.ra1);
        const auto r2 = second.processSample (r1.plateVoltage, source, values.cmid, values.rg2, values.ub,
                                              values.ra2Smoothed, values.ra2, values.rk2, values.ck2);
        second.processOutputCoupling (r2.plateVoltage, values.rg3, values.cout);

        // Healthy, and no node of the circuit leaves the span the supply sets.
        return PreampCircuit::isHealthy (first, second) && std::abs (r2.plateVoltage) <= values.ub * 1.5f
               && std::abs (second.outputVoltage) <= values.ub * 1.5f;
    };

    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        // The warm-up a preparation gives, once per rate; every signal starts from its end.
        auto warmFirst = TriodeStage::create ((float) rate, PreampCircuit::firstStageStartVoltage);
        auto warmSecond = TriodeStage::create ((float) rate, PreampCircuit::secondStageStartVoltage);
        for (int i = 0; i < GlowstageAudioProcessor::warmUpBlockCount * GlowstageAudioProcessor::warmUpBlockLength; ++i)
            ASSERT_TRUE (step (warmFirst, warmSecond, 0.0f)) << rate << " Hz, warm-up sample " << i;

        for (const auto& signal : signals)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + signal.name);
            auto first = warmFirst;
            auto second = warmSecond;
            testing_support::Noise noise (1);

            for (int i = 0; i < (int) (rate * 0.1); ++i)
                ASSERT_TRUE (step (first, second, signal.sample (i / rate, noise))) << "diverged at sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, EachPreset, testing_support::presetCases(), testing_support::presetCaseName);
