#pragma once

#include "engine/ParameterTrack.h"
#include "engine/TriodeStage.h"

namespace glowstage
{

/** The two stages of one channel chained: drive in, stage 1, stage 2, output coupling,
    drive out, gain. It never keeps or emits a non-finite value. */
class PreampCircuit final
{
public:
    static constexpr float firstStageStartVoltage = 5.0f;
    static constexpr float secondStageStartVoltage = 7.0f;

    /** Past this output voltage the forward-Euler steps have diverged (a corner of the component
        ranges at a low sample rate): no node of a 300 V circuit swings that far. */
    static constexpr float divergedOutputVoltage = 1000.0f;

    /** Runs one sample through both stages and returns the output sample.
        A non-finite input enters as 0; if the update leaves a non-finite value in either record,
        or the output has diverged, both are rebuilt in place as a fresh preparation builds them
        and the output is 0. */
    static float processSample (TriodeStage& first, TriodeStage& second,
                                const StepValues& values, float x) noexcept;

    /** The same sample taken in subSteps equal steps (CircuitStepLimit), for values and a
        rate at which one step would diverge: the records run at subSteps times their rate, the
        input moves in equal parts from the previous sample's to this one, and the output is
        that of the last step. The records keep their own rate; the containment is as above. */
    static float processSubSteps (TriodeStage& first, TriodeStage& second, const StepValues& values, float x,
                                  int subSteps) noexcept;

    /** True when every state field of both records is finite and the output has not diverged
        (the block kernels check with the same StageArithmetic::isHealthy). */
    static bool isHealthy (const TriodeStage& first, const TriodeStage& second) noexcept;

    /** Both records as new ones at the construction start voltages, at their own sample rate. */
    static void rebuild (TriodeStage& first, TriodeStage& second) noexcept;
};

} // namespace glowstage
