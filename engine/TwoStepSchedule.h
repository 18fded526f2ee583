#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/ParameterTrack.h"
#include "engine/TriodeStage.h"

namespace glowstage
{

/** The circuit's steps in the two-steps-per-stage schedule, for the block kernels. A stage's
    plate solve at one step does not depend on its solve at the step before, only on the one
    before that, so each stage takes two steps at once, with the second stage two steps behind
    the first: four chains of dependent operations (exponentials, cube roots, double divisions)
    per channel, eight for two channels side by side. Every number, fault containment included,
    is bit for bit the plain order's (PreampCircuit, each channel on its own). Where the steps' readings come from is the kernels' business (their feeds). */
class TwoStepSchedule final
{
public:
    /** One channel of a block: its two records and its samples, processed in place. */
    struct Channel
    {
        TriodeStage* first;
        TriodeStage* second;
        float* samples;
    };

    /** Whether a step's reading is that of the channel's last step with the circuit on. */
    enum class RunChange
    {
        same,
        changed,
        unknown // the schedule compares the readings bit for bit
    };

    /** What one step reads: its parameter reading (which must stay in place until the run ends)
        and the smoothed values, the smoothers already advanced for it. */
    struct StepReading
    {
        const ParameterReading* reading;
        float ubSmoothed, ra1Smoothed, ra2Smoothed;
        RunChange change;
    };

    /** Reads step `step` (from 0, in increasing order, each once) of a channel's run. */
    using Feed = void (*) (void* context, int step, StepReading& out) noexcept;

    /** A channel's steps from the readings recorded for its block, the smoothers (copies)
        advanced again as each step is reached. The schedule reads these in line: a feed call
        per step, with every live vector saved around it, cost more than the reading. */
    struct RecordedSteps
    {
        const ParameterTrack* track;
        ParameterSmoother ub, ra1, ra2;
        int run = 0;      // the run of the track the last step read belongs to
        int lastRun = -1; // the run of the last step with the circuit on

        // Always inlined: the rounds' objects for wider instruction sets may not hand the linker
        // a copy of their own (see InstructionSetNamespace.h).
        [[gnu::always_inline]] void read (int step, StepReading& out) noexcept
        {
            while (run + 1 < track->size() && track->startOf (run + 1) <= step)
                ++run;
            const ParameterReading& r = track->readingOf (run);
            out.reading = &r;
            out.ubSmoothed = ub.advance (r.ub);
            out.ra1Smoothed = ra1.advance (r.ra1);
            out.ra2Smoothed = ra2.advance (r.ra2);
            out.change = run == lastRun ? RunChange::same : RunChange::changed;
            if (r.circuitOn != 0.0f)
                lastRun = run;
        }
    };

    /** One channel's steps for process(): from its recorded steps where it has them, else from the
        feed, which the schedule calls only as it reaches a step, so that reading and smoothing
        overlap the circuit's long chains. */
    struct ChannelBlock
    {
        Channel channel;
        Feed feed;
        void* context;
        RecordedSteps* recorded = nullptr; // read in place of the feed when set
        bool processedAny = false;         // set when some step ran the circuit

        // Where a step's reading starts a run that one step per sample cannot take
        // (CircuitStepLimit), the rounds stop before it: that step (read already) and the rest
        // of the run go one after the other, in sub-steps wherever the values need them.
        int plainFrom = -1;
        StepReading plainReading {};
    };

    /** Steps 0..length-1 of one channel or of two side by side (block1 may be null). A setting
        that needs sub-steps, however late in the block it arrives, takes them from its step on. */
    static void process (ChannelBlock* block0, ChannelBlock* block1, int length) noexcept;

    /** The instruction sets the rounds are built for; every build gives the same bits. */
    enum class RoundsBuild
    {
        baseline, // every x86-64 processor (or any other)
        avx2,     // four doubles per instruction (processors with AVX2 and FMA)
        avx512    // the same, with tables in registers (AVX-512 F, VL and DQ as well)
    };

    static constexpr RoundsBuild builds[] = { RoundsBuild::baseline, RoundsBuild::avx2, RoundsBuild::avx512 };

    /** The build's name, as the tests' and the benchmark's options spell it: "baseline",
        "avx2", "avx512". */
    static const char* nameOf (RoundsBuild build) noexcept;

    /** The build of that name, if there is one. */
    static bool buildNamed (const char* name, RoundsBuild& build) noexcept;

    /** True when this processor can run the build. */
    static bool canRun (RoundsBuild build) noexcept;

    /** The build process() takes unless use() chose another: the fastest this processor runs,
        except that the AVX-512 one is taken only by processors that keep their clock with it
        (those with AVX-512 VBMI2 too: Ice Lake, Zen 4 and later). Earlier ones slow the whole
        core down for 512-bit instructions, and with it whatever else the host runs there. */
    static RoundsBuild preferred() noexcept;

    /** The build process() takes: preferred(), unless use() chose another. */
    static RoundsBuild active() noexcept;

    /** Makes every later process() take the build, if this processor can run it; for tests and
        benchmarks, which compare the builds. Safe while audio runs. */
    static void use (RoundsBuild build) noexcept;
};

} // namespace glowstage
