#include "engine/TwoStepSchedule.h"

#include "engine/TwoStepRounds.h"

#include <atomic>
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

void TwoStepSchedule::run (ChannelRun* run0, ChannelRun* run1, int length) noexcept
{
    const Build build = active();
#if GLOWSTAGE_AVX512_ROUNDS
    if (build == Build::avx512)
    {
        TwoStepRounds<Build::avx512>::run (run0, run1, length);
        return;
    }
#endif
#if GLOWSTAGE_AVX2_ROUNDS
    if (build == Build::avx2)
    {
        TwoStepRounds<Build::avx2>::run (run0, run1, length);
        return;
    }
#endif
    (void) build;
    TwoStepRounds<Build::baseline>::run (run0, run1, length);
}

} // namespace glowstage
