#pragma once

#include "engine/VectorMath.h"
#include "engine/VectorMathLanes.h"
#include "engine/VectorMathScalar.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace testing_support::vectormath
{
inline float fromBits (uint32_t u)
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

inline uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

// The only inputs on which the two vector builds of exp may differ from each other.
inline bool isProbeInput (float x)
{
    return bitsOf (x) == bitsOf (glowstage::VectorMath::probeInputs[0]) || bitsOf (x) == bitsOf (glowstage::VectorMath::probeInputs[1]);
}

// VectorMathScalar, glibc's expf and logf one value at a time written out plainly (nothing
// shared with the vector code but the tables), is the reference where the platform's C library
// is not glibc; with glibc the tests hold it to the library itself (ScalarKernelsAreTheLibrary).
namespace scalar
{
    template <bool fused>
    float exp (float x)
    {
        return fused ? glowstage::VectorMathScalar::expFused (x) : glowstage::VectorMathScalar::exp (x);
    }
    template <bool fused>
    float log (float x)
    {
        return fused ? glowstage::VectorMathScalar::logFused (x) : glowstage::VectorMathScalar::log (x);
    }
} // namespace scalar

#if defined(__x86_64__)
// The four-lane evaluations the AVX2 rounds inline, over arrays (count a multiple of 4).
__attribute__ ((target ("avx2,fma"))) inline void avx2Exp4 (const float* x, float* y, int count) noexcept
{
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps (y + i, glowstage::VectorMathLanes::expFma (_mm_loadu_ps (x + i)));
}

__attribute__ ((target ("avx2,fma"))) inline void avx2Log4 (const float* x, float* y, int count) noexcept
{
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps (y + i, glowstage::VectorMathLanes::logFma (_mm_loadu_ps (x + i)));
}
#endif

// The build glibc's expf runs here: with glibc, the one the probe finds; elsewhere, the one glibc
// would pick on this processor.
inline glowstage::VectorMath::ExpLogBuild libraryBuild()
{
#if defined(__GLIBC__)
    static const glowstage::VectorMath::ExpLogBuild build = glowstage::VectorMath::probe();
#else
    static const glowstage::VectorMath::ExpLogBuild build = glowstage::VectorMath::processorBuild();
#endif
    return build;
}

// glibc's results, the reference every build is held to: the C library itself where it is glibc.
inline float libraryExp (float x)
{
#if defined(__GLIBC__)
    return std::exp (x);
#else
    return libraryBuild() == glowstage::VectorMath::ExpLogBuild::avx2Fma ? scalar::exp<true> (x) : scalar::exp<false> (x);
#endif
}
inline float libraryLog (float x)
{
#if defined(__GLIBC__)
    return std::log (x);
#else
    return libraryBuild() == glowstage::VectorMath::ExpLogBuild::avx2Fma ? scalar::log<true> (x) : scalar::log<false> (x);
#endif
}
} // namespace testing_support::vectormath
