#include "processor/ParameterReader.h"

#include "processor/GlowstageAudioProcessor.h"

#include "engine/SourceFeed.h"

#include <cstddef>
#include <cstring>

namespace
{
// Four consecutive fields of a reading.
typedef float Words __attribute__ ((vector_size (16)));

using glowstage::ParameterReading;
static_assert (sizeof (ParameterReading) == 4 * sizeof (Words) + sizeof (float), "seventeen floats, no padding");
static_assert (offsetof (ParameterReading, circuitOn) == 12 && offsetof (ParameterReading, drive) == 16
                   && offsetof (ParameterReading, cout) == 32 && offsetof (ParameterReading, rk2) == 48
                   && offsetof (ParameterReading, rg3) == 64,
               "the fields in the order of InlineReads' words");

/** The reads inlined where a loop records them: the reading is stored a 16-byte word at a time,
    the words in which the run comparison (ParameterTrack::sameBits) loads it straight after. A
    word written as four separate floats cannot be forwarded to such a load, which then waits
    for the stores to reach the cache. (Single reads keep the plain stores: the words measured
    slower there.) */
struct InlineReads
{
    const GlowstageAudioProcessor& processor;

    void read (ParameterReading& reading) noexcept
    {
        ParameterReading r = reading;
        ParameterReader::readParameters (processor, r);
        const Words words[4] = { { r.ub, r.ra1, r.ra2, r.circuitOn },
                                 { r.drive, r.gain, r.cin, r.cmid },
                                 { r.cout, r.ck1, r.ck2, r.rk1 },
                                 { r.rk2, r.rin, r.rg1, r.rg2 } };
        std::memcpy (&reading, words, sizeof words);
        std::memcpy (reinterpret_cast<char*> (&reading) + sizeof words, &r.rg3, sizeof r.rg3);
    }
};

/** The reads of the live feed, for SourceFeed::readAs: inlined, they took 2 % off the stereo
    blocks (measured; the words above gained nothing there). */
struct LiveReads
{
    static void read (glowstage::ParameterSource& source, ParameterReading& r) noexcept
    {
        ParameterReader::readParameters (static_cast<const ParameterReader&> (source).processorOf(), r);
    }
};
} // namespace

void ParameterReader::read (glowstage::ParameterReading& r) noexcept
{
    readParameters (processor, r);
}

int ParameterReader::record (glowstage::ParameterTrack& track, glowstage::ParameterReading& reading,
                             glowstage::ParameterSmoother& ub, glowstage::ParameterSmoother& ra1,
                             glowstage::ParameterSmoother& ra2, int count) noexcept
{
    // Inlined, with the words above, the recording of a stereo block's first channel took 6 %
    // off the block (measured; inlining alone gained nothing).
    InlineReads reads { processor };
    return recordSteps (reads, track, reading, ub, ra1, ra2, count);
}

glowstage::TwoStepSchedule::Feed ParameterReader::feed() const noexcept
{
    // Not readAs calling read(): the plug-in's code is position-independent, and the compiler
    // will not inline a function the dynamic linker could replace.
    return glowstage::SourceFeed::readAs<LiveReads>;
}
