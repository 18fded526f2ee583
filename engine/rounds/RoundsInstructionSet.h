#pragma once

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
    // Plate solves in the lanes of vectors. Every lane does what solvePlateVoltage does,
    // operation for operation: element-wise IEEE arithmetic, conversions and square roots give
    // the same bits as their scalar forms, and the exponentials and logarithms come from
    // VectorMath, which gives glibc's bits.
    typedef LaneFloats Floats;

    enum class Function
    {
        exp,
        log
    };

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
        if (kernels.build == VectorMath::Build::avx2Fma) [[likely]]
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
        if (kernels.build == VectorMath::Build::avx2Fma) [[likely]]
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

#if defined(__AVX512F__)
    constexpr auto thisBuild = TwoStepSchedule::Build::avx512;
#elif defined(__AVX2__)
    constexpr auto thisBuild = TwoStepSchedule::Build::avx2;
#else
    constexpr auto thisBuild = TwoStepSchedule::Build::baseline;
#endif

} // namespace

} // namespace glowstage
