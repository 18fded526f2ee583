#pragma once

#include "engine/InstructionSetNamespace.h"
#include "engine/VectorMathTables.h"

#include <cstdint>
#include <cstring>

// The fused kernels take the processor's FMA instruction: built for it on x86-64, where only
// those processors that have it call them.
#if defined(__x86_64__)
 #define GLOWSTAGE_FMA_TARGET __attribute__ ((target ("fma")))
#else
 #define GLOWSTAGE_FMA_TARGET
#endif

namespace glowstage
{
GLOWSTAGE_BEGIN_INSTRUCTION_SET

/** glibc's expf and logf one value at a time, in plain double arithmetic with the fused
    multiply-adds (the processor's instruction, never a library's emulation) exactly where
    glibc's FMA build has them: the kernels of one value (the plate solver's), the special lanes
    of the vector kernels, and the reference the tests hold the vector kernels to where the C
    library is not glibc. The special cases follow glibc's own branches. */
struct VectorMathScalar
{
    using T = VectorMathTables;

    static float exp (float x) noexcept { return expOf<false> (x); }
    static float log (float x) noexcept { return logOf<false> (x); }
    GLOWSTAGE_FMA_TARGET static float expFused (float x) noexcept { return expOf<true> (x); }
    GLOWSTAGE_FMA_TARGET static float logFused (float x) noexcept { return logOf<true> (x); }

private:
    // Always inlined, so that __builtin_fma becomes the instruction inside the functions built
    // for FMA.
    template <bool fused>
    [[gnu::always_inline]] static float expOf (float x) noexcept
    {
        if (((bitsOf (x) >> 20) & 0x7ff) >= T::expSpecialTop) [[unlikely]]
        {
            if (x != x)
                return x + x;
            if (x > T::expInfinityAbove)
                return __builtin_inff();
            if (x < T::expZeroBelow)
                return 0.0f;
            if (x < T::expLeastBelow)
                return 0x1p-149f;
        }

        const double xd = x;
        double kd, r;
        uint64_t ki;
        if constexpr (fused)
        {
            kd = __builtin_fma (T::invLn2Scaled, xd, T::roundingShift);
            ki = bits64 (kd);
            kd -= T::roundingShift;
            r = __builtin_fma (T::invLn2Scaled, xd, -kd);
        }
        else
        {
            const double z = T::invLn2Scaled * xd;
            kd = z + T::roundingShift;
            ki = bits64 (kd);
            kd -= T::roundingShift;
            r = z - kd;
        }
        const double s = fromBits64 (T::get().exp2[ki % T::expTableSize] + (ki << (52 - T::expTableBits)));
        const double p = multiplyAdd<fused> (T::expC0, r, T::expC1);
        const double y = multiplyAdd<fused> (p, r * r, multiplyAdd<fused> (T::expC2, r, 1.0));
        return static_cast<float> (y * s);
    }

    template <bool fused>
    [[gnu::always_inline]] static float logOf (float x) noexcept
    {
        uint32_t ix = bitsOf (x);
        if (ix - 0x00800000u >= 0x7f000000u) [[unlikely]]
        {
            if (ix * 2 == 0)
                return -__builtin_inff();
            if (ix == 0x7f800000u)
                return x;
            if ((ix & 0x80000000u) != 0 || ix * 2 >= 0xff000000u)
                return (x - x) / (x - x);
            ix = bitsOf (x * 0x1p23f) - (23u << 23);
        }

        const uint32_t tmp = ix - T::logOffset;
        const auto i = (tmp >> (23 - T::logTableBits)) % T::logTableSize;
        const double k = static_cast<int32_t> (tmp) >> 23;
        const double z = fromBits (ix - (tmp & 0xff800000u));
        const double invc = T::get().invc[i], logc = T::get().logc[i];
        const double r = multiplyAdd<fused> (z, invc, -1.0);
        const double y0 = fused ? __builtin_fma (k, T::ln2, logc) : logc + k * T::ln2;
        const double r2 = r * r;
        double y = multiplyAdd<fused> (T::logA1, r, T::logA2);
        y = multiplyAdd<fused> (T::logA0, r2, y);
        return static_cast<float> (multiplyAdd<fused> (y, r2, y0 + r));
    }

    // clang-format off
    static uint32_t bitsOf (float f) noexcept { uint32_t u; std::memcpy (&u, &f, sizeof u); return u; }
    static float fromBits (uint32_t u) noexcept { float f; std::memcpy (&f, &u, sizeof f); return f; }
    static uint64_t bits64 (double d) noexcept { uint64_t u; std::memcpy (&u, &d, sizeof u); return u; }
    static double fromBits64 (uint64_t u) noexcept { double d; std::memcpy (&d, &u, sizeof d); return d; }
    // clang-format on

    template <bool fused>
    [[gnu::always_inline]] static double multiplyAdd (double a, double b, double c) noexcept
    {
        if constexpr (fused)
            return __builtin_fma (a, b, c);
        else
            return a * b + c;
    }
};

GLOWSTAGE_END_INSTRUCTION_SET
} // namespace glowstage
