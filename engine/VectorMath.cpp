#include "engine/VectorMath.h"
#include "engine/VectorMathTables.h"

#include "engine/VectorMathScalar.h"
#include "engine/VectorMathTables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
 #define GLOWSTAGE_VECTOR_MATH 1
 #include "engine/VectorMathLanes.h"
#else
 #define GLOWSTAGE_VECTOR_MATH 0
#endif

// With the GNU C library the build is the one its expf runs, found by the probe; elsewhere, or
// with GLOWSTAGE_MATH_BY_PROCESSOR (which lets Linux take the other platforms' path), the one it
// would pick on this processor.
#if defined(__GLIBC__) && ! GLOWSTAGE_MATH_BY_PROCESSOR
 #define GLOWSTAGE_MATH_PROBES_LIBRARY 1
#else
 #define GLOWSTAGE_MATH_PROBES_LIBRARY 0
#endif

namespace glowstage
{

namespace
{
    void libraryExp (const float* x, float* y, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            y[i] = std::exp (x[i]);
    }

    void libraryLog (const float* x, float* y, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            y[i] = std::log (x[i]);
    }

    float libraryExpOne (float x) noexcept { return std::exp (x); }
    float libraryLogOne (float x) noexcept { return std::log (x); }

#if GLOWSTAGE_VECTOR_MATH
    using T = VectorMathTables;

    // ---- SSE2: two doubles per vector, every operation rounded on its own ----

    inline __m128d expHalfSse2 (__m128d xd) noexcept
    {
        const __m128d z = _mm_mul_pd (_mm_set1_pd (T::invLn2Scaled), xd);
        __m128d kd = _mm_add_pd (z, _mm_set1_pd (T::roundingShift));
        const __m128i ki = _mm_castpd_si128 (kd);
        kd = _mm_sub_pd (kd, _mm_set1_pd (T::roundingShift));
        const __m128d r = _mm_sub_pd (z, kd);

        const auto i0 = static_cast<uint32_t> (_mm_cvtsi128_si32 (ki)) % T::expTableSize;
        const auto i1 = static_cast<uint32_t> (_mm_cvtsi128_si32 (_mm_unpackhi_epi64 (ki, ki))) % T::expTableSize;
        const __m128i t = _mm_add_epi64 (_mm_set_epi64x (static_cast<long long> (T::get().exp2[i1]),
                                                         static_cast<long long> (T::get().exp2[i0])),
                                         _mm_slli_epi64 (ki, 52 - T::expTableBits));
        const __m128d s = _mm_castsi128_pd (t);

        const __m128d p = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (T::expC0), r), _mm_set1_pd (T::expC1));
        const __m128d r2 = _mm_mul_pd (r, r);
        __m128d y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (T::expC2), r), _mm_set1_pd (1.0));
        y = _mm_add_pd (_mm_mul_pd (p, r2), y);
        return _mm_mul_pd (y, s);
    }

    inline __m128 expTableOnlySse2 (__m128 x) noexcept
    {
        const __m128d low = expHalfSse2 (_mm_cvtps_pd (x));
        const __m128d high = expHalfSse2 (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
    }

    inline __m128d logHalfSse2 (__m128d z, __m128d invc, __m128d logc, __m128d k) noexcept
    {
        const __m128d r = _mm_sub_pd (_mm_mul_pd (z, invc), _mm_set1_pd (1.0));
        const __m128d y0 = _mm_add_pd (logc, _mm_mul_pd (k, _mm_set1_pd (T::ln2)));
        const __m128d r2 = _mm_mul_pd (r, r);
        __m128d y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (T::logA1), r), _mm_set1_pd (T::logA2));
        y = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (T::logA0), r2), y);
        return _mm_add_pd (_mm_mul_pd (y, r2), _mm_add_pd (y0, r));
    }

    inline __m128 logTableOnlySse2 (__m128i ix) noexcept
    {
        const VectorMathLanes::LogParts p = VectorMathLanes::logParts (ix);
        alignas (16) int32_t index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), p.index);
        const __m128d kLow = _mm_cvtepi32_pd (p.k);
        const __m128d kHigh = _mm_cvtepi32_pd (_mm_unpackhi_epi64 (p.k, p.k));
        const __m128d low = logHalfSse2 (_mm_cvtps_pd (p.z), _mm_set_pd (T::get().invc[index[1]], T::get().invc[index[0]]),
                                         _mm_set_pd (T::get().logc[index[1]], T::get().logc[index[0]]), kLow);
        const __m128d high = logHalfSse2 (_mm_cvtps_pd (_mm_movehl_ps (p.z, p.z)),
                                          _mm_set_pd (T::get().invc[index[3]], T::get().invc[index[2]]),
                                          _mm_set_pd (T::get().logc[index[3]], T::get().logc[index[2]]), kHigh);
        return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
    }

    // ---- Loops over the arrays: the special lanes and the last values one at a time ----
    //
    // The scalar kernels (VectorMathScalar) give each build's bits, special values included.

    using Lanes = VectorMathLanes;

    inline __m128 loadFloats (const float* x) noexcept { return _mm_loadu_ps (x); }
    inline __m128i loadBits (const float* x) noexcept { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x)); }

    // Values is what the evaluation takes: the floats for exp, their bits for log.
    template <typename Values, Values (*load) (const float*), __m128i (*specialLanes) (Values),
              __m128 (*evaluate) (Values), float (*one) (float) noexcept>
    inline void arrayLoop (const float* x, float* y, int count) noexcept
    {
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const Values v = load (x + i);
            const __m128i special = specialLanes (v);
            const __m128 result = evaluate (v);
            // The fix-up stays inline here: the array kernels measured 20 to 25 % slower with a
            // call that takes and returns vectors in their loop.
            if (Lanes::anySet (special)) [[unlikely]]
            {
                alignas (16) float out[4];
                alignas (16) int32_t mask[4];
                _mm_store_ps (out, result);
                _mm_store_si128 (reinterpret_cast<__m128i*> (mask), special);
                for (int l = 0; l < 4; ++l)
                    if (mask[l] != 0)
                        out[l] = one (x[i + l]);
                std::memcpy (y + i, out, sizeof out);
            }
            else
            {
                _mm_storeu_ps (y + i, result);
            }
        }
        for (; i < count; ++i)
            y[i] = one (x[i]);
    }

    void sse2Exp (const float* x, float* y, int count) noexcept
    {
        arrayLoop<__m128, loadFloats, Lanes::expSpecialLanes, expTableOnlySse2, VectorMathScalar::exp> (x, y, count);
    }
    void sse2Log (const float* x, float* y, int count) noexcept
    {
        arrayLoop<__m128i, loadBits, Lanes::logSpecialLanes, logTableOnlySse2, VectorMathScalar::log> (x, y, count);
    }

    // Flattened, so that the loop and the evaluation inline into the one function built for AVX2.
    __attribute__ ((target ("avx2,fma"), flatten)) void fmaExp (const float* x, float* y, int count) noexcept
    {
        arrayLoop<__m128, loadFloats, Lanes::expSpecialLanes, Lanes::expTableOnlyFma, VectorMathScalar::expFused> (x, y, count);
    }

    __attribute__ ((target ("avx2,fma"), flatten)) void fmaLog (const float* x, float* y, int count) noexcept
    {
        arrayLoop<__m128i, loadBits, Lanes::logSpecialLanes, Lanes::logTableOnlyFma, VectorMathScalar::logFused> (x, y, count);
    }

    bool processorHasFma() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }
#endif

    VectorMath::Kernels libraryKernels() noexcept
    {
        return { VectorMath::ExpLogBuild::library, libraryExp, libraryLog, libraryExpOne, libraryLogOne };
    }

    VectorMath::Kernels chooseKernels() noexcept
    {
        VectorMathTables::compute();
#if GLOWSTAGE_MATH_PROBES_LIBRARY
        // A library that runs none of our builds (not seen with any GNU C library that has the
        // table-driven expf) still gets the bits the other platforms get.
        const VectorMath::ExpLogBuild found = VectorMath::probe();
        return VectorMath::kernelsOf (found != VectorMath::ExpLogBuild::library ? found : VectorMath::processorBuild());
#else
        return VectorMath::kernelsOf (VectorMath::processorBuild());
#endif
    }
} // namespace

VectorMath::Kernels VectorMath::chosen { VectorMath::ExpLogBuild::library, libraryExp, libraryLog, libraryExpOne, libraryLogOne };
const bool VectorMath::probed = (chosen = chooseKernels(), true);

const float VectorMath::probeInputs[2] = { 0x1.04845ep+5f, -0x1.f8cbb2p+5f };

bool VectorMath::canRun (ExpLogBuild build) noexcept
{
    switch (build)
    {
        case ExpLogBuild::library: return true;
#if GLOWSTAGE_VECTOR_MATH
        case ExpLogBuild::sse2: return true;
        case ExpLogBuild::avx2Fma: return processorHasFma();
#else
        case ExpLogBuild::sse2:
        case ExpLogBuild::avx2Fma: return false;
#endif
    }
    return false;
}

VectorMath::Kernels VectorMath::kernelsOf (ExpLogBuild build) noexcept
{
    if (! canRun (build))
        return libraryKernels();

#if GLOWSTAGE_VECTOR_MATH
    if (build == ExpLogBuild::sse2)
        return { build, sse2Exp, sse2Log, VectorMathScalar::exp, VectorMathScalar::log };
    if (build == ExpLogBuild::avx2Fma)
        return { build, fmaExp, fmaLog, VectorMathScalar::expFused, VectorMathScalar::logFused };
#endif
    return libraryKernels();
}

VectorMath::ExpLogBuild VectorMath::processorBuild() noexcept
{
    // The library's expf and logf come in a build for processors with AVX2 and FMA and one for
    // all others.
    for (const ExpLogBuild build : { ExpLogBuild::avx2Fma, ExpLogBuild::sse2 })
        if (canRun (build))
            return build;
    return ExpLogBuild::library;
}

bool VectorMath::probesTheLibrary() noexcept
{
    return GLOWSTAGE_MATH_PROBES_LIBRARY;
}

VectorMath::ExpLogBuild VectorMath::probe() noexcept
{
    (void) probed;
#if GLOWSTAGE_VECTOR_MATH
    // Through a volatile, so that the compiler cannot fold the library's calls into constants.
    auto libraryOf = [] (void (*f) (const float*, float*, int) noexcept, const float* x, float* y, int count) noexcept {
        for (int i = 0; i < count; ++i)
        {
            volatile float in = x[i];
            const float value = in;
            f (&value, y + i, 1);
        }
    };
    auto sameBits = [] (const float* a, const float* b, int count) noexcept {
        return std::memcmp (a, b, sizeof (float) * static_cast<size_t> (count)) == 0;
    };

    // The two inputs where the builds differ, then ordinary arguments across both functions'
    // ranges: a library whose results match one build on all of them runs that build.
    constexpr int spread = 64;
    float expInputs[2 + spread], logInputs[spread];
    expInputs[0] = probeInputs[0];
    expInputs[1] = probeInputs[1];
    for (int i = 0; i < spread; ++i)
    {
        expInputs[2 + i] = -100.0f + 188.0f * static_cast<float> (i) / spread + 0.001953125f * static_cast<float> (i);
        logInputs[i] = std::ldexp (1.0f + static_cast<float> (i) / spread, i - spread / 2);
    }

    float libraryExpResults[2 + spread], libraryLogResults[spread];
    libraryOf (libraryExp, expInputs, libraryExpResults, 2 + spread);
    libraryOf (libraryLog, logInputs, libraryLogResults, spread);

    for (const ExpLogBuild build : { ExpLogBuild::avx2Fma, ExpLogBuild::sse2 })
    {
        if (! canRun (build))
            continue;

        const Kernels kernels = kernelsOf (build);
        float expResults[2 + spread], logResults[spread];
        kernels.exp (expInputs, expResults, 2 + spread);
        kernels.log (logInputs, logResults, spread);
        if (sameBits (expResults, libraryExpResults, 2 + spread) && sameBits (logResults, libraryLogResults, spread))
            return build;
    }
#endif
    return ExpLogBuild::library;
}

const char* VectorMath::nameOf (ExpLogBuild build) noexcept
{
    switch (build)
    {
        case ExpLogBuild::library: return "C library";
        case ExpLogBuild::sse2: return "SSE2";
        case ExpLogBuild::avx2Fma: return "AVX2+FMA";
    }
    return "?";
}

} // namespace glowstage
