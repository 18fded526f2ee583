#include "engine/PreampCircuit.h"

#include "engine/StageArithmetic.h"

#include <cmath>

namespace glowstage
{

float PreampCircuit::processSample (TriodeStage& first, TriodeStage& second,
                                    const StepValues& p, float x) noexcept
{
    x = StageArithmetic::finiteOrZero (x);

    const float v = x * p.drive;

    const auto r1 = first.processSample (v, p.rin, p.cin, p.rg1, p.ubSmoothed, p.ra1Smoothed, p.ra1, p.rk1, p.ck1);
    const float sourceResistance = first.outputResistance (r1.gridCathodeVoltage, r1.plateCathodeVoltage, p.ra1);

    const auto r2 = second.processSample (r1.plateVoltage, sourceResistance, p.cmid, p.rg2, p.ubSmoothed,
                                          p.ra2Smoothed, p.ra2, p.rk2, p.ck2);
    const float vo = second.processOutputCoupling (r2.plateVoltage, p.rg3, p.cout);

    if (! isHealthy (first, second))
    {
        rebuild (first, second);
        return 0.0f;
    }

    return (vo / p.drive) * p.gain;
}

float PreampCircuit::processSubSteps (TriodeStage& first, TriodeStage& second, const StepValues& p, float x,
                                      int subSteps) noexcept
{
    x = StageArithmetic::finiteOrZero (x);

    const TriodeStage ownRates[2] = { first, second };
    first.sampleRate *= static_cast<float> (subSteps);
    first.samplePeriod = 1.0f / first.sampleRate;
    second.sampleRate *= static_cast<float> (subSteps);
    second.samplePeriod = 1.0f / second.sampleRate;

    const float previousInput = first.lastInputVoltage;
    const float v = x * p.drive;
    float vo = 0.0f;
    bool healthy = true;

    for (int step = 1; step <= subSteps && healthy; ++step)
    {
        const float fraction = static_cast<float> (step) / static_cast<float> (subSteps);
        const float vin = step == subSteps ? v : (v - previousInput) * fraction + previousInput;

        const auto r1 = first.processSample (vin, p.rin, p.cin, p.rg1, p.ubSmoothed, p.ra1Smoothed, p.ra1, p.rk1, p.ck1);
        const float sourceResistance = first.outputResistance (r1.gridCathodeVoltage, r1.plateCathodeVoltage, p.ra1);
        const auto r2 = second.processSample (r1.plateVoltage, sourceResistance, p.cmid, p.rg2, p.ubSmoothed,
                                              p.ra2Smoothed, p.ra2, p.rk2, p.ck2);
        vo = second.processOutputCoupling (r2.plateVoltage, p.rg3, p.cout);
        healthy = isHealthy (first, second);
    }

    first.sampleRate = ownRates[0].sampleRate;
    first.samplePeriod = ownRates[0].samplePeriod;
    second.sampleRate = ownRates[1].sampleRate;
    second.samplePeriod = ownRates[1].samplePeriod;

    if (! healthy)
    {
        rebuild (first, second);
        return 0.0f;
    }

    return (vo / p.drive) * p.gain;
}

bool PreampCircuit::isHealthy (const TriodeStage& first, const TriodeStage& second) noexcept
{
    const float firstStageSum = StageArithmetic::firstStageSum (first.cathodeState, first.cathodeTarget, first.gridVoltage,
                                                                first.lastInputVoltage);
    return StageArithmetic::isHealthy (firstStageSum, second.cathodeState, second.cathodeTarget, second.gridVoltage,
                                       second.lastInputVoltage, second.outputVoltage, second.lastPlateVoltage,
                                       divergedOutputVoltage);
}

void PreampCircuit::rebuild (TriodeStage& first, TriodeStage& second) noexcept
{
    first = TriodeStage::create (first.sampleRate, firstStageStartVoltage);
    second = TriodeStage::create (second.sampleRate, secondStageStartVoltage);
}

} // namespace glowstage
