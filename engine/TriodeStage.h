#pragma once

namespace glowstage
{

/** One common-cathode triode stage, advanced one sample at a time by forward-Euler steps,
    with the plate voltage solved in closed form every sample. Plain record: the field order
    and their start values are part of the model. */
struct TriodeStage
{
    struct Result
    {
        float gridCathodeVoltage;  // vgk
        float plateCathodeVoltage; // vpk
        float plateVoltage;        // Va, to ground
    };

    static constexpr float defaultPlateFactor = 10.009359f;
    static constexpr float defaultGridCurrentCoefficient = 0.0002f;

    /** A record as a preparation creates it: rate fs, start cathode voltage vk0. */
    static TriodeStage create (float sampleRate, float startCathodeVoltage) noexcept;

    Result processSample (float vin, float sourceResistance, float couplingCapacitance,
                          float gridResistance, float supplyVoltage, float smoothedPlateResistance,
                          float plateResistance, float cathodeResistance,
                          float cathodeCapacitance) noexcept;

    /** Ra in parallel with ten times the tube's plate resistance at the operating point just computed. */
    float outputResistance (float gridCathodeVoltage, float plateCathodeVoltage,
                            float plateResistance) const noexcept;

    /** High-pass of the output coupling capacitor into the load resistor; second stage only. */
    float processOutputCoupling (float plateVoltage, float loadResistance,
                                 float couplingCapacitance) noexcept;

    float sampleRate;
    float samplePeriod;
    float outputVoltage;
    float lastPlateVoltage;
    float cathodeState;
    float cathodeTarget;
    float lastCathodeVoltage;
    float lastInputVoltage;
    float gridVoltage;
    float plateFactor;
    float cathodeVoltage;
    float gridCurrentCoefficient;
};

} // namespace glowstage
