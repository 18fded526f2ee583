#include "engine/PlateSolver.h"

#include "engine/StageArithmetic.h"
#include "engine/VectorMath.h"

#include <cmath>

namespace glowstage
{

namespace
{
    // Cube root as exp (ln|r| / 3) in single precision: the exact operation sequence is part of
    // the model's numbers, so std::cbrt would not do. exp and log are VectorMath's, the same bits
    // on every platform.
    inline float signedCubeRoot (float r) noexcept
    {
        if (r == 0.0f)
            return 0.0f;

        const float magnitude = VectorMath::exp (VectorMath::log (std::fabs (r)) * TriodeLaw::cubeRootExponent);
        return r < 0.0f ? -magnitude : magnitude;
    }
} // namespace

float triodeCurrentCoefficient (float gridCathodeVoltage) noexcept
{
    return StageArithmetic::currentCoefficient (VectorMath::exp (TriodeLaw::exponentFactor * gridCathodeVoltage));
}

float solvePlateVoltage (float a, float b, float c, float d) noexcept
{
    const float e = triodeCurrentCoefficient (b);
    const auto parts = StageArithmetic::plateSolveArguments (a, b, c, d, e);
    return StageArithmetic::plateSolveResult (parts, signedCubeRoot (parts.r1), signedCubeRoot (parts.r2));
}

} // namespace glowstage
