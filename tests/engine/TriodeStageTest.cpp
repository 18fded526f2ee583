#include "engine/PreampCircuit.h"
#include "engine/TriodeStage.h"
#include "tests/support/SettledValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace glowstage;

namespace
{
// Default component values, SI units.
StepValues defaultValues()
{
    return testing_support::defaultStepValues();
}

struct Chain
{
    explicit Chain (float fs)
        : first (TriodeStage::create (fs, 5.0f)), second (TriodeStage::create (fs, 7.0f))
    {
    }

    // The two stages wired as the processor wires them, without drive and gain.
    float process (float v, const StepValues& p)
    {
        const auto r1 = first.processSample (v, p.rin, p.cin, p.rg1, p.ubSmoothed, p.ra1Smoothed, p.ra1, p.rk1, p.ck1);
        const float rs = first.outputResistance (r1.gridCathodeVoltage, r1.plateCathodeVoltage, p.ra1);
        const auto r2 = second.processSample (r1.plateVoltage, rs, p.cmid, p.rg2, p.ubSmoothed, p.ra2Smoothed, p.ra2, p.rk2, p.ck2);
        firstPlate = r1.plateVoltage;
        secondPlate = r2.plateVoltage;
        return second.processOutputCoupling (r2.plateVoltage, p.rg3, p.cout);
    }

    TriodeStage first, second;
    float firstPlate = 0.0f, secondPlate = 0.0f;
};
} // namespace

TEST (TriodeStage, CreationGivesTheStartRecord)
{
    const auto s = TriodeStage::create (44100.0f, 5.0f);
    EXPECT_EQ (s.sampleRate, 44100.0f);
    EXPECT_EQ (s.samplePeriod, 1.0f / 44100.0f);
    EXPECT_EQ (s.outputVoltage, 0.0f);
    EXPECT_EQ (s.lastPlateVoltage, 0.0f);
    EXPECT_EQ (s.cathodeState, 5.0f);
    EXPECT_EQ (s.cathodeTarget, 5.0f);
    EXPECT_EQ (s.lastCathodeVoltage, 0.0f);
    EXPECT_EQ (s.lastInputVoltage, 0.0f);
    EXPECT_EQ (s.gridVoltage, 0.0f);
    EXPECT_EQ (s.plateFactor, 10.009359359741211f);
    EXPECT_EQ (s.cathodeVoltage, 5.0f);
    EXPECT_EQ (s.gridCurrentCoefficient, 0.0002f);
    static_assert (sizeof (TriodeStage) == 12 * sizeof (float), "twelve floats, nothing else");
}

TEST (TriodeStage, GridBelowCathodeDrawsNoGridCurrent)
{
    // With the grid under the cathode, a stage must behave exactly as one without grid current.
    auto withGridCurrent = TriodeStage::create (48000.0f, 5.0f);
    withGridCurrent.gridVoltage = -1.0f;
    auto without = withGridCurrent;
    without.gridCurrentCoefficient = 0.0f;

    const auto a = withGridCurrent.processSample (-0.5f, 100000.0f, 1e-8f, 1e6f, 250.0f, 10000.0f, 10000.0f, 630.0f, 1.26e-4f);
    const auto b = without.processSample (-0.5f, 100000.0f, 1e-8f, 1e6f, 250.0f, 10000.0f, 10000.0f, 630.0f, 1.26e-4f);
    EXPECT_LT (a.gridCathodeVoltage, 0.0f);
    EXPECT_EQ (a.plateVoltage, b.plateVoltage);
    EXPECT_EQ (withGridCurrent.gridVoltage, without.gridVoltage);
    EXPECT_EQ (withGridCurrent.cathodeTarget, without.cathodeTarget);

    // Above the cathode the grid current shows in both the grid step and the cathode current.
    auto driven = TriodeStage::create (48000.0f, 5.0f);
    driven.gridVoltage = 6.0f;
    auto drivenWithout = driven;
    drivenWithout.gridCurrentCoefficient = 0.0f;
    driven.processSample (6.0f, 100000.0f, 1e-8f, 1e6f, 250.0f, 10000.0f, 10000.0f, 630.0f, 1.26e-4f);
    drivenWithout.processSample (6.0f, 100000.0f, 1e-8f, 1e6f, 250.0f, 10000.0f, 10000.0f, 630.0f, 1.26e-4f);
    EXPECT_NE (driven.gridVoltage, drivenWithout.gridVoltage);
    EXPECT_GT (driven.cathodeTarget, drivenWithout.cathodeTarget);
}

TEST (TriodeStage, InvariantsHoldUnderNoise)
{
    Chain chain (48000.0f);
    const auto p = defaultValues();
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);

    for (int n = 0; n < 20000; ++n)
    {
        chain.process (noise (rng), p);
        ASSERT_EQ (chain.first.outputVoltage, 0.0f) << "sample " << n;
        ASSERT_EQ (chain.first.lastPlateVoltage, 0.0f) << "sample " << n;
        ASSERT_EQ (chain.first.cathodeVoltage, chain.first.cathodeState) << "sample " << n;
        ASSERT_EQ (chain.second.cathodeVoltage, chain.second.cathodeState) << "sample " << n;
    }
}

class OperatingPoint : public testing::TestWithParam<float>
{
};

TEST_P (OperatingPoint, DefaultsSettleWhereTheCircuitSays)
{
    const float fs = GetParam();
    Chain chain (fs);
    const auto p = defaultValues();
    float out = 0.0f;

    for (int n = 0; n < static_cast<int> (fs * 2.0f); ++n)
        out = chain.process (0.0f, p);

    EXPECT_NEAR (chain.first.cathodeVoltage, 5.01f, 0.005f);
    EXPECT_NEAR (chain.second.cathodeVoltage, 7.01f, 0.005f);
    EXPECT_NEAR (chain.firstPlate, 170.4f, 0.05f);
    EXPECT_NEAR (chain.secondPlate, 192.55f, 0.05f);
    EXPECT_NEAR ((p.ub - chain.firstPlate) / p.ra1 * 1000.0f, 7.96f, 0.01f);
    EXPECT_NEAR ((p.ub - chain.secondPlate) / p.ra2 * 1000.0f, 5.75f, 0.01f);
    EXPECT_NEAR (chain.first.gridVoltage, 0.0f, 1e-6f);
    EXPECT_NEAR (chain.second.gridVoltage, 0.0f, 1e-4f);
    EXPECT_NEAR (out, 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, OperatingPoint, testing::Values (44100.0f, 48000.0f));

TEST (TriodeStage, FirstUpdateOfTheSecondStageSwingsHard)
{
    // The second stage's input jumps from 0 V to the first plate voltage: its grid leaps and
    // grid current flows, which is why preparation warms the circuit up.
    Chain chain (48000.0f);
    chain.process (0.0f, defaultValues());
    EXPECT_GT (chain.second.gridVoltage, 100.0f);
    EXPECT_GT (std::fabs (chain.second.outputVoltage), 1.0f);
}
