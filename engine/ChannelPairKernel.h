#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/ParameterTrack.h"
#include "engine/PreampCircuit.h"
#include "engine/TwoStepSchedule.h"

namespace glowstage
{

/** Two channels' blocks side by side through the two-steps-per-stage schedule
    (TwoStepSchedule), with the plain order's numbers: channel 0's whole block, then channel
    1's. */
class ChannelPairKernel final
{
public:
    using Channel = TwoStepSchedule::Channel;

    /** A block of two channels, with the results of processing channel 0's whole block and
        then channel 1's, step by step: the source is read in that order (channel 1's steps
        follow channel 0's) and the smoothers advance in it, so channel 1 sees steps N to 2N-1.
        Channel 0's readings are recorded first (in track0), then both circuits run side by
        side, channel 1 reading as it goes; should the track run out of room, the rest of the
        block runs one channel after the other. processed tells, per channel, whether any step
        ran the circuit. */
    static void processBlock (const Channel (&channels)[2], ParameterTrack& track0, ParameterSmoother& ubSmoother,
                              ParameterSmoother& ra1Smoother, ParameterSmoother& ra2Smoother, ParameterSource& source,
                              int numSamples, bool (&processed)[2]) noexcept;

    /** Two samples, one per channel, through both stages of their own circuits, with the same
        fault containment as PreampCircuit::processSample. */
    static void processSamplePair (TriodeStage& first0, TriodeStage& second0, const StepValues& values0, float& x0,
                                   TriodeStage& first1, TriodeStage& second1, const StepValues& values1, float& x1) noexcept;
};

} // namespace glowstage
