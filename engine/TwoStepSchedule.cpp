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
    constexpr int automatic = -1;

    // Constant-initialised, so that a choice made while other objects initialise is kept.
    std::atomic<int> chosen { automatic };

    // The processor is asked once, as the program or plug-in loads, not on every run.
    const bool resolved = [] {
        int expected = automatic;
        chosen.compare_exchange_strong (expected, static_cast<int> (TwoStepSchedule::preferred()));
        return true;
    }();

    /** The run's steps from plainFrom on, one after the other as PreampCircuit takes them, each
        in as many sub-steps as its values need: what the processor's plain order does. */
    void finishInPlainOrder (TwoStepSchedule::ChannelRun& run, int length) noexcept
    {
        TriodeStage& first = *run.channel.first;
        TriodeStage& second = *run.channel.second;
        TwoStepSchedule::StepReading s = run.plainReading;
        for (int step = run.plainFrom; step < length; ++step)
        {
            if (step > run.plainFrom)
            {
                if (run.recorded != nullptr)
                    run.recorded->read (step, s);
                else
                    run.feed (run.context, step, s);
            }
            const ParameterReading& r = *s.reading;
            if (r.circuitOn == 0.0f)
                continue;

            const CircuitValues values { r.drive, r.gain, s.ubSmoothed, s.ra1Smoothed, s.ra2Smoothed, r.ra1, r.ra2,
                                         r.cin, r.cmid, r.cout, r.ck1, r.ck2, r.rk1, r.rk2,
                                         r.rin, r.rg1, r.rg2, r.rg3 };
            const int subSteps = CircuitStepLimit::subStepsFor (values, first.sampleRate, first.plateFactor);
            float& x = run.channel.samples[step];
            x = subSteps == 1 ? PreampCircuit::processSample (first, second, values, x)
                              : PreampCircuit::processSubSteps (first, second, values, x, subSteps);
            run.processedAny = true;
        }
    }
} // namespace

const char* TwoStepSchedule::nameOf (Build build) noexcept
{
    switch (build)
    {
        case Build::baseline:
            return "baseline";
        case Build::avx2:
            return "avx2";
        case Build::avx512:
            return "avx512";
    }
    return "?";
}

bool TwoStepSchedule::buildNamed (const char* name, Build& build) noexcept
{
    for (const Build b : builds)
    {
        if (std::strcmp (name, nameOf (b)) == 0)
        {
            build = b;
            return true;
        }
    }
    return false;
}

bool TwoStepSchedule::canRun (Build build) noexcept
{
    switch (build)
    {
        case Build::baseline:
            return true;
        case Build::avx2:
#if GLOWSTAGE_AVX2_ROUNDS
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
            return false;
#endif
        case Build::avx512:
#if GLOWSTAGE_AVX512_ROUNDS
            __builtin_cpu_init();
            return canRun (Build::avx2) && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                   && __builtin_cpu_supports ("avx512dq");
#else
            return false;
#endif
    }
    return false;
}

TwoStepSchedule::Build TwoStepSchedule::preferred() noexcept
{
#if GLOWSTAGE_AVX512_ROUNDS
    __builtin_cpu_init();
    if (canRun (Build::avx512) && __builtin_cpu_supports ("avx512vbmi2"))
        return Build::avx512;
#endif
    return canRun (Build::avx2) ? Build::avx2 : Build::baseline;
}

TwoStepSchedule::Build TwoStepSchedule::active() noexcept
{
    (void) resolved;
    const int build = chosen.load (std::memory_order_relaxed);
    // Only a run while other objects still initialise can find it unresolved.
    return build != automatic ? static_cast<Build> (build) : preferred();
}

void TwoStepSchedule::use (Build build) noexcept
{
    if (canRun (build))
        chosen.store (static_cast<int> (build), std::memory_order_relaxed);
}

namespace
{
    void runRounds (TwoStepSchedule::ChannelRun* run0, TwoStepSchedule::ChannelRun* run1, int length) noexcept
    {
        const TwoStepSchedule::Build build = TwoStepSchedule::active();
#if GLOWSTAGE_AVX512_ROUNDS
        if (build == TwoStepSchedule::Build::avx512)
        {
            TwoStepRounds<TwoStepSchedule::Build::avx512>::run (run0, run1, length);
            return;
        }
#endif
#if GLOWSTAGE_AVX2_ROUNDS
        if (build == TwoStepSchedule::Build::avx2)
        {
            TwoStepRounds<TwoStepSchedule::Build::avx2>::run (run0, run1, length);
            return;
        }
#endif
        (void) build;
        TwoStepRounds<TwoStepSchedule::Build::baseline>::run (run0, run1, length);
    }
} // namespace

void TwoStepSchedule::run (ChannelRun* run0, ChannelRun* run1, int length) noexcept
{
    for (ChannelRun* r : { run0, run1 })
        if (r != nullptr)
            r->plainFrom = -1;
    runRounds (run0, run1, length);
    if (run0 != nullptr && run0->plainFrom >= 0) [[unlikely]]
        finishInPlainOrder (*run0, length);
    if (run1 != nullptr && run1->plainFrom >= 0) [[unlikely]]
        finishInPlainOrder (*run1, length);
}

} // namespace glowstage
