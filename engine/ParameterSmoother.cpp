#include "engine/ParameterSmoother.h"

namespace glowstage
{

ParameterSmoother ParameterSmoother::create (float sampleRate, float initialValue) noexcept
{
    ParameterSmoother smoother;
    smoother.coefficient = (1.0f / sampleRate) / defaultTimeConstant;
    smoother.current = initialValue;
    smoother.target = initialValue;
    return smoother;
}

} // namespace glowstage
