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
    v.circuitOn = 1.0f;
    for (size_t i = 0; i < parameterCount; ++i)
        if (parameterTable[i].kind != ParameterKind::toggle)
            v.*parameterTable[i].field = valueOf (static_cast<ParameterIndex> (i));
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
