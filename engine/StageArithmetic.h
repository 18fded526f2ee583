#pragma once

#include "engine/InstructionSetNamespace.h"
#include "engine/PlateSolver.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif
#if defined(__AVX__)
 #include <immintrin.h>
#endif

namespace glowstage
{

GLOWSTAGE_BEGIN_INSTRUCTION_SET

/** Four floats, or four doubles, in the lanes of a vector (GCC vector extensions): element-wise
    IEEE arithmetic, so every lane gives the bits its scalar form gives. */
typedef float LaneFloats __attribute__ ((vector_size (16)));
typedef double LaneDoubles __attribute__ ((vector_size (32)));
typedef int32_t LaneMask __attribute__ ((vector_size (16)));
#if defined(__AVX512F__)
/** Eight floats, or eight doubles: two vectors of lanes side by side, where the instruction set
    takes eight doubles at once. */
typedef float WideFloats __attribute__ ((vector_size (32)));
typedef double WideDoubles __attribute__ ((vector_size (64)));
typedef int32_t WideMask __attribute__ ((vector_size (32)));
#endif

/** The arithmetic of a stage step, written once over float and over the lane vectors: the
    plain order (TriodeStage, solvePlateVoltage) and the block kernels both compute with these,
    so every path performs the same operations on the same operands in the same order, and
    rounds the same. */
struct StageArithmetic
{
    // Conversions and the few operations whose scalar and vector spellings differ. The vector
    // forms serve the four-lane vectors and, with AVX-512, the eight-lane ones.
    static double toDouble (float x) noexcept { return static_cast<double> (x); }
    static float toFloat (double x) noexcept { return static_cast<float> (x); }
#if defined(__AVX__)
    // One instruction each: GCC splits the generic conversion of four lanes into halves.
    static LaneDoubles toDouble (LaneFloats x) noexcept { return (LaneDoubles) _mm256_cvtps_pd ((__m128) x); }
    static LaneFloats toFloat (LaneDoubles x) noexcept { return (LaneFloats) _mm256_cvtpd_ps ((__m256d) x); }
#else
    static LaneDoubles toDouble (LaneFloats x) noexcept
    {
        return __builtin_convertvector(x, LaneDoubles);
    }
    static LaneFloats toFloat (LaneDoubles x) noexcept { return __builtin_convertvector(x, LaneFloats); }
#endif

    static LaneFloats squareRoots (LaneFloats x) noexcept
    {
#if defined(__SSE__)
        return (LaneFloats) _mm_sqrt_ps ((__m128) x);
#else
        return LaneFloats { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
    }

#if defined(__AVX512F__)
    static WideDoubles toDouble (WideFloats x) noexcept
    {
        return __builtin_convertvector(x, WideDoubles);
    }
    static WideFloats toFloat (WideDoubles x) noexcept { return __builtin_convertvector(x, WideFloats); }
    static WideFloats squareRoots (WideFloats x) noexcept { return (WideFloats) _mm256_sqrt_ps ((__m256) x); }
#endif

    /** A vector's comparison results: all bits set in a lane where true. */
    template <class V>
    using MaskOf = decltype (V {} < V {});

    template <class V>
    static V select (MaskOf<V> m, V a, V b) noexcept
    {
        return (V) (((MaskOf<V>) a & m) | ((MaskOf<V>) b & ~m));
    }

    static bool isFinite (float x) noexcept { return std::isfinite (x); }
    template <class V>
    static MaskOf<V> isFinite (V x) noexcept
    {
        return (x - x) == V {};
    }

    static bool both (bool a, bool b) noexcept { return a && b; }
    static LaneMask both (LaneMask a, LaneMask b) noexcept { return a & b; }

    static float magnitude (float x) noexcept { return std::fabs (x); }
    template <class V>
    static V magnitude (V x) noexcept
    {
        return (V) ((MaskOf<V>) x & 0x7fffffff);
    }

    /** x where finite, else 0: a non-finite input sample enters the circuit as 0. */
    static float finiteOrZero (float x) noexcept { return isFinite (x) ? x : 0.0f; }
    template <class V>
    static V finiteOrZero (V x) noexcept
    {
        return select (isFinite (x), x, V {});
    }

#if defined(__AVX512F__)
    /** True where no lane of the mask is set. */
    static bool noneSet (LaneMask m) noexcept { return _mm_movemask_ps ((__m128) m) == 0; }
    static bool noneSet (WideMask m) noexcept { return _mm256_movemask_ps ((__m256) m) == 0; }
#endif

    /** sqrt (x) where x >= 0, else 0. */
    static float rootOrZero (float x) noexcept { return x >= 0.0f ? std::sqrt (x) : 0.0f; }
    template <class V>
    static V rootOrZero (V x) noexcept
    {
        const MaskOf<V> nonNegative = x >= V {};
#if defined(__AVX512F__)
        // Where every lane is negative (a grid below its cathode, as it mostly is) the roots are
        // all 0: taken as a branch, which the processor predicts, what follows need not wait for
        // the comparison, let alone the square roots, as in the scalar steps. Measured: the
        // AVX-512 rounds 4 % faster (hot input too); the AVX2 and plain ones 1 to 2 % slower.
        if (noneSet (nonNegative))
            return V {};
#endif
        return select (nonNegative, squareRoots (x), V {});
    }

    /** 4 sqrt (m) in single precision, widened; 0 where m < 0. */
    static double fourRootOrZero (float m) noexcept { return m < 0.0f ? 0.0 : static_cast<double> (4.0f * std::sqrt (m)); }
    template <class V>
    static auto fourRootOrZero (V m) noexcept
    {
        return toDouble (select (m < V {}, V {}, 4.0f * squareRoots (m)));
    }

    /** K(v) from the single-precision exp (exponentFactor * v). */
    template <class F>
    static F currentCoefficient (F exponential) noexcept
    {
        return toFloat (toDouble (exponential) * TriodeLaw::currentScale + TriodeLaw::currentOffset);
    }

    /** The grid voltage after a step of the grid network: N and D are twice the numerator and
        denominator of dVg/dt; yFactor = G 3 Rg Rsrc, twoResistanceSum = 2 (Rg + Rsrc), and
        sq = rootOrZero (Vg - Vk). */
    template <class F>
    static F nextGridVoltage (F Vg, F Vk, F lastVk, F vin, F lastVin, F fs, F T, F cc, F twoRg, F twoGRg, F yFactor,
                              F twoResistanceSum, F sq) noexcept
    {
        const F dVk = (Vk - lastVk) * fs;
        const F dVin = (vin - lastVin) * fs;
        const F Y = yFactor * sq;
        const F N = (twoRg * dVin + dVk * Y) * cc - twoGRg * sq * sq * sq - 2.0f * Vg;
        const F D = (twoResistanceSum + Y) * cc;
        return (N / D) * T + Vg;
    }

    /** The cathode current: the load line with Ra (unsmoothed), plus the grid current. */
    template <class F>
    static F cathodeCurrent (F supplyToCathode, F vpk, F Ra, F G, F vgk) noexcept
    {
        const F sg = rootOrZero (vgk);
        return (supplyToCathode - vpk) / Ra + G * sg * sg * sg;
    }

    /** The cathode RC network one step on, towards the target the previous step set. */
    template <class F>
    static F nextCathodeVoltage (F target, F state, F alpha) noexcept
    {
        return (target - state) * alpha + state;
    }

    /** Ra in parallel with ten plate resistances at the operating point (threeA = a 3, K = K(vgk)). */
    template <class F>
    static F outputResistance (F a, F threeA, F K, F vgk, F vpk, F Ra) noexcept
    {
        const F w = a * vpk + vgk;
        const F plateConductance = threeA * K * w * w;
        const F tenPlateResistances = 10.0f / plateConductance;
        return (tenPlateResistances * Ra) / (tenPlateResistances + Ra);
    }

    /** High-pass of the output coupling: couplingFactor = T / (Cout Rload). */
    template <class F>
    static F nextOutputVoltage (F Va, F lastVa, F out, F couplingFactor) noexcept
    {
        return ((Va - lastVa) + out) - couplingFactor * out;
    }

    /** The health check after a step, in two parts for the kernels that move the first record
        on before they check: the first record's share of the sum, then the rest, the terms in
        one order. One sum catches every inf or NaN; fields that only copy another checked field
        (last cathode voltage, cathode voltage) need no term of their own. */
    template <class F>
    static F firstStageSum (F cathodeState, F cathodeTarget, F gridVoltage, F lastInputVoltage) noexcept
    {
        return cathodeState + cathodeTarget + gridVoltage + lastInputVoltage;
    }

    /** True (a set lane) where the sum is finite and the output has not passed divergedOutput. */
    template <class F>
    static auto isHealthy (F firstStageSum, F cathodeState, F cathodeTarget, F gridVoltage, F lastInputVoltage,
                           F outputVoltage, F lastPlateVoltage, float divergedOutput) noexcept
    {
        const F sum = firstStageSum + cathodeState + cathodeTarget + gridVoltage + lastInputVoltage + outputVoltage
                      + lastPlateVoltage;
        return both (isFinite (sum), magnitude (outputVoltage) < divergedOutput);
    }

    /** The plate solve up to its two cube roots (Cardano): what the rest needs, and the two
        arguments whose signed cube roots it takes. */
    template <class F, class D>
    struct PlateSolveParts
    {
        D h, g3;
        F r1, r2;
    };

    template <class F>
    static auto plateSolveArguments (F a, F b, F c, F d, F e) noexcept
    {
        using D = decltype (toDouble (a));
        const D g = toDouble (e * a * a * a);
        const D h = toDouble (3.0f * e * b * a * a);
        const D f = toDouble (3.0f * e * b * b * a + c);
        const D q0 = toDouble (e * b * b * b - d * c);

        const D g3 = g * 3.0;
        const D g9 = g * 9.0;
        const D P = (f * g3 - h * h) / (g * g9);
        const D Q = (2.0 * h) * h * h / (27.0 * g * g * g) - h * f / (g3 * g) + q0 / g;

        const F m = toFloat (4.0 * P * P * P + Q * Q);
        const D S = fourRootOrZero (m);
        return PlateSolveParts<F, D> { h, g3, toFloat (-4.0 * Q + S), toFloat (-4.0 * Q - S) };
    }

    /** The plate-to-cathode voltage from the signed cube roots of r1 and r2. */
    template <class F, class D>
    static F plateSolveResult (const PlateSolveParts<F, D>& p, F root1, F root2) noexcept
    {
        return toFloat ((0.5 * toDouble (root1) + 0.5 * toDouble (root2)) - p.h / p.g3);
    }
};

GLOWSTAGE_END_INSTRUCTION_SET

} // namespace glowstage
