#include "engine/TriodeStage.h"

#include "engine/PlateSolver.h"
#include "engine/StageArithmetic.h"
#include "engine/StageRecordUpdate.h"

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

    // Grid network.
    const float newGridVoltage = StageRecordUpdate::gridNetwork (*this, vin, fs, T, Cc, 2.0f * Rg, 2.0f * G * Rg,
                                                                 G * 3.0f * Rg * Rsrc, 2.0f * (Rg + Rsrc));

    const float vgk = newGridVoltage - Vk;
    const float vpk = solvePlateVoltage (a, vgk, 1.0f / RaSmoothed, Ub - Vk);

    // The load line uses the smoothed plate resistance, the current the unsmoothed one.
    const float cathodeCurrent = StageArithmetic::cathodeCurrent (Ub - Vk, vpk, Ra, G, vgk);
    const float Va = Vk + vpk;

    // Cathode RC network, driven by the previous sample's current.
    const float alpha = T / (Ck * Rk);
    StageRecordUpdate::cathodeNetwork (*this, alpha);
    StageRecordUpdate::cathodeTarget (*this, Rk, cathodeCurrent);

    return { vgk, vpk, Va };
}

float TriodeStage::outputResistance (float vgk, float vpk, float Ra) const noexcept
{
    const float a = plateFactor;
    return StageArithmetic::outputResistance (a, a * 3.0f, triodeCurrentCoefficient (vgk), vgk, vpk, Ra);
}

float TriodeStage::processOutputCoupling (float Va, float Rload, float Cout) noexcept
{
    return StageRecordUpdate::outputCoupling (*this, Va, samplePeriod / (Cout * Rload));
}

} // namespace glowstage
