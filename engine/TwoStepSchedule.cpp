#include "engine/TwoStepSchedule.h"

#include "engine/TwoStepRounds.h"

#include <atomic>

namespace glowstage
{

namespace
{
    constexpr int automatic = -1;

    // Constant-initialised, so that a choice made while other objects initialise is kept.
    std::atomic<int> chosen { automatic };

    TwoStepSchedule::Build fastestBuild() noexcept
    {
        return TwoStepSchedule::canRun (TwoStepSchedule::Build::avx2) ? TwoStepSchedule::Build::avx2
                                                                      : TwoStepSchedule::Build::baseline;
    }

    // The processor is asked once, as the program or plug-in loads, not on every run.
    const bool resolved = [] {
        int expected = automatic;
        chosen.compare_exchange_strong (expected, static_cast<int> (fastestBuild()));
        return true;
    }();
} // namespace

bool TwoStepSchedule::canRun (Build build) noexcept
{
    if (build == Build::baseline)
        return true;
#if GLOWSTAGE_AVX2_ROUNDS
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

TwoStepSchedule::Build TwoStepSchedule::active() noexcept
{
    (void) resolved;
    const int build = chosen.load (std::memory_order_relaxed);
    // Only a run while other objects still initialise can find it unresolved.
    return build != automatic ? static_cast<Build> (build) : fastestBuild();
}

void TwoStepSchedule::use (Build build) noexcept
{
    if (canRun (build))
        chosen.store (static_cast<int> (build), std::memory_order_relaxed);
}

void TwoStepSchedule::run (ChannelRun* run0, ChannelRun* run1, int length) noexcept
{
#if GLOWSTAGE_AVX2_ROUNDS
    if (active() == Build::avx2)
    {
        TwoStepRounds<Build::avx2>::run (run0, run1, length);
        return;
    }
#endif
    TwoStepRounds<Build::baseline>::run (run0, run1, length);
}

} // namespace glowstage
