#include "engine/ChannelPairKernel.h"
#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/ParameterTrack.h"
#include "engine/PreampCircuit.h"
#include "engine/TriodeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/Noise.h"

using namespace glowstage;
using namespace testing_support;

namespace
{

/** Values scripted as a function of the read's position in the block (0..2N-1). */
class ScriptedSource final : public ParameterSource
{
public:
    explicit ScriptedSource (std::function<void (ParameterReading&, int)> s) : script (std::move (s)) {}

    void read (ParameterReading& r) noexcept override
    {
        r = defaultReading();
        script (r, reads++);
    }

    std::function<void (ParameterReading&, int)> script;
    int reads = 0;
};

void processSideBySide (Engine& e, std::vector<float> (&samples)[2], ParameterSource& source, bool (&processed)[2])
{
    static ParameterTrack track;
    const ChannelPairKernel::Channel channels[2] = {
        { &e.first[0], &e.second[0], samples[0].data() },
        { &e.first[1], &e.second[1], samples[1].data() },
    };
    ChannelPairKernel::processBlock (channels, track, e.ub, e.ra1, e.ra2, source,
                                     static_cast<int> (samples[0].size()), processed);
}

struct ScriptCase
{
    const char* name;
    std::function<void (ParameterReading&, int step, int blockLength)> script;
};

// Steps count through channel 0's block (0..N-1) and then channel 1's (N..2N-1).
// clang-format off
const ScriptCase scripts[] = {
    { "constant", [] (ParameterReading&, int, int) {} },
    { "hot drive", [] (ParameterReading& r, int, int)
      {
          r.drive = 5.6234f;
          r.ub = 300.0f;
          r.cin = 1e-10f;
          r.rin = 10000.0f;
      } },
    { "a few steps in the smoothed values", [] (ParameterReading& r, int step, int)
      {
          r.ub = (step / 300) % 2 == 0 ? 250.0f : 120.0f;
          r.ra1 = (step / 700) % 2 == 0 ? 10000.0f : 1000.0f;
          r.ra2 = (step / 500) % 2 == 0 ? 10000.0f : 68000.0f;
      } },
    { "switch toggling", [] (ParameterReading& r, int step, int)
      {
          r.circuitOn = (step / 5) % 3 == 0 ? 0.0f : 1.0f;
      } },
    { "channel 0 off, channel 1 on", [] (ParameterReading& r, int step, int length)
      {
          r.circuitOn = step < length ? 0.0f : 1.0f;
      } },
    { "channel 1 off", [] (ParameterReading& r, int step, int length)
      {
          r.circuitOn = step < length ? 1.0f : 0.0f;
      } },
    // A change every step fills the tracks in channel 0, and late in channel 1.
    { "drive changing every step", [] (ParameterReading& r, int step, int)
      {
          r.drive = 1.0f + 0.001f * static_cast<float> (step % 1000);
          r.ra1 = 10000.0f + static_cast<float> (step % 7);
      } },
    // The same, with the smoothed values far from their targets as the track runs out of room:
    // every step's smoothing counts.
    { "drive changing every step, smoothers moving", [] (ParameterReading& r, int step, int)
      {
          r.drive = 1.0f + 0.001f * static_cast<float> (step % 1000);
          r.ub = 120.0f;
          r.ra1 = 1000.0f;
      } },
    { "changes every step late in channel 1", [] (ParameterReading& r, int step, int length)
      {
          if (step >= length + length / 2)
          {
              r.gain = 0.01f + 0.0001f * static_cast<float> (step % 100);
              r.circuitOn = step % 11 == 0 ? 0.0f : 1.0f;
          }
      } },
    // An output coupling far too fast for the rate: the output grows past the divergence limit
    // while still finite, in the middle of each channel's block.
    { "output diverging mid-block", [] (ParameterReading& r, int step, int length)
      {
          const int n = step % length;
          if (n >= length / 3 && n < length / 2)
          {
              r.cout = 1e-12f;
              r.rg3 = 1.0f;
          }
      } },
};
// clang-format on

std::vector<float> makeInput (int length, unsigned seed, float level)
{
    return testing_support::noiseSamples ((size_t) length, seed, level);
}
} // namespace

// The side-by-side block must give exactly what one channel after the other gives, whatever the
// values do within the block, including when the tracks run out of room.
TEST (ChannelPairKernel, BlockMatchesOneChannelAfterTheOtherBitForBit)
{
    for (const auto& script : scripts)
    {
        for (int length : { 1, 7, 64, 4096, 10000 })
        {
            const std::string name = std::string (script.name) + ", block " + std::to_string (length);
            Engine inOrder, sideBySide;

            for (int block = 0; block < 3; ++block)
            {
                std::vector<float> a[2] = { makeInput (length, 1u + (unsigned) block, 0.5f),
                                            makeInput (length, 7u + (unsigned) block, 2.0f) };
                // Faults in one channel only, at different places: the other lane must not notice.
                if (length > 3 && block == 1)
                {
                    a[0][1] = std::numeric_limits<float>::quiet_NaN();
                    a[1][(size_t) length - 2] = 1e30f;
                    a[1][(size_t) length / 2] = 400.0f;
                }
                std::vector<float> b[2] = { a[0], a[1] };

                ScriptedSource sourceA ([&] (ParameterReading& r, int step) { script.script (r, step, length); });
                ScriptedSource sourceB ([&] (ParameterReading& r, int step) { script.script (r, step, length); });
                bool processedA[2], processedB[2];
                processInOrder (inOrder, a, 2, sourceA, processedA);
                processSideBySide (sideBySide, b, sourceB, processedB);

                ASSERT_EQ (sourceB.reads, 2 * length) << name << ": every step reads once, in order";
                for (int c = 0; c < 2; ++c)
                {
                    int mismatches = 0;
                    for (int n = 0; n < length; ++n)
                        if (! sameBits (a[c][(size_t) n], b[c][(size_t) n]) && ++mismatches <= 3)
                            ADD_FAILURE() << name << ", block " << block << ", channel " << c << ", sample " << n
                                          << ": " << a[c][(size_t) n] << " in order, " << b[c][(size_t) n] << " side by side";
                    ASSERT_EQ (mismatches, 0) << name;
                    EXPECT_EQ (processedA[c], processedB[c]) << name << ", channel " << c;
                    EXPECT_TRUE (sameBits (inOrder.first[c], sideBySide.first[c])) << name << ", channel " << c;
                    EXPECT_TRUE (sameBits (inOrder.second[c], sideBySide.second[c])) << name << ", channel " << c;
                }
                EXPECT_TRUE (sameBits (inOrder.ub, sideBySide.ub)) << name;
                EXPECT_TRUE (sameBits (inOrder.ra1, sideBySide.ra1)) << name;
                EXPECT_TRUE (sameBits (inOrder.ra2, sideBySide.ra2)) << name;
            }
        }
    }
}

TEST (ChannelPairKernel, FaultInOneLaneRebuildsOnlyThatChannel)
{
    TriodeStage first[2] = { TriodeStage::create (48000.0f, 5.0f), TriodeStage::create (48000.0f, 5.0f) };
    TriodeStage second[2] = { TriodeStage::create (48000.0f, 7.0f), TriodeStage::create (48000.0f, 7.0f) };
    const auto r = defaultReading();
    const StepValues v { r, r.ub, r.ra1, r.ra2 };

    for (int n = 0; n < 4800; ++n)
    {
        float x0 = 0.0f, x1 = 0.0f;
        ChannelPairKernel::processSamplePair (first[0], second[0], v, x0, first[1], second[1], v, x1);
    }
    const TriodeStage settled = first[1];

    // +1000 V at the grid drives the exponential past its range in channel 0 only.
    float x0 = 1000.0f, x1 = 0.0f;
    ChannelPairKernel::processSamplePair (first[0], second[0], v, x0, first[1], second[1], v, x1);

    EXPECT_EQ (x0, 0.0f);
    EXPECT_EQ (first[0].cathodeVoltage, 5.0f);
    EXPECT_EQ (second[0].cathodeVoltage, 7.0f);
    EXPECT_TRUE (std::isfinite (x1));
    EXPECT_NE (first[1].cathodeVoltage, 5.0f);
    EXPECT_NEAR (first[1].cathodeVoltage, settled.cathodeVoltage, 1e-3f);
}

TEST (ParameterTrack, KeepsRunsOfEqualReadingsAndRefusesWhenFull)
{
    ParameterTrack track;
    auto r = defaultReading();
    for (int n = 0; n < 10; ++n)
        ASSERT_TRUE (track.add (n, r));
    EXPECT_EQ (track.size(), 1);

    r.ub = -0.0f;
    ASSERT_TRUE (track.add (10, r));
    r.ub = 0.0f;
    ASSERT_TRUE (track.add (11, r)); // +0 and -0 differ in their bits
    EXPECT_EQ (track.size(), 3);
    EXPECT_EQ (track.startOf (2), 11);

    for (int n = 12; track.size() < ParameterTrack::capacity; ++n)
    {
        r.gain = static_cast<float> (n);
        ASSERT_TRUE (track.add (n, r));
    }
    r.gain = -1.0f;
    EXPECT_FALSE (track.add (1000, r));
    EXPECT_EQ (track.size(), ParameterTrack::capacity);
    EXPECT_TRUE (track.add (1001, track.last())) << "a reading equal to the last one needs no room";
}
