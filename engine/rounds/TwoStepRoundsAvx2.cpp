#include "engine/TwoStepRounds.h"

#include "engine/rounds/StretchDriver.h"

// Built with its own instruction set flags (engine/CMakeLists.txt).
static_assert (glowstage::thisBuild == glowstage::TwoStepSchedule::Build::avx2, "the avx2 rounds are built for another instruction set");

namespace glowstage
{

template <>
void TwoStepRounds<TwoStepSchedule::Build::avx2>::run (TwoStepSchedule::ChannelRun* run0, TwoStepSchedule::ChannelRun* run1,
                                                       int length) noexcept
{
    runStretches (run0, run1, length);
}

} // namespace glowstage
