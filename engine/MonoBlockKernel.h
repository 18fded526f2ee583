#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/TwoStepSchedule.h"

namespace glowstage
{

/** One channel's block through the two-steps-per-stage schedule (TwoStepSchedule), the steps
    read from the source in order as the schedule reaches them: bit for bit the plain order
    (PreampCircuit, one step after the other). */
class MonoBlockKernel final
{
public:
    using Channel = TwoStepSchedule::Channel;

    /** The channel's block, processed in place; processed tells whether any step ran the circuit. */
    static void processBlock (const Channel& channel, ParameterSmoother& ubSmoother, ParameterSmoother& ra1Smoother,
                              ParameterSmoother& ra2Smoother, ParameterSource& source, int numSamples,
                              bool& processed) noexcept;
};

} // namespace glowstage
