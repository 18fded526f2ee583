#include "tests/support/ProcessorHarness.h"

#include "processor/ParameterTable.h"

#include <cstring>
#include <limits>
#include <map>
#include <string>

// A host may hand any parameter NaN or an infinity (an LV2 patch:Set carries a plain float, a
// VST3 host a normalised one). None of them may reach the circuit: the parameter keeps the last
// finite value it held, and the audio is exactly what it would have been without the bad value.

using namespace testing_support;
using glowstage::parameterTable;

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A value away from the default for each parameter, so that "kept" and "reset" differ.
constexpr float movedValue[17] = { 1.0f, 2.5f, 0.2f, 180.5f, 22000.0f, 15000.0f, 4.7e-9f, 2.2e-9f, 1.5e-8f,
                                   2.2e-5f, 1.0e-4f, 820.0f, 1500.0f, 47000.0f, 680000.0f, 820000.0f, 510000.0f };

// How the value arrives.
enum class Path
{
    plainFromHost,     // as the LV2 client applies a patch:Set: plain value to normalised, notifying
    assignment,        // the parameter's own assignment, as the settings loader and tools use it
    normalisedFromHost // a normalised value as it comes, as the VST3 client and the AAX layer apply one
};

struct BadValueCase
{
    int parameter;
    float value;
    Path path;
};

std::string nameOf (const BadValueCase& c)
{
    const std::string value = std::isnan (c.value) ? "nan" : (c.value > 0 ? "plus_inf" : "minus_inf");
    const std::string path = c.path == Path::plainFromHost ? "plain" : (c.path == Path::assignment ? "assigned" : "normalised");
    return std::string (parameterTable[(size_t) c.parameter].identifier) + "_" + value + "_" + path;
}

std::vector<BadValueCase> allCases()
{
    std::vector<BadValueCase> cases;
    for (int i = 0; i < 17; ++i)
        for (const float v : { nan, inf, -inf })
            for (const auto path : { Path::plainFromHost, Path::assignment, Path::normalisedFromHost })
            {
                // A normalised infinity lies beyond the end of the 0..1 scale: the framework's
                // float parameter clamps it to the range end, as it clamps 1.5, before any
                // code of ours sees it. The switch ignores it.
                if (path == Path::normalisedFromHost && std::isinf (v) && i != glowstage::bypassStateIndex)
                    continue;
                cases.push_back ({ i, v, path });
            }
    return cases;
}

void apply (juce::AudioProcessorParameter& parameter, float value, Path path)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
    ASSERT_NE (ranged, nullptr);

    switch (path)
    {
        case Path::plainFromHost:
            parameter.setValueNotifyingHost (ranged->convertTo0to1 (value));
            break;
        case Path::assignment:
            if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
                parameter.setValueNotifyingHost (ranged->convertTo0to1 (value)); // a bool assigns only true or false
            else
                *dynamic_cast<juce::AudioParameterFloat*> (&parameter) = value;
            break;
        case Path::normalisedFromHost:
            parameter.setValueNotifyingHost (value);
            break;
    }
}

/** Every parameter moved, a block, optionally the bad value, a second block: the second block's output. */
juce::AudioBuffer<float> run (const BadValueCase* bad, std::vector<float>& valuesAfter)
{
    auto p = makeProcessor (2, 2);
    auto& parameters = p->getParameters();
    for (int i = 0; i < 17; ++i)
        apply (*parameters[i], movedValue[i], Path::plainFromHost);
    p->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    Noise noise (7);
    for (int block = 0; block < 2; ++block)
    {
        if (block == 1 && bad != nullptr)
            apply (*parameters[bad->parameter], bad->value, bad->path);

        fillNoise (buffer, noise, 0.5f);
        process (*p, buffer);
    }

    valuesAfter.clear();
    for (auto* parameter : parameters)
        valuesAfter.push_back (parameter->getValue());
    return buffer;
}

[[maybe_unused]] void PrintTo (const BadValueCase& c, std::ostream* os) { *os << nameOf (c); }

class NonFiniteParameter : public ::testing::TestWithParam<BadValueCase>
{};
} // namespace

TEST_P (NonFiniteParameter, KeepsTheLastFiniteValueAndTheOutput)
{
    const auto& c = GetParam();

    std::vector<float> expectedValues, actualValues;
    const auto expected = run (nullptr, expectedValues);
    const auto actual = run (&c, actualValues);

    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (bitsOf (actualValues[(size_t) i]), bitsOf (expectedValues[(size_t) i]))
            << parameterTable[(size_t) i].identifier << " holds " << actualValues[(size_t) i] << ", not "
            << expectedValues[(size_t) i];

    ASSERT_TRUE (allFinite (actual));
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ (std::memcmp (actual.getReadPointer (ch), expected.getReadPointer (ch), 256 * sizeof (float)), 0)
            << "channel " << ch << " differs from the output without the bad value";
}

INSTANTIATE_TEST_SUITE_P (AllParameters, NonFiniteParameter, ::testing::ValuesIn (allCases()),
                          [] (const auto& info) { return nameOf (info.param); });

// Finite values beyond the range are still clamped, as before.
TEST (NonFiniteParameter, FiniteValuesBeyondTheRangeStillClamp)
{
    auto p = makeProcessor (1, 1);
    *p->floatParameter (glowstage::rk1Index) = 10.0f;
    EXPECT_EQ (p->floatParameter (glowstage::rk1Index)->get(), 50.0f);
    *p->floatParameter (glowstage::ubIndex) = std::numeric_limits<float>::max();
    EXPECT_EQ (p->floatParameter (glowstage::ubIndex)->get(), 300.0f);
    p->floatParameter (glowstage::cinIndex)->setValueNotifyingHost (1.5f);
    EXPECT_EQ (p->floatParameter (glowstage::cinIndex)->get(), 2e-8f);
    *p->floatParameter (glowstage::rk1Index) = 630.004f;
    EXPECT_EQ (p->floatParameter (glowstage::rk1Index)->get(), 630.0f);
}
