#pragma once

#include "engine/ParameterTrack.h"
#include "engine/TriodeStage.h"

namespace glowstage
{

// Only the per-build files in this folder include these headers, once each: the unnamed
// namespace keeps every build's copy of the rounds inside its own object.
namespace
{
    /** What stays fixed over a run of steps with equal readings: component values, and the
        products and quotients the stage updates form from them alone, computed once with the
        same operations in the same order. The reading itself holds the component values. */
    struct RunConstants : ParameterReading
    {
        // Stage 1, source resistance rin: Y = yFactor1 * s, yFactor1 = g3Rg1 * rin; N and D as in
        // TriodeStage.
        float fs1, T1, a1, G1, g3Rg1, yFactor1, twoRg1, twoGRg1, twoRgRsrc1, alpha1;
        // Stage 2: the source resistance changes every sample, so only G * 3 * Rg is fixed.
        float fs2, T2, a2, G2, g3Rg2, twoRg2, twoGRg2, alpha2;
        float threeA1;        // a * 3 of the first stage's output resistance
        float couplingFactor; // T / (Cout * Rload)
    };

    inline RunConstants constantsFor (const TriodeStage& first, const TriodeStage& second, const ParameterReading& r) noexcept
    {
        RunConstants k;
        static_cast<ParameterReading&> (k) = r;

        k.fs1 = first.sampleRate;
        k.T1 = first.samplePeriod;
        k.a1 = first.plateFactor;
        k.G1 = first.gridCurrentCoefficient;
        k.g3Rg1 = k.G1 * 3.0f * r.rg1;
        k.yFactor1 = k.g3Rg1 * r.rin;
        k.twoRg1 = 2.0f * r.rg1;
        k.twoGRg1 = 2.0f * k.G1 * r.rg1;
        k.twoRgRsrc1 = 2.0f * (r.rg1 + r.rin);
        k.alpha1 = k.T1 / (r.ck1 * r.rk1);

        k.fs2 = second.sampleRate;
        k.T2 = second.samplePeriod;
        k.a2 = second.plateFactor;
        k.G2 = second.gridCurrentCoefficient;
        k.g3Rg2 = k.G2 * 3.0f * r.rg2;
        k.twoRg2 = 2.0f * r.rg2;
        k.twoGRg2 = 2.0f * k.G2 * r.rg2;
        k.alpha2 = k.T2 / (r.ck2 * r.rk2);

        k.threeA1 = k.a1 * 3.0f;
        k.couplingFactor = second.samplePeriod / (r.cout * r.rg3);
        return k;
    }

} // namespace

} // namespace glowstage
