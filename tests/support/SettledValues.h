#pragma once

#include "engine/ParameterTrack.h"
#include "processor/ParameterTable.h"

namespace testing_support
{
/** The values a step sees with the circuit on, each float parameter at valueOf (its index), and
    the smoothers settled on the set values. valueOf is never asked for the switch. */
template <typename ValueOf>
glowstage::StepValues settledValues (ValueOf valueOf)
{
    using namespace glowstage;
    StepValues v {};
    v.ub = valueOf (ubIndex);
    v.ra1 = valueOf (ra1Index);
    v.ra2 = valueOf (ra2Index);
    v.circuitOn = 1.0f;
    v.drive = valueOf (driveIndex);
    v.gain = valueOf (gainIndex);
    v.cin = valueOf (cinIndex);
    v.cmid = valueOf (cmidIndex);
    v.cout = valueOf (coutIndex);
    v.ck1 = valueOf (ck1Index);
    v.ck2 = valueOf (ck2Index);
    v.rk1 = valueOf (rk1Index);
    v.rk2 = valueOf (rk2Index);
    v.rin = valueOf (rinIndex);
    v.rg1 = valueOf (rg1Index);
    v.rg2 = valueOf (rg2Index);
    v.rg3 = valueOf (rg3Index);
    v.ubSmoothed = v.ub;
    v.ra1Smoothed = v.ra1;
    v.ra2Smoothed = v.ra2;
    return v;
}

/** The same with every parameter at its default. */
inline glowstage::StepValues defaultStepValues()
{
    return settledValues ([] (glowstage::ParameterIndex i) { return glowstage::parameterTable[(size_t) i].defaultValue; });
}
} // namespace testing_support
