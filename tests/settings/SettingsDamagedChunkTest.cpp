#include "tests/settings/SettingsDamagedChunkCases.h"

#include <functional>
#include <set>

using namespace testing_support;
using namespace glowstage;

TEST (SettingsDamagedChunks, EachGivesWhatItSaysOrNothing)
{
    for (const auto& c : damagedChunkCases)
    {
        SCOPED_TRACE (c.name);
        GlowstageAudioProcessor processor;
        setNonDefaults (processor);
        *processor.bypassState = c.switchOnBefore;

        auto expected = valuesOf (processor);
        for (const auto& change : c.changes)
            expected[change.index] = change.value;

        std::set<size_t> notified;
        for (const auto& change : c.changes)
            if (valuesOf (processor)[change.index] != change.value)
                notified.insert (change.index);

        NotificationCounter counter (processor);
        load (processor, c.bytes());
        const auto actual = valuesOf (processor);

        for (size_t i = 0; i < parameterCount; ++i)
        {
            const auto& spec = parameterTable[i];
            SCOPED_TRACE (spec.identifier);

            if (spec.kind == ParameterKind::range)
                EXPECT_NEAR (actual[i], expected[i], (spec.end - spec.start) * 1.0e-6f);
            else
                EXPECT_EQ (actual[i], expected[i]);

            if (c.changes.empty())
                EXPECT_EQ (counter.counts[i], 0);
            else if (notified.count (i) > 0)
                EXPECT_EQ (counter.counts[i], 1);
        }
    }
}

// An assignment that the clamp turns back into the current value still notifies: the
// parameter compares the value it is given, not the value it stores.
TEST (SettingsDamagedChunks, ClampedToTheCurrentValueStillNotifies)
{
    GlowstageAudioProcessor processor;
    *processor.floatParameter (ubIndex) = 100.0f;
    NotificationCounter counter (processor);
    load (processor, attributes ("Ub=\"50\""));
    EXPECT_EQ (processor.floatParameter (ubIndex)->get(), 100.0f);
    EXPECT_EQ (counter.counts[ubIndex], 1);
    EXPECT_EQ (counter.total(), 1);
}
