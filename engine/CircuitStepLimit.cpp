#include "engine/CircuitStepLimit.h"

#include <algorithm>
#include <cmath>

namespace glowstage
{

namespace
{
    constexpr double exponentSlope = 0.3388543; // k of the current coefficient, 1/V

    double cathodeStepLimit (double ub, double ra, double rk, double ck, double a) noexcept
    {
        const double mu = 1.0 / a + exponentSlope * ub / 3.0;
        const double g = (1.0 + mu) / ra;
        const double beta = rk * g;

        double limit = ck / g; // alpha * beta < 1
        if (beta < 1.0)
            limit = std::min (limit, 2.0 * ck * rk / (1.0 - beta)); // alpha * (1 - beta) < 2
        return limit;
    }
} // namespace

double CircuitStepLimit::largestStableStep (const StepValues& v, float plateFactor) noexcept
{
    const double a = plateFactor;
    const double ub = v.ubSmoothed;

    double limit = (double) v.cout * v.rg3;
    limit = std::min (limit, (double) v.cin * ((double) v.rin + v.rg1));
    limit = std::min (limit, (double) v.cmid * v.rg2);
    // The load line takes the smoothed plate resistance, the current the set one: the smaller counts.
    limit = std::min (limit, cathodeStepLimit (ub, std::min (v.ra1, v.ra1Smoothed), v.rk1, v.ck1, a));
    limit = std::min (limit, cathodeStepLimit (ub, std::min (v.ra2, v.ra2Smoothed), v.rk2, v.ck2, a));
    return limit;
}

int CircuitStepLimit::subStepsFor (const StepValues& values, float sampleRate, float plateFactor) noexcept
{
    const double step = 1.0 / (double) sampleRate;
    const double limit = largestStableStep (values, plateFactor);

    // NaN compares false: values the circuit cannot use are left to its fault containment.
    if (! (step >= limit))
        return 1;

    const double count = std::ceil (2.0 * step / limit);
    return count < (double) maxSubSteps ? std::max (2, (int) count) : maxSubSteps;
}

bool CircuitStepLimit::runNeedsSubSteps (const ParameterReading& r, float ubSmoothed, float ra1Smoothed,
                                         float ra2Smoothed, float sampleRate, float plateFactor) noexcept
{
    const float ub = std::max (ubSmoothed, r.ub);
    const float ra1 = std::min (ra1Smoothed, r.ra1);
    const float ra2 = std::min (ra2Smoothed, r.ra2);
    // The set plate resistances are no smaller than these, so the step limit takes these.
    const StepValues values { r, ub, ra1, ra2 };
    return subStepsFor (values, sampleRate, plateFactor) > 1;
}

} // namespace glowstage
