#include "engine/TriodeStage.h"

#include "engine/PlateSolver.h"

#include <cmath>

namespace glowstage
{

TriodeStage TriodeStage::create (float fs, float startCathodeVoltage) noexcept
{
    TriodeStage stage;
    stage.sampleRate = fs;
    stage.samplePeriod = 1.0f / fs;
    stage.outputVoltage = 0.0f;
    stage.lastPlateVoltage = 0.0f;
    stage.cathodeState = startCathodeVoltage;
    stage.cathodeTarget = startCathodeVoltage;
    stage.lastCathodeVoltage = 0.0f;
    stage.lastInputVoltage = 0.0f;
    stage.gridVoltage = 0.0f;
    stage.plateFactor = defaultPlateFactor;
    stage.cathodeVoltage = startCathodeVoltage;
    stage.gridCurrentCoefficient = defaultGridCurrentCoefficient;
    return stage;
}

TriodeStage::Result TriodeStage::processSample (float vin, float Rsrc, float Cc, float Rg, float Ub,
                                                float RaSmoothed, float Ra, float Rk, float Ck) noexcept
{
    const float fs = sampleRate;
    const float T = samplePeriod;
    const float a = plateFactor;
    const float G = gridCurrentCoefficient;

    const float Vk = cathodeVoltage;
    const float Vg = gridVoltage;

    const float dVk = (Vk - lastCathodeVoltage) * fs;
    const float dVin = (vin - lastInputVoltage) * fs;

    const float gridAboveCathode = Vg - Vk;
    const float s = gridAboveCathode >= 0.0f ? std::sqrt (gridAboveCathode) : 0.0f;

    // Grid network: N and D are twice the numerator and denominator of dVg/dt.
    const float Y = G * 3.0f * Rg * Rsrc * s;
    const float N = (2.0f * Rg * dVin + dVk * Y) * Cc - 2.0f * G * Rg * s * s * s - 2.0f * Vg;
    const float D = (2.0f * (Rg + Rsrc) + Y) * Cc;
    const float newGridVoltage = (N / D) * T + Vg;

    lastCathodeVoltage = Vk;
    lastInputVoltage = vin;
    gridVoltage = newGridVoltage;

    const float vgk = newGridVoltage - Vk;
    const float sg = vgk >= 0.0f ? std::sqrt (vgk) : 0.0f;

    const float vpk = solvePlateVoltage (a, vgk, 1.0f / RaSmoothed, Ub - Vk);

    // The load line uses the smoothed plate resistance, the current the unsmoothed one.
    const float cathodeCurrent = ((Ub - Vk) - vpk) / Ra + G * sg * sg * sg;
    const float Va = Vk + vpk;

    // Cathode RC network, driven by the previous sample's current.
    const float alpha = T / (Ck * Rk);
    const float newCathodeVoltage = (cathodeTarget - cathodeState) * alpha + cathodeState;
    cathodeState = newCathodeVoltage;
    cathodeTarget = Rk * cathodeCurrent;
    cathodeVoltage = newCathodeVoltage;

    return { vgk, vpk, Va };
}

float TriodeStage::outputResistance (float vgk, float vpk, float Ra) const noexcept
{
    const float a = plateFactor;
    const float K = triodeCurrentCoefficient (vgk);
    const float w = a * vpk + vgk;
    const float plateConductance = a * 3.0f * K * w * w;
    const float tenPlateResistances = 10.0f / plateConductance;
    return (tenPlateResistances * Ra) / (tenPlateResistances + Ra);
}

float TriodeStage::processOutputCoupling (float Va, float Rload, float Cout) noexcept
{
    const float newOutputVoltage = ((Va - lastPlateVoltage) + outputVoltage)
                                   - (samplePeriod / (Cout * Rload)) * outputVoltage;
    outputVoltage = newOutputVoltage;
    lastPlateVoltage = Va;
    return newOutputVoltage;
}

} // namespace glowstage
