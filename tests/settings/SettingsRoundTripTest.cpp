#include "tests/settings/SettingsTestSupport.h"

#include <cmath>
#include <random>
#include <set>

using namespace testing_support;

namespace
{
/** Restored values equal the written ones up to the rounding of the conversion to and from
        the normalised value. With exactGrid, the 0.01-interval parameters must match exactly
        (their written values lie on the grid); otherwise that rounding may move a large value,
        whose float spacing is close to the interval, to the neighbouring grid step. */
void expectRestored (const Values& written, const Values& restored, bool exactGrid)
{
    for (size_t i = 0; i < parameterCount; ++i)
    {
        const auto& spec = glowstage::parameterTable[i];
        SCOPED_TRACE (spec.identifier);

        if (spec.kind == glowstage::ParameterKind::range)
            EXPECT_NEAR (restored[i], written[i], (spec.end - spec.start) * 1.0e-6f);
        else if (exactGrid || spec.kind == glowstage::ParameterKind::toggle)
            EXPECT_EQ (restored[i], written[i]);
        else
            EXPECT_NEAR (restored[i], written[i], spec.interval + std::abs (written[i]) * 2.5e-7f);
    }
}

void randomise (GlowstageAudioProcessor& p, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (unit (random));
}
} // namespace

TEST (SettingsRoundTrip, SameInstanceChangesNothingAndSendsNothing)
{
    std::mt19937 random (5);

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        GlowstageAudioProcessor processor;
        if (round > 0)
            randomise (processor, random);

        const auto before = valuesOf (processor);
        const auto chunk = chunkFrom (processor);

        NotificationCounter counter (processor);
        load (processor, chunk);

        EXPECT_EQ (counter.total(), 0);
        EXPECT_EQ (valuesOf (processor), before);
        EXPECT_EQ (chunkFrom (processor), chunk);
    }
}

TEST (SettingsRoundTrip, FreshInstanceNotifiesOnlyTheParametersThatDiffer)
{
    GlowstageAudioProcessor writer;
    *writer.bypassState = false;
    *writer.floatParameter (glowstage::ubIndex) = 123.46f;
    *writer.floatParameter (glowstage::cmidIndex) = 3.3e-9f;
    *writer.floatParameter (glowstage::rk2Index) = 1500.0f;
    *writer.floatParameter (glowstage::rg3Index) = 510000.0f;
    const auto written = valuesOf (writer);
    const auto chunk = chunkFrom (writer);

    GlowstageAudioProcessor reader;
    NotificationCounter counter (reader);
    load (reader, chunk);

    const std::set<size_t> changed { glowstage::bypassStateIndex, glowstage::ubIndex, glowstage::cmidIndex,
                                     glowstage::rk2Index, glowstage::rg3Index };

    for (size_t i = 0; i < parameterCount; ++i)
    {
        SCOPED_TRACE (glowstage::parameterTable[i].identifier);
        EXPECT_EQ (counter.counts[i], changed.count (i) ? 1 : 0);
    }

    expectRestored (written, valuesOf (reader), true);
    EXPECT_FLOAT_EQ (reader.floatParameter (glowstage::cmidIndex)->get(), 3.3e-9f);
}

TEST (SettingsRoundTrip, RandomSettingsRestoreIntoFreshInstances)
{
    std::mt19937 random (11);

    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);
        GlowstageAudioProcessor writer;
        randomise (writer, random);
        const auto written = valuesOf (writer);

        GlowstageAudioProcessor reader;
        load (reader, chunkFrom (writer));
        expectRestored (written, valuesOf (reader), false);

        // Written again, the restored state is a fixed point.
        const auto again = chunkFrom (reader);
        NotificationCounter counter (reader);
        load (reader, again);
        EXPECT_EQ (counter.total(), 0);
    }
}
