#include "engine/TwoStepRounds.h"

#include "engine/rounds/StretchDriver.h"

// Built with no extra flags (engine/CMakeLists.txt).
static_assert (glowstage::thisBuild == glowstage::TwoStepSchedule::Build::baseline, "the baseline rounds are built for another instruction set");

namespace glowstage
{

template <>
void TwoStepRounds<TwoStepSchedule::Build::baseline>::run (TwoStepSchedule::ChannelRun* run0, TwoStepSchedule::ChannelRun* run1,
                                                           int length) noexcept
{
    runStretches (run0, run1, length);
}

} // namespace glowstage
