#pragma once

#include "engine/ParameterTrack.h"
#include "engine/PreampCircuit.h"

namespace glowstage
{

/** How long a forward-Euler step the circuit's networks can take, and so in how many equal
    sub-steps a sample must be taken at a given rate. Derived from the linearised updates of the
    stage model, step h:

    - an RC network stepped alone, x' = (1 - h/tau) x + drive, decays for h < 2 tau but for
      h > tau overshoots every step, ringing at half the rate. The grid networks then grow: the
      overshoot lifts the grid above the cathode, and grid current (which shortens tau to about
      Cc Rsrc) feeds the ringing. So no RC network may overshoot: h < Cout Rg3 for the output
      coupling, h < Cin (Rin + Rg1) for the input network and, as the second stage's source
      resistance only lengthens its network, h < Cmid Rg2 (grid current aside; without
      overshoot it flows only at the peaks of the drive, and a step too long for it ends its own
      conduction);
    - the cathode network is driven by the previous step's current, x' = (1 - alpha) x +
      alpha Rk I(x_prev) with alpha = h/(Ck Rk). With I falling by g per volt of cathode rise
      and beta = Rk g, the characteristic z^2 - (1 - alpha) z + alpha beta has its roots inside
      the unit circle for alpha beta < 1 and alpha (1 - beta) < 2. Through the load line
      g = (gm + gp)/(1 + gp Ra) < (1 + mu)/Ra, and the current law K(vgk) (a vpk + vgk)^3, with
      K'/K < k and a vpk + vgk <= a Ub, bounds the amplification factor mu = gm/gp by
      1/a + k Ub/3.

    At 44.1 kHz and up every setting within the parameter ranges meets all of these with one
    step per sample. */
class CircuitStepLimit final
{
public:
    /** The most sub-steps a sample is ever divided into (a rate of a few hertz). */
    static constexpr int maxSubSteps = 1024;

    /** The step (s) below which every network is stable for these values. */
    static double largestStableStep (const StepValues& values, float plateFactor) noexcept;

    /** 1 where one step of 1/sampleRate is stable; otherwise the number of equal sub-steps
        whose length is at most half the stable limit, so that no network overshoots. */
    static int subStepsFor (const StepValues& values, float sampleRate, float plateFactor) noexcept;

    /** True when some step of a run of this reading needs sub-steps: over the run the smoothed
        values glide from these towards the reading's own, and the end that shortens the steps
        more counts (a higher supply, a lower plate resistance). */
    static bool runNeedsSubSteps (const ParameterReading& reading, float ubSmoothed, float ra1Smoothed,
                                  float ra2Smoothed, float sampleRate, float plateFactor) noexcept;
};

} // namespace glowstage
