#include "processor/ParameterReader.h"

#include "processor/GlowstageAudioProcessor.h"

#include "engine/SourceFeed.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace
{
// Four consecutive fields of a reading.
typedef float Words __attribute__ ((vector_size (16)));

using glowstage::ParameterReading;

/** The reads inlined where a loop records them: the reading is stored a 16-byte word at a time,
    the words in which the run comparison (ParameterTrack::sameBits) loads it straight after. A
    word written as four separate floats cannot be forwarded to such a load, which then waits
    for the stores to reach the cache. (Single reads keep the plain stores: the words measured
    slower there.) The reading's field i is the table's row i, which the table checks. */
struct InlineReads
{
    const GlowstageAudioProcessor& processor;

    static constexpr size_t wordCount = glowstage::parameterCount / 4;

    void read (ParameterReading& reading) noexcept
    {
        ParameterReading r = reading;
        ParameterReader::readParameters (processor, r);
        storeWords (r, reading, std::make_index_sequence<wordCount>());
        storeRest (r, reading, std::make_index_sequence<glowstage::parameterCount - 4 * wordCount>());
    }

    template <size_t field>
    [[gnu::always_inline]] static float valueOf (const ParameterReading& r) noexcept
    {
        return r.*glowstage::parameterTable[field].field;
    }

    template <size_t... word>
    [[gnu::always_inline]] static void storeWords (const ParameterReading& r, ParameterReading& reading, std::index_sequence<word...>) noexcept
    {
        const Words words[] = { { valueOf<4 * word> (r), valueOf<4 * word + 1> (r), valueOf<4 * word + 2> (r),
                                  valueOf<4 * word + 3> (r) }... };
        std::memcpy (&reading, words, sizeof words);
    }

    template <size_t... rest>
    [[gnu::always_inline]] static void storeRest (const ParameterReading& r, ParameterReading& reading, std::index_sequence<rest...>) noexcept
    {
        if constexpr (sizeof...(rest) > 0)
        {
            const float values[] = { valueOf<4 * wordCount + rest> (r)... };
            std::memcpy (reinterpret_cast<char*> (&reading) + wordCount * sizeof (Words), values, sizeof values);
        }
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
