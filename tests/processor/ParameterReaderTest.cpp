#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterTable.h"

#include "engine/ParameterSmoother.h"
#include "engine/ParameterTrack.h"

#include <gtest/gtest.h>

#include <cstring>

// The reads are generated from the parameter table: each row's parameter lands in the row's field,
// the smoothed values and the switch are read every step, the rest only while the switch is on,
// and the recording path, which stores its readings a word at a time, stores the same reading.

using namespace glowstage;

namespace
{
// A value inside every parameter's range and different for each, so that a parameter read into
// another's field shows.
float distinctValue (size_t index)
{
    const auto& spec = parameterTable[index];
    return spec.start + (spec.end - spec.start) * (0.1f + 0.05f * static_cast<float> (index));
}

ParameterReading sentinelReading()
{
    ParameterReading r;
    for (size_t i = 0; i < parameterCount; ++i)
        r.*parameterTable[i].field = -1.0f - static_cast<float> (i);
    return r;
}

bool sameBytes (const ParameterReading& a, const ParameterReading& b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (ParameterReader, EachParameterLandsInItsFieldAndTheSwitchDecidesWhatIsRead)
{
    for (const bool on : { true, false })
    {
        GlowstageAudioProcessor p;
        *p.bypassState = on;
        for (size_t i = 1; i < parameterCount; ++i)
            *p.floatParameter (static_cast<ParameterIndex> (i)) = distinctValue (i);

        const ParameterReading before = sentinelReading();
        ParameterReading r = before;
        ParameterReader::readParameters (p, r);

        EXPECT_EQ (r.circuitOn, on ? 1.0f : 0.0f);
        for (size_t i = 1; i < parameterCount; ++i)
        {
            const auto& spec = parameterTable[i];
            const bool read = on || spec.read == ParameterRead::everyStep;
            const float expected = read ? p.floatParameter (static_cast<ParameterIndex> (i))->get() : before.*spec.field;
            EXPECT_EQ (r.*spec.field, expected) << spec.identifier << (on ? ", switch on" : ", switch off");
        }
    }
}

TEST (ParameterReader, RecordingStoresTheReadingAStepReads)
{
    GlowstageAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    for (size_t i = 1; i < parameterCount; ++i)
        *p.floatParameter (static_cast<ParameterIndex> (i)) = distinctValue (i);

    ParameterReader reader (p);
    ParameterReading expected = sentinelReading();
    ParameterReader::readParameters (p, expected);

    ParameterTrack track;
    ParameterReading reading = sentinelReading();
    auto ub = ParameterSmoother::create (48000.0f, 250.0f);
    auto ra1 = ParameterSmoother::create (48000.0f, 10000.0f);
    auto ra2 = ParameterSmoother::create (48000.0f, 10000.0f);
    ASSERT_EQ (reader.record (track, reading, ub, ra1, ra2, 8), 8);

    ASSERT_EQ (track.size(), 1) << "equal readings make one run";
    EXPECT_TRUE (sameBytes (track.last(), expected));
    EXPECT_TRUE (sameBytes (reading, expected));
    for (size_t i = 0; i < parameterCount; ++i)
        EXPECT_EQ (track.last().*parameterTable[i].field, expected.*parameterTable[i].field) << parameterTable[i].identifier;
}
