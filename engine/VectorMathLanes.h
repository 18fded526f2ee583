#pragma once

#include "engine/InstructionSetNamespace.h"
#include "engine/VectorMathScalar.h"
#include "engine/VectorMathTables.h"

#if defined(__x86_64__)
 #include <immintrin.h>

 #include <cstdint>

namespace glowstage
{
GLOWSTAGE_BEGIN_INSTRUCTION_SET

/** The GNU C library's expf and logf for the four lanes of a vector: the evaluations VectorMath's
    array kernels loop over, and the AVX2+FMA ones whole, for callers built for AVX2 that inline
    them. Special lanes (overflow, underflow, zero, negative, subnormal, inf and NaN) get the
    library's values from the scalar kernels, so that no platform's C library is ever asked. */
struct VectorMathLanes
{
    using T = VectorMathTables;

    typedef int32_t Bits4 __attribute__ ((vector_size (16)));

    static bool anySet (__m128i mask) noexcept { return _mm_movemask_epi8 (mask) != 0; }

    /** Lanes whose bits (a vector of int32_t, any number of lanes) may lie outside the
        table-driven exp: |x| >= 88, inf and NaN, as the library's own first test (cheaper than
        the exact limits, which VectorMathScalar applies). */
    template <class Bits>
    static Bits expSpecialBits (Bits bits) noexcept
    {
        return ((bits >> 20) & 0x7ff) > static_cast<int> (T::expSpecialTop) - 1;
    }

    /** Lanes the table-driven log does not cover: bits - 0x00800000 >= 0x7f000000 unsigned, so
        zero, subnormal, negative, inf or NaN. */
    template <class Bits>
    static Bits logSpecialBits (Bits bits) noexcept
    {
        typedef uint32_t Unsigned __attribute__ ((vector_size (sizeof (Bits))));
        return (Bits) ((Unsigned) (bits - 0x00800000) >= 0x7f000000u);
    }

    static __m128i expSpecialLanes (__m128 x) noexcept { return (__m128i) expSpecialBits ((Bits4) _mm_castps_si128 (x)); }
    static __m128i logSpecialLanes (__m128i ix) noexcept { return (__m128i) logSpecialBits ((Bits4) ix); }

    struct LogParts
    {
        __m128i index; // subinterval, in every 32-bit lane
        __m128i k;     // power of two
        __m128 z;      // x / 2^k
    };

    static LogParts logParts (__m128i ix) noexcept
    {
        const __m128i tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (static_cast<int> (T::logOffset)));
        LogParts p;
        p.index = _mm_and_si128 (_mm_srli_epi32 (tmp, 23 - T::logTableBits), _mm_set1_epi32 (T::logTableSize - 1));
        p.k = _mm_srai_epi32 (tmp, 23);
        p.z = _mm_castsi128_ps (_mm_sub_epi32 (ix, _mm_and_si128 (tmp, _mm_set1_epi32 (static_cast<int> (0xff800000u)))));
        return p;
    }

    // ---- AVX2 with FMA: four doubles per vector, fused exactly where the library's build fuses ----
    //
    // The TableOnly evaluations are the table-driven path alone, wrong in the special lanes: the
    // array kernels loop over them and mend those lanes themselves. expFma and logFma are whole.

    __attribute__ ((target ("avx2,fma"))) static __m128 expTableOnlyFma (__m128 x) noexcept
    {
        const T& tables = T::get();
        const __m256d xd = _mm256_cvtps_pd (x);
        const __m256d scale = _mm256_set1_pd (T::invLn2Scaled);
        const __m256d shift = _mm256_set1_pd (T::roundingShift);
        __m256d kd = _mm256_fmadd_pd (scale, xd, shift);
        const __m256i ki = _mm256_castpd_si256 (kd);
        kd = _mm256_sub_pd (kd, shift);
        const __m256d r = _mm256_fmsub_pd (scale, xd, kd);
        const __m256i index = _mm256_and_si256 (ki, _mm256_set1_epi64x (T::expTableSize - 1));
        const __m256i entry = _mm256_i64gather_epi64 (reinterpret_cast<const long long*> (tables.exp2), index, 8);
        const __m256d s = _mm256_castsi256_pd (_mm256_add_epi64 (entry, _mm256_slli_epi64 (ki, 52 - T::expTableBits)));

        const __m256d p = _mm256_fmadd_pd (_mm256_set1_pd (T::expC0), r, _mm256_set1_pd (T::expC1));
        const __m256d r2 = _mm256_mul_pd (r, r);
        __m256d y = _mm256_fmadd_pd (_mm256_set1_pd (T::expC2), r, _mm256_set1_pd (1.0));
        y = _mm256_fmadd_pd (p, r2, y);
        return _mm256_cvtpd_ps (_mm256_mul_pd (y, s));
    }

    __attribute__ ((target ("avx2,fma"))) static __m128 logTableOnlyFma (__m128i ix) noexcept
    {
        const T& tables = T::get();
        const LogParts p = logParts (ix);
        // The masked form, with every lane on: the plain one reads an undefined source register.
        const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
        const __m256d invc = _mm256_mask_i32gather_pd (_mm256_setzero_pd(), tables.invc, p.index, all, 8);
        const __m256d logc = _mm256_mask_i32gather_pd (_mm256_setzero_pd(), tables.logc, p.index, all, 8);
        const __m256d z = _mm256_cvtps_pd (p.z);
        const __m256d k = _mm256_cvtepi32_pd (p.k);

        const __m256d r = _mm256_fmsub_pd (z, invc, _mm256_set1_pd (1.0));
        const __m256d y0 = _mm256_fmadd_pd (k, _mm256_set1_pd (T::ln2), logc);
        const __m256d r2 = _mm256_mul_pd (r, r);
        __m256d y = _mm256_fmadd_pd (_mm256_set1_pd (T::logA1), r, _mm256_set1_pd (T::logA2));
        y = _mm256_fmadd_pd (_mm256_set1_pd (T::logA0), r2, y);
        y = _mm256_fmadd_pd (y, r2, _mm256_add_pd (y0, r));
        return _mm256_cvtpd_ps (y);
    }

    /** expf of every lane as the library's AVX2+FMA build gives it. */
    __attribute__ ((target ("avx2,fma"))) static __m128 expFma (__m128 x) noexcept
    {
        const __m128 y = expTableOnlyFma (x);
        if (anySet (expSpecialLanes (x))) [[unlikely]]
            return withScalarLanes (x, y, expSpecialLanes (x), VectorMathScalar::expFused);
        return y;
    }

    /** logf of every lane as the library's AVX2+FMA build gives it. */
    __attribute__ ((target ("avx2,fma"))) static __m128 logFma (__m128 x) noexcept
    {
        const __m128i ix = _mm_castps_si128 (x);
        const __m128 y = logTableOnlyFma (ix);
        if (anySet (logSpecialLanes (ix))) [[unlikely]]
            return withScalarLanes (x, y, logSpecialLanes (ix), VectorMathScalar::logFused);
        return y;
    }

 #if defined(__AVX512F__) && defined(__AVX512VL__) && defined(__AVX512DQ__)
    // ---- AVX-512: eight doubles per vector, the same operations as the four-lane evaluations ----
    //
    // The AVX-512 rounds evaluate every vector here, four lanes too (see rounds/RoundsInstructionSet.h): the
    // tables sit in registers, two permutes of sixteen entries and a blend by the index's fifth
    // bit taking a third of a gather's time (only the index's low four bits steer a permute).

    typedef int32_t Bits8 __attribute__ ((vector_size (32)));

    static bool anySet8 (__m256i mask) noexcept { return _mm256_movemask_epi8 (mask) != 0; }
    static __m256i expSpecialLanes8 (__m256 x) noexcept { return (__m256i) expSpecialBits ((Bits8) _mm256_castps_si256 (x)); }
    static __m256i logSpecialLanes8 (__m256i ix) noexcept { return (__m256i) logSpecialBits ((Bits8) ix); }

    static __m256 expTableOnlyFma8 (__m256 x) noexcept
    {
        const double* const exp2 = reinterpret_cast<const double*> (T::get().exp2);
        const __m512d xd = _mm512_cvtps_pd (x);
        const __m512d scale = _mm512_set1_pd (T::invLn2Scaled);
        const __m512d shift = _mm512_set1_pd (T::roundingShift);
        __m512d kd = _mm512_fmadd_pd (scale, xd, shift);
        const __m512i ki = _mm512_castpd_si512 (kd);
        kd = _mm512_sub_pd (kd, shift);
        const __m512d r = _mm512_fmsub_pd (scale, xd, kd);

        const __m512d low = _mm512_permutex2var_pd (_mm512_load_pd (exp2), ki, _mm512_load_pd (exp2 + 8));
        const __m512d high = _mm512_permutex2var_pd (_mm512_load_pd (exp2 + 16), ki, _mm512_load_pd (exp2 + 24));
        const __mmask8 upper = _mm512_test_epi64_mask (ki, _mm512_set1_epi64 (T::expTableSize / 2));
        const __m512i entry = _mm512_castpd_si512 (_mm512_mask_blend_pd (upper, low, high));
        const __m512d s = _mm512_castsi512_pd (_mm512_add_epi64 (entry, _mm512_slli_epi64 (ki, 52 - T::expTableBits)));

        const __m512d p = _mm512_fmadd_pd (_mm512_set1_pd (T::expC0), r, _mm512_set1_pd (T::expC1));
        const __m512d r2 = _mm512_mul_pd (r, r);
        __m512d y = _mm512_fmadd_pd (_mm512_set1_pd (T::expC2), r, _mm512_set1_pd (1.0));
        y = _mm512_fmadd_pd (p, r2, y);
        return _mm512_cvtpd_ps (_mm512_mul_pd (y, s));
    }

    static __m256 logTableOnlyFma8 (__m256i ix) noexcept
    {
        const T& tables = T::get();
        const __m256i tmp = _mm256_sub_epi32 (ix, _mm256_set1_epi32 (static_cast<int> (T::logOffset)));
        // Only the index's low four bits steer the permutes: no mask needed.
        const __m512i index = _mm512_cvtepu32_epi64 (_mm256_srli_epi32 (tmp, 23 - T::logTableBits));
        const __m256i k = _mm256_srai_epi32 (tmp, 23);
        const __m256 zf = _mm256_castsi256_ps (_mm256_sub_epi32 (ix, _mm256_and_si256 (tmp, _mm256_set1_epi32 (static_cast<int> (0xff800000u)))));
        const __m512d invc = _mm512_permutex2var_pd (_mm512_load_pd (tables.invc), index, _mm512_load_pd (tables.invc + 8));
        const __m512d logc = _mm512_permutex2var_pd (_mm512_load_pd (tables.logc), index, _mm512_load_pd (tables.logc + 8));
        const __m512d z = _mm512_cvtps_pd (zf);
        const __m512d kd = _mm512_cvtepi32_pd (k);

        const __m512d r = _mm512_fmsub_pd (z, invc, _mm512_set1_pd (1.0));
        const __m512d y0 = _mm512_fmadd_pd (kd, _mm512_set1_pd (T::ln2), logc);
        const __m512d r2 = _mm512_mul_pd (r, r);
        __m512d y = _mm512_fmadd_pd (_mm512_set1_pd (T::logA1), r, _mm512_set1_pd (T::logA2));
        y = _mm512_fmadd_pd (_mm512_set1_pd (T::logA0), r2, y);
        y = _mm512_fmadd_pd (y, r2, _mm512_add_pd (y0, r));
        return _mm512_cvtpd_ps (y);
    }

    /** expf of every lane of eight, as expFma gives four. */
    static __m256 expFma8 (__m256 x) noexcept
    {
        const __m256 y = expTableOnlyFma8 (x);
        if (anySet8 (expSpecialLanes8 (x))) [[unlikely]]
            return withScalarLanes8 (x, y, expSpecialLanes8 (x), VectorMathScalar::expFused);
        return y;
    }

    /** logf of every lane of eight, as logFma gives four. */
    static __m256 logFma8 (__m256 x) noexcept
    {
        const __m256i ix = _mm256_castps_si256 (x);
        const __m256 y = logTableOnlyFma8 (ix);
        if (anySet8 (logSpecialLanes8 (ix))) [[unlikely]]
            return withScalarLanes8 (x, y, logSpecialLanes8 (ix), VectorMathScalar::logFused);
        return y;
    }

    [[gnu::noinline, gnu::cold]] static __m256 withScalarLanes8 (__m256 x, __m256 y, __m256i special,
                                                                 float (*one) (float) noexcept) noexcept
    {
        const __m128 low = withScalarLanes (_mm256_castps256_ps128 (x), _mm256_castps256_ps128 (y),
                                            _mm256_castsi256_si128 (special), one);
        const __m128 high = withScalarLanes (_mm256_extractf128_ps (x, 1), _mm256_extractf128_ps (y, 1),
                                             _mm256_extractf128_si256 (special, 1), one);
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
    }
 #endif

    /** y with its special lanes (set in special) replaced by one (x) of the same lane: the
        scalar kernel of the same build, special values included. */
    [[gnu::noinline, gnu::cold]] static __m128 withScalarLanes (__m128 x, __m128 y, __m128i special,
                                                                float (*one) (float) noexcept) noexcept
    {
        alignas (16) float in[4], out[4];
        alignas (16) int32_t mask[4];
        _mm_store_ps (in, x);
        _mm_store_ps (out, y);
        _mm_store_si128 (reinterpret_cast<__m128i*> (mask), special);
        for (int l = 0; l < 4; ++l)
            if (mask[l] != 0)
                out[l] = one (in[l]);
        return _mm_load_ps (out);
    }
};

GLOWSTAGE_END_INSTRUCTION_SET
} // namespace glowstage
#endif
