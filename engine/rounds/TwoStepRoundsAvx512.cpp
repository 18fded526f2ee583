/*
 * Supplies the avx512 specialisation of TwoStepRounds: run hands both channel runs and the length
 * to runStretches, and the static_assert stops a build made for another instruction set.
 */
#include "engine/TwoStepRounds.h"

#include "engine/rounds/StretchDriver.h"

// Built with its own instruction set flags (engine/CMakeLists.txt).
static_assert (glowstage::thisBuild == glowstage::TwoStepSchedule::Build::avx512, "the avx512 rounds are built for another instruction set");

namespace glowstage
{

template <>
void TwoStepRounds<TwoStepSchedule::Build::avx512>::run (TwoStepSchedule::ChannelRun* run0, TwoStepSchedule::ChannelRun* run1,
                                                         int length) noexcept
{
    runStretches (run0, run1, length);
}

} // namespace glowstage
