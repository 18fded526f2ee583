/*
 * Supplies the baseline specialisation of TwoStepRounds: takeStretches hands both channel blocks
 * and the length to roundsOfStretches, which is compiled into this object, and the static_assert
 * stops a build with other flags.
 */
#include "engine/TwoStepRounds.h"

#include "engine/rounds/StretchDriver.h"

// Built with no extra flags (engine/CMakeLists.txt).
static_assert (glowstage::thisBuild == glowstage::TwoStepSchedule::RoundsBuild::baseline, "the baseline rounds are built for another instruction set");

namespace glowstage
{

template <>
void TwoStepRounds<TwoStepSchedule::RoundsBuild::baseline>::takeStretches (TwoStepSchedule::ChannelBlock* block0, TwoStepSchedule::ChannelBlock* block1,
                                                                           int length) noexcept
{
    roundsOfStretches (block0, block1, length);
}

} // namespace glowstage
