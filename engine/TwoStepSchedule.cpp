/*
 * Picks the instruction-set build in which the schedule's rounds run, and drives one block through
 * them. The choice is one atomic shared by the whole program: filled in at load from what the
 * processor supports, replaced by use(), and read through active(). process() clears each
 * channel's stop mark, hands the block to the chosen build, then finishes step by step any channel
 * whose rounds set plainFrom. The mark and the reading stored with it are all that passes from the
 * rounds to that slower path.
 */
#include "engine/TwoStepSchedule.h"

#include "engine/CircuitStepLimit.h"
#include "engine/PreampCircuit.h"
#include "engine/TwoStepRounds.h"

#include <atomic>
#include <initializer_list>
#include <cstring>

namespace glowstage
{

namespace
{
    // Outside the enumerators' values (0 to 2), so it cannot be mistaken for a build.
    constexpr int automatic = -1;

    // Constant-initialised, so that a choice made while other objects initialise is kept.
    std::atomic<int> chosen { automatic };

    // The processor is asked once, as the program or plug-in loads, not on every block.
    const bool resolved = [] {
        int expected = automatic;
        // An exchange rather than a store: if use() has already run from another object's
        // initialiser, the value is no longer automatic and stays.
        chosen.compare_exchange_strong (expected, static_cast<int> (TwoStepSchedule::preferred()));
        return true;
    }();

    /** The block's steps from plainFrom on, one after the other as PreampCircuit takes them, each
        in as many sub-steps as its values need: what the processor's plain order does. */
    void finishInPlainOrder (TwoStepSchedule::ChannelBlock& block, int length) noexcept
    {
        TriodeStage& first = *block.channel.first;
        TriodeStage& second = *block.channel.second;
        TwoStepSchedule::StepReading s = block.plainReading;
        for (int step = block.plainFrom; step < length; ++step)
        {
            // The rounds have already read step plainFrom and advanced the smoothers for it;
            // reading it again would advance them twice. With plainFrom 5 and length 8, step 5
            // uses plainReading, and 6 and 7 are read here.
            if (step > block.plainFrom)
            {
                if (block.recorded != nullptr)
                    block.recorded->read (step, s);
                else
                    block.feed (block.context, step, s);
            }
            const ParameterReading& r = *s.reading;
            // Skipped only after the reading, so the smoothers keep pace while the circuit is off;
            // the sample stays as it came in.
            if (r.circuitOn == 0.0f)
                continue;

            const StepValues values { r, s.ubSmoothed, s.ra1Smoothed, s.ra2Smoothed };
            // Counted anew at each step, because the smoothed values move: a run can return to one
            // step per sample.
            const int subSteps = CircuitStepLimit::subStepsFor (values, first.sampleRate, first.plateFactor);
            float& x = block.channel.samples[step];
            x = subSteps == 1 ? PreampCircuit::processSample (first, second, values, x)
                              : PreampCircuit::processSubSteps (first, second, values, x, subSteps);
            block.processedAny = true;
        }
    }
} // namespace

const char* TwoStepSchedule::nameOf (RoundsBuild build) noexcept
{
    switch (build)
    {
        case RoundsBuild::baseline:
            return "baseline";
        case RoundsBuild::avx2:
            return "avx2";
        case RoundsBuild::avx512:
            return "avx512";
    }
    return "?";
}

// Matches the exact, case-sensitive spelling of nameOf(); build is left untouched when nothing
// matches.
bool TwoStepSchedule::buildNamed (const char* name, RoundsBuild& build) noexcept
{
    for (const RoundsBuild b : builds)
    {
        if (std::strcmp (name, nameOf (b)) == 0)
        {
            build = b;
            return true;
        }
    }
    return false;
}

bool TwoStepSchedule::canRun (RoundsBuild build) noexcept
{
    switch (build)
    {
        case RoundsBuild::baseline:
            return true;
        case RoundsBuild::avx2:
#if GLOWSTAGE_AVX2_ROUNDS
            // Needed because the load-time choice gets here during static initialisation;
            // repeating it is harmless.
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
            return false;
#endif
        case RoundsBuild::avx512:
#if GLOWSTAGE_AVX512_ROUNDS
            __builtin_cpu_init();
            // Goes through canRun (avx2), so it is also false when the AVX2 rounds are not
            // compiled in.
            return canRun (RoundsBuild::avx2) && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                   && __builtin_cpu_supports ("avx512dq");
#else
            return false;
#endif
    }
    return false;
}

TwoStepSchedule::RoundsBuild TwoStepSchedule::preferred() noexcept
{
#if GLOWSTAGE_AVX512_ROUNDS
    __builtin_cpu_init();
    // The VBMI2 test is a preference and not part of canRun(), so use() can still select this
    // build without it.
    if (canRun (RoundsBuild::avx512) && __builtin_cpu_supports ("avx512vbmi2"))
        return RoundsBuild::avx512;
#endif
    return canRun (RoundsBuild::avx2) ? RoundsBuild::avx2 : RoundsBuild::baseline;
}

TwoStepSchedule::RoundsBuild TwoStepSchedule::active() noexcept
{
    (void) resolved;
    const int build = chosen.load (std::memory_order_relaxed);
    // Only a run while other objects still initialise can find it unresolved.
    return build != automatic ? static_cast<RoundsBuild> (build) : preferred();
}

void TwoStepSchedule::use (RoundsBuild build) noexcept
{
    // A build that cannot run is ignored silently and the earlier choice stands.
    if (canRun (build))
        chosen.store (static_cast<int> (build), std::memory_order_relaxed);
}

namespace
{
    void roundsOfActiveBuild (TwoStepSchedule::ChannelBlock* block0, TwoStepSchedule::ChannelBlock* block1, int length) noexcept
    {
        // Read once per call, so both channels take the same build even if use() runs meanwhile.
        const TwoStepSchedule::RoundsBuild build = TwoStepSchedule::active();
#if GLOWSTAGE_AVX512_ROUNDS
        if (build == TwoStepSchedule::RoundsBuild::avx512)
        {
            TwoStepRounds<TwoStepSchedule::RoundsBuild::avx512>::takeStretches (block0, block1, length);
            return;
        }
#endif
#if GLOWSTAGE_AVX2_ROUNDS
        if (build == TwoStepSchedule::RoundsBuild::avx2)
        {
            TwoStepRounds<TwoStepSchedule::RoundsBuild::avx2>::takeStretches (block0, block1, length);
            return;
        }
#endif
        (void) build;
        TwoStepRounds<TwoStepSchedule::RoundsBuild::baseline>::takeStretches (block0, block1, length);
    }
} // namespace

void TwoStepSchedule::process (ChannelBlock* block0, ChannelBlock* block1, int length) noexcept
{
    // A mark left from the previous block would send steps through the circuit a second time.
    for (ChannelBlock* r : { block0, block1 })
        if (r != nullptr)
            r->plainFrom = -1;
    roundsOfActiveBuild (block0, block1, length);
    // Zero counts as a stop: the very first step may already need sub-steps.
    if (block0 != nullptr && block0->plainFrom >= 0) [[unlikely]]
        finishInPlainOrder (*block0, length);
    if (block1 != nullptr && block1->plainFrom >= 0) [[unlikely]]
        finishInPlainOrder (*block1, length);
}

} // namespace glowstage
