/*
 * Supplies the avx2 specialisation of TwoStepRounds: takeStretches hands both channel blocks and
 * the length to roundsOfStretches, which is compiled into this object, and the static_assert stops
 * a build with other flags.
 */
#include "engine/TwoStepRounds.h"

#include "engine/rounds/StretchDriver.h"

// Built with its own instruction set flags (engine/CMakeLists.txt).
static_assert (glowstage::thisBuild == glowstage::TwoStepSchedule::RoundsBuild::avx2, "the avx2 rounds are built for another instruction set");

namespace glowstage
{

template <>
void TwoStepRounds<TwoStepSchedule::RoundsBuild::avx2>::takeStretches (TwoStepSchedule::ChannelBlock* block0, TwoStepSchedule::ChannelBlock* block1,
                                                                       int length) noexcept
{
    roundsOfStretches (block0, block1, length);
}

} // namespace glowstage
