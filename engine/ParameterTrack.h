#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glowstage
{

/** The parameter values one sample step reads, in SI units and linear factors, one field per
    parameter in the parameter table's order (the table names each row's field and checks the
    order). All floats, so that two readings compare bit for bit. */
struct ParameterReading
{
    float circuitOn; // 1 while the switch is on, else 0
    float drive;
    float gain;
    float ub;  // also the new target of the "ub" smoother
    float ra1; // also the new target of the "ra1" smoother
    float ra2; // also the new target of the "ra2" smoother
    float cin;
    float cmid;
    float cout;
    float ck1;
    float ck2;
    float rk1;
    float rk2;
    float rin;
    float rg1;
    float rg2;
    float rg3;
};

/** What one sample step of the circuit sees: the values as read, and the three smoothed ones the
    step's load lines take (the set ub is only the smoother's target). */
struct StepValues : ParameterReading
{
    float ubSmoothed;
    float ra1Smoothed;
    float ra2Smoothed;
};

/** The readings of one channel's block, stored as runs of steps with identical values, in a
    fixed amount of memory: a block can be read completely, in processing order, before its
    samples are computed. */
class ParameterTrack final
{
public:
    static constexpr int capacity = 64;

    void clear() noexcept { count = 0; }

    /** Records the reading of a step; steps come in increasing order. Returns false, recording
        nothing, when the reading starts a new run and no room is left. */
    bool add (int step, const ParameterReading& reading) noexcept
    {
        if (count > 0 && sameBits (readings[count - 1], reading))
            return true;

        if (count == capacity)
            return false;

        starts[count] = step;
        readings[count] = reading;
        ++count;
        return true;
    }

    /** Bitwise, so that a change between -0 and +0 or to a NaN starts a run like any other. */
    static bool sameBits (const ParameterReading& a, const ParameterReading& b) noexcept
    {
        // Compared in place as whole 16-byte words, then the floats after the last word.
        static_assert (sizeof (ParameterReading) % sizeof (uint32_t) == 0, "floats only, no padding");
        constexpr size_t wordCount = sizeof (ParameterReading) / sizeof (Words);
        constexpr size_t restCount = (sizeof (ParameterReading) - wordCount * sizeof (Words)) / sizeof (uint32_t);

        const auto* pa = reinterpret_cast<const char*> (&a);
        const auto* pb = reinterpret_cast<const char*> (&b);
        Words difference {};
        for (size_t i = 0; i < wordCount; ++i)
        {
            Words x, y;
            std::memcpy (&x, pa + i * sizeof x, sizeof x);
            std::memcpy (&y, pb + i * sizeof y, sizeof y);
            difference |= x ^ y;
        }
        uint32_t restDifference = 0;
        for (size_t i = 0; i < restCount; ++i)
        {
            uint32_t x, y;
            std::memcpy (&x, pa + wordCount * sizeof (Words) + i * sizeof x, sizeof x);
            std::memcpy (&y, pb + wordCount * sizeof (Words) + i * sizeof y, sizeof y);
            restDifference |= x ^ y;
        }
        return ((difference[0] | difference[1]) | restDifference) == 0;
    }

    int size() const noexcept { return count; }
    int startOf (int run) const noexcept { return starts[run]; }
    const ParameterReading& readingOf (int run) const noexcept { return readings[run]; }

    /** The last reading recorded; only valid when size() > 0. */
    const ParameterReading& last() const noexcept { return readings[count - 1]; }

private:
    typedef uint64_t Words __attribute__ ((vector_size (16)));

    int count = 0;
    int starts[capacity] {};
    ParameterReading readings[capacity] {};
};

} // namespace glowstage
