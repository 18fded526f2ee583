#include "engine/ChannelPairKernel.h"
#include "engine/MonoBlockKernel.h"
#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/ParameterTrack.h"
#include "engine/PreampCircuit.h"
#include "engine/TriodeStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

// The block kernels run a step's first stages ahead of its second stages and, in a pair, next to
// the other channel's. A failed check must leave exactly what one sample after the other gives:
// the failed channel rebuilt and silent for that sample, its next sample from the rebuilt
// records, the other channel untouched. Every fault position against every run boundary of
// short blocks, compared bit for bit with PreampCircuit::processSample step by step.

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/Noise.h"

using namespace glowstage;
using namespace testing_support;

namespace
{

enum class Boundary
{
    drive,    // a new drive from the boundary on: a new run with the circuit on
    switchOn, // the circuit off before the boundary: the lane runs alone or not at all
    everyStep // drive and switch changing from step to step after the boundary
};

/** Steps 0..N-1 are channel 0's, N..2N-1 channel 1's; each channel changes at its own
    boundary, a position within its block. */
class BoundarySource final : public ParameterSource
{
public:
    BoundarySource (Boundary k, int blockLength, int b0, int b1)
        : kind (k), length (blockLength), boundary { b0, b1 } {}

    void read (ParameterReading& r) noexcept override
    {
        r = defaultReading();
        const int step = reads++;
        const int channel = step < length ? 0 : 1;
        const bool after = step - channel * length >= boundary[channel];

        if (kind == Boundary::drive && after)
            r.drive = 1.5f;
        if (kind == Boundary::switchOn && ! after)
            r.circuitOn = 0.0f;
        if (kind == Boundary::everyStep && after)
        {
            r.drive = 1.0f + 0.125f * static_cast<float> (step % 5);
            r.circuitOn = step % 4 == 3 ? 0.0f : 1.0f;
        }
    }

    Boundary kind;
    int length;
    int boundary[2];
    int reads = 0;
};

uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// +1000 V at the first grid: the exponential of the current law overflows and the check fails.
constexpr float spike = 1000.0f;
constexpr int noFault = -1;

std::vector<float> input (int length, int channel, int fault, bool twice)
{
    auto x = testing_support::noiseSamples ((size_t) length, 17u + (uint32_t) channel, 0.5f);
    if (fault != noFault)
    {
        x[(size_t) fault] = spike;
        if (twice && fault + 1 < length)
            x[(size_t) fault + 1] = spike; // the redone first stage fails again
    }
    return x;
}

struct Case
{
    Boundary kind;
    int length, boundary0, boundary1, fault0, fault1;
    bool twice;

    std::string name() const
    {
        std::ostringstream s;
        s << (kind == Boundary::drive ? "drive" : (kind == Boundary::switchOn ? "switch" : "every step"))
          << " boundary, block " << length << ", boundaries "
          << boundary0 << "/" << boundary1 << ", faults " << fault0 << "/" << fault1 << (twice ? " twice" : "");
        return s.str();
    }
};

bool circuitOnAt (const Case& k, int channel, int position)
{
    BoundarySource source (k.kind, k.length, k.boundary0, k.boundary1);
    ParameterReading r {};
    for (int step = 0; step <= channel * k.length + position; ++step)
        source.read (r);
    return r.circuitOn != 0.0f;
}

/** Runs a case in the plain order and through the kernel; returns false after the first mismatch. */
bool runCase (const Case& k, int channels)
{
    const std::string name = k.name() + (channels == 1 ? ", mono" : ", pair");
    Engine reference, kernel;
    std::vector<float> a[2] = { input (k.length, 0, k.fault0, k.twice), input (k.length, 1, k.fault1, k.twice) };
    std::vector<float> b[2] = { a[0], a[1] };

    BoundarySource sourceA (k.kind, k.length, k.boundary0, k.boundary1);
    BoundarySource sourceB (k.kind, k.length, k.boundary0, k.boundary1);

    bool processedA[2] {}, processedB[2] {};
    processInOrder (reference, a, channels, sourceA, processedA);

    static ParameterTrack track;
    const ChannelPairKernel::Channel lanes[2] = { { &kernel.first[0], &kernel.second[0], b[0].data() },
                                                  { &kernel.first[1], &kernel.second[1], b[1].data() } };
    if (channels == 2)
        ChannelPairKernel::processBlock (lanes, track, kernel.ub, kernel.ra1, kernel.ra2, sourceB, k.length,
                                         processedB);
    else
        MonoBlockKernel::processBlock (lanes[0], kernel.ub, kernel.ra1, kernel.ra2, sourceB, k.length,
                                       processedB[0]);

    EXPECT_EQ (sourceA.reads, sourceB.reads) << name;
    for (int c = 0; c < channels; ++c)
    {
        // The case must really fail a check where it places a fault, or it tests nothing.
        const int fault = c == 0 ? k.fault0 : k.fault1;
        if (fault != noFault && circuitOnAt (k, c, fault))
            EXPECT_EQ (bitsOf (a[c][(size_t) fault]), 0u) << name << ": no fault in channel " << c;

        for (int n = 0; n < k.length; ++n)
            if (bitsOf (a[c][(size_t) n]) != bitsOf (b[c][(size_t) n]))
            {
                ADD_FAILURE() << name << ", channel " << c << ", sample " << n << ": " << a[c][(size_t) n]
                              << " one step at a time, " << b[c][(size_t) n] << " from the kernel";
                return false;
            }

        EXPECT_EQ (processedA[c], processedB[c]) << name << ", channel " << c;
        EXPECT_TRUE (sameBits (reference.first[c], kernel.first[c])) << name << ": first record of channel " << c;
        EXPECT_TRUE (sameBits (reference.second[c], kernel.second[c])) << name << ": second record of channel " << c;
    }
    EXPECT_TRUE (sameBits (reference.ub, kernel.ub)) << name;
    EXPECT_TRUE (sameBits (reference.ra1, kernel.ra1)) << name;
    EXPECT_TRUE (sameBits (reference.ra2, kernel.ra2)) << name;
    return ! testing::Test::HasFailure();
}
} // namespace

TEST (FaultPosition, EveryFaultAgainstEveryRunBoundaryMatchesOneStepAtATime)
{
    int cases = 0;
    for (const Boundary kind : { Boundary::drive, Boundary::switchOn, Boundary::everyStep })
        for (int length = 1; length <= 6; ++length)
            for (int b0 = 0; b0 <= length; ++b0)
                for (int b1 = 0; b1 <= length; ++b1)
                    for (int f0 = noFault; f0 < length; ++f0)
                        for (int f1 = noFault; f1 < length; ++f1)
                            for (const bool twice : { false, true })
                            {
                                if (twice && f0 == noFault && f1 == noFault)
                                    continue;

                                const Case k { kind, length, b0, b1, f0, f1, twice };
                                ++cases;
                                ASSERT_TRUE (runCase (k, 2));
                                if (b1 == 0 && f1 == noFault)
                                    ASSERT_TRUE (runCase (k, 1));
                            }
    EXPECT_GT (cases, 10000);
}

// Longer runs: faults deep inside a run, at its last steps, and in both channels at once or one
// step apart, where the redone first stage of one lane meets the other lane's work done ahead;
// the block is long enough that the schedule's scratch (64 or 128 steps) fills and starts again.
TEST (FaultPosition, FaultsInsideLongRunsAndNextToEachOther)
{
    constexpr int length = 200;
    const int positions[] = { 0, 1, 2, 30, 31, 32, 33, 62, 63, 64, 65, 126, 127, 128, 129, length - 3, length - 2, length - 1 };

    for (const int f0 : positions)
        for (const int offset : { -1, 0, 1, noFault })
            for (const bool twice : { false, true })
            {
                const int f1 = offset == noFault ? noFault : std::min (length - 1, std::max (0, f0 + offset));
                for (const int boundary : { 0, 32 })
                {
                    const Case k { Boundary::drive, length, boundary, boundary, f0, f1, twice };
                    ASSERT_TRUE (runCase (k, 2));
                    ASSERT_TRUE (runCase (k, 1));
                }
            }
}
