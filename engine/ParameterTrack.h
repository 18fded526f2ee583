#pragma once

namespace glowstage
{

/** The parameter values one sample step reads, in SI units and linear factors. All floats, so
    that two readings compare bit for bit. */
struct ParameterReading
{
    float ub;        // also the new target of the "ub" smoother
    float ra1;       // also the new target of the "ra1" smoother
    float ra2;       // also the new target of the "ra2" smoother
    float circuitOn; // 1 while the switch is on, else 0
    float drive;
    float gain;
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
    bool add (int step, const ParameterReading& reading) noexcept;

    int size() const noexcept { return count; }
    int startOf (int run) const noexcept { return starts[run]; }
    const ParameterReading& readingOf (int run) const noexcept { return readings[run]; }

    /** The last reading recorded; only valid when size() > 0. */
    const ParameterReading& last() const noexcept { return readings[count - 1]; }

private:
    int count = 0;
    int starts[capacity] {};
    ParameterReading readings[capacity] {};
};

} // namespace glowstage
