#pragma once

#include "engine/InstructionSetNamespace.h"
#include "engine/StageArithmetic.h"

namespace glowstage
{

GLOWSTAGE_BEGIN_INSTRUCTION_SET

/** Which field of a stage's record takes which value in each part of a step, written once over
    the record: a TriodeStage (the plain order and the scalar rounds, V float) or the lanes of a
    pair's four stages (the pair rounds, V a vector of lanes). Each returns the value it stored. */
struct StageRecordUpdate
{
    /** The grid network from the cathode voltage the record holds; returns the new grid voltage.
        The factor of s in Y and the doubled resistance sum of D come in formed. */
    template <class Record, class V>
    static V gridNetwork (Record& s, V vin, V fs, V T, V cc, V twoRg, V twoGRg, V yFactor, V twoResistanceSum) noexcept
    {
        const V Vk = s.cathodeVoltage;
        const V Vg = s.gridVoltage;
        const V newGridVoltage = StageArithmetic::nextGridVoltage (Vg, Vk, s.lastCathodeVoltage, vin, s.lastInputVoltage, fs, T,
                                                                   cc, twoRg, twoGRg, yFactor, twoResistanceSum,
                                                                   StageArithmetic::rootOrZero (Vg - Vk));
        s.lastCathodeVoltage = Vk;
        s.lastInputVoltage = vin;
        s.gridVoltage = newGridVoltage;
        return newGridVoltage;
    }

    /** The cathode RC network from the target the step before left; returns the new cathode voltage. */
    template <class Record, class V>
    static V cathodeNetwork (Record& s, V alpha) noexcept
    {
        const V newCathodeVoltage = StageArithmetic::nextCathodeVoltage (s.cathodeTarget, s.cathodeState, alpha);
        s.cathodeState = newCathodeVoltage;
        s.cathodeVoltage = newCathodeVoltage;
        return newCathodeVoltage;
    }

    /** The target the next step's cathode network runs towards, from this step's current. */
    template <class Record, class V>
    static V cathodeTarget (Record& s, V cathodeResistance, V cathodeCurrent) noexcept
    {
        s.cathodeTarget = cathodeResistance * cathodeCurrent;
        return s.cathodeTarget;
    }

    /** The output coupling's high-pass (second stage only); returns the output voltage. */
    template <class Record, class V>
    static V outputCoupling (Record& s, V plateVoltage, V couplingFactor) noexcept
    {
        const V vo = StageArithmetic::nextOutputVoltage (plateVoltage, s.lastPlateVoltage, s.outputVoltage, couplingFactor);
        s.outputVoltage = vo;
        s.lastPlateVoltage = plateVoltage;
        return vo;
    }
};

GLOWSTAGE_END_INSTRUCTION_SET

} // namespace glowstage
