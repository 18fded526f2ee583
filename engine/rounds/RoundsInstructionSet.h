#pragma once

// What differs between the rounds' builds, and only here: which build this is, how the lanes'
// exp and log are evaluated, the eight-lane vectors of AVX-512 and the lane masks' bits. The rest
// of the rounds is the same source in every build.

#include "engine/rounds/LaneMaths.h"

#include "engine/StageArithmetic.h"
#include "engine/TwoStepSchedule.h"
#include "engine/VectorMath.h"
#include "engine/VectorMathLanes.h"

#include <cstring>

namespace glowstage
{

// Only the per-build files in this folder include these headers, once each: the unnamed
// namespace keeps every build's copy of the rounds inside its own object.
namespace
{
    // Each build's file asserts that it is compiled for its own instruction set.
#if defined(__AVX512F__) && defined(__AVX512VL__) && defined(__AVX512DQ__)
    constexpr auto thisBuild = TwoStepSchedule::RoundsBuild::avx512;
#elif defined(__AVX2__) && defined(__FMA__) && ! defined(__AVX512F__)
    constexpr auto thisBuild = TwoStepSchedule::RoundsBuild::avx2;
#elif ! defined(__AVX2__)
    constexpr auto thisBuild = TwoStepSchedule::RoundsBuild::baseline;
#else
 #error "the rounds are built for no instruction set but their own (engine/CMakeLists.txt)"
#endif

#if defined(__AVX512F__)
    /** Two vectors of four lanes as one of eight, and back. */
    inline WideFloats joined (Floats low, Floats high) noexcept
    {
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    inline Floats lowerHalf (WideFloats v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
    inline Floats upperHalf (WideFloats v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
#endif

    /** The library's exp or log of every lane of n vectors. The AVX2 and AVX-512 builds inline
        VectorMath's own evaluation when that is the build VectorMath chose; otherwise one call
        for all. */
    template <Function function, int n, class V>
    inline void libraryLanes (const V (&x)[n], V (&y)[n]) noexcept
    {
        const VectorMath::Kernels& kernels = VectorMath::active();
#if defined(__AVX512F__)
        if (kernels.build == VectorMath::ExpLogBuild::avx2Fma) [[likely]]
        {
            const auto eightLanes = [] (WideFloats v) noexcept {
                return (WideFloats) (function == Function::exp ? VectorMathLanes::expFma8 ((__m256) v)
                                                               : VectorMathLanes::logFma8 ((__m256) v));
            };
            if constexpr (sizeof (V) == sizeof (WideFloats))
            {
                for (int i = 0; i < n; ++i)
                    y[i] = eightLanes (x[i]);
            }
            else
            {
                // Four-lane vectors two at a time as eight lanes (half the evaluations), a last
                // one beside itself.
                for (int i = 0; i < n; i += 2)
                {
                    const WideFloats out = eightLanes (joined (x[i], x[i + 1 < n ? i + 1 : i]));
                    y[i] = lowerHalf (out);
                    if (i + 1 < n)
                        y[i + 1] = upperHalf (out);
                }
            }
            return;
        }
#elif defined(__AVX2__) && defined(__FMA__)
        if (kernels.build == VectorMath::ExpLogBuild::avx2Fma) [[likely]]
        {
            for (int i = 0; i < n; ++i)
                y[i] = (V) (function == Function::exp ? VectorMathLanes::expFma ((__m128) x[i])
                                                      : VectorMathLanes::logFma ((__m128) x[i]));
            return;
        }
#endif
        constexpr int count = n * static_cast<int> (sizeof (V) / sizeof (float));
        float in[count], out[count];
        std::memcpy (in, x, sizeof in);
        (function == Function::exp ? kernels.exp : kernels.log) (in, out, count);
        std::memcpy (y, out, sizeof out);
    }

    /** Bit i set where lane i of m is set. */
    inline int laneBits (LaneMask m) noexcept
    {
#if defined(__SSE__)
        return _mm_movemask_ps ((__m128) m);
#else
        return (m[0] != 0 ? 1 : 0) | (m[1] != 0 ? 2 : 0) | (m[2] != 0 ? 4 : 0) | (m[3] != 0 ? 8 : 0);
#endif
    }

    /** K(v) and the plate solves of two vectors of lanes; with AVX-512 as one vector of eight:
        half the instructions and divisions, though the rounds, waiting on their chains, gained
        under 1 % from it here (measured). */
    inline void currentsAndSolves (const Floats (&a)[2], const Floats (&b)[2], const Floats (&c)[2],
                                   const Floats (&d)[2], Floats (&e)[2], Floats (&x)[2]) noexcept
    {
#if defined(__AVX512F__)
        const WideFloats wa[1] = { joined (a[0], a[1]) }, wb[1] = { joined (b[0], b[1]) },
                         wc[1] = { joined (c[0], c[1]) }, wd[1] = { joined (d[0], d[1]) };
        WideFloats we[1], wx[1];
        currentCoefficientGroups (wb, we);
        solveGroups (wa, wb, wc, wd, we, wx);
        e[0] = lowerHalf (we[0]);
        e[1] = upperHalf (we[0]);
        x[0] = lowerHalf (wx[0]);
        x[1] = upperHalf (wx[0]);
#else
        currentCoefficientGroups (b, e);
        solveGroups (a, b, c, d, e, x);
#endif
    }

} // namespace

} // namespace glowstage
