#include "engine/CircuitStepLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Each network's limit alone, with every other network far from its own: one step just inside
// the limit stays a single step, one just beyond it is split so that no sub-step is longer than
// half the limit.

using namespace glowstage;

namespace
{
StepValues slowCircuit()
{
    // Large capacitors and resistors everywhere: every network far slower than any step here.
    StepValues v {};
    v.circuitOn = 1.0f;
    v.drive = 1.0f;
    v.gain = 0.03f;
    v.ub = v.ubSmoothed = 250.0f;
    v.ra1 = v.ra1Smoothed = v.ra2 = v.ra2Smoothed = 100000.0f;
    v.cin = v.cmid = v.cout = 2e-8f;
    v.ck1 = v.ck2 = 3e-4f;
    v.rk1 = v.rk2 = 630.0f;
    v.rin = 100000.0f;
    v.rg1 = v.rg2 = v.rg3 = 1000000.0f;
    return v;
}

struct LimitCase
{
    const char* name;
    std::function<void (StepValues&)> set;
    double limit; // seconds, from the network's own formula
};

const double a = TriodeStage::defaultPlateFactor;
const double mu = 1.0 / a + 0.3388543 * 250.0 / 3.0; // with ub 250 V

const LimitCase limitCases[] = {
    { "output_network", [] (StepValues& v) { v.cout = 1e-10f; v.rg3 = 500000.0f; }, 1e-10 * 500000.0 },
    { "input_network", [] (StepValues& v) { v.cin = 1e-10f; v.rin = 10000.0f; v.rg1 = 500000.0f; }, 1e-10 * 510000.0 },
    { "coupling_network", [] (StepValues& v) { v.cmid = 1e-10f; v.rg2 = 500000.0f; }, 1e-10 * 500000.0 },
    { "first_cathode", [] (StepValues& v) { v.ck1 = 1e-6f; v.rk1 = 50.0f; v.ra1 = v.ra1Smoothed = 1000.0f; },
      1e-6 / ((1.0 + mu) / 1000.0) },
    { "second_cathode", [] (StepValues& v) { v.ck2 = 1e-6f; v.rk2 = 50.0f; v.ra2 = v.ra2Smoothed = 1000.0f; },
      1e-6 / ((1.0 + mu) / 1000.0) },
    // A small cathode resistor against a large plate resistor: beta < 1, alpha (1 - beta) < 2 binds.
    { "cathode_of_low_gain", [] (StepValues& v) { v.ck1 = 1e-6f; v.rk1 = 50.0f; v.ra1 = v.ra1Smoothed = 100000.0f; },
      2.0 * 1e-6 * 50.0 / (1.0 - 50.0 * (1.0 + mu) / 100000.0) },
};

class StepLimit : public ::testing::TestWithParam<LimitCase>
{};
} // namespace

TEST_P (StepLimit, OneStepInsideTheLimitSubStepsBeyond)
{
    const auto& c = GetParam();
    auto values = slowCircuit();
    c.set (values);

    EXPECT_NEAR (CircuitStepLimit::largestStableStep (values, (float) a), c.limit, c.limit * 1e-5);

    const auto inside = static_cast<float> (1.0 / (0.99 * c.limit));
    EXPECT_EQ (CircuitStepLimit::subStepsFor (values, inside, (float) a), 1);

    for (const double factor : { 1.01, 2.5, 40.0 })
    {
        const auto rate = static_cast<float> (1.0 / (factor * c.limit));
        const int n = CircuitStepLimit::subStepsFor (values, rate, (float) a);
        EXPECT_GE (n, 2) << factor;
        EXPECT_LE (1.0 / rate / n, 0.5 * c.limit * (1.0 + 1e-6)) << factor;
        EXPECT_GT (1.0 / rate / (n - 1), 0.5 * c.limit) << factor << ": more sub-steps than needed";
    }
}

INSTANTIATE_TEST_SUITE_P (Networks, StepLimit, ::testing::ValuesIn (limitCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StepLimit, ValuesTheCircuitCannotUseTakeOneStep)
{
    auto values = slowCircuit();
    values.cout = std::nanf ("");
    EXPECT_EQ (CircuitStepLimit::subStepsFor (values, 8000.0f, (float) a), 1);

    values = slowCircuit();
    values.cout = 1e-30f;
    EXPECT_EQ (CircuitStepLimit::subStepsFor (values, 8000.0f, (float) a), CircuitStepLimit::maxSubSteps);
}
