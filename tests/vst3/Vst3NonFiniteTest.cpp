#include "tests/vst3/Vst3TestHost.h"

#include <limits>

// A VST3 host that sends every parameter NaN: each keeps its last finite value, and the audio is
// that of a host that never sent it. (A normalised infinity never arrives: the framework's VST3
// client clamps a host's value into 0..1 before the parameter sees it.)

using namespace testing_support;

namespace
{
juce::AudioBuffer<float> run (bool sendNaN)
{
    auto instance = load();
    EXPECT_NE (instance, nullptr);
    if (instance == nullptr)
        return {};

    applySettings (*instance, settings (0.2f));
    instance->prepareToPlay (48000.0, 256);
    const auto input = noise (2, 512, 9);
    render (*instance, input, { 256 });

    if (sendNaN)
        for (int i = 0; i < 17; ++i)
            instance->getParameters()[i]->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    auto output = render (*instance, input, { 256 });
    instance->releaseResources();
    return output;
}
} // namespace

TEST (Vst3NonFinite, EveryParameterKeepsItsLastFiniteValueOnNaN)
{
    const auto expected = run (false);
    const auto actual = run (true);
    EXPECT_TRUE (testing_support::allFinite (actual));
    EXPECT_EQ (firstDifference (actual, expected, 2), "");
}
