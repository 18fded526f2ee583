#pragma once

#include <cstdint>

namespace glowstage
{

/** The constants and tables of the GNU C library's table-driven expf and logf, which VectorMath
    and the kernels inlined into the schedule's rounds repeat on every platform. The
    tables are computed once, as the program or the plug-in loads, before VectorMath probes. */
struct VectorMathTables
{
    // exp(x) = 2^(k/32) * 2^(r/32) with k = round (x * 32 / ln 2) and |r| <= 1/2: the first factor
    // from a table of 2^(i/32) whose exponent field takes k / 32, the second from a cubic.
    static constexpr int expTableBits = 5;
    static constexpr int expTableSize = 1 << expTableBits;
    static constexpr double invLn2Scaled = 0x1.71547652b82fep+0 * expTableSize;
    static constexpr double roundingShift = 0x1.8p+52; // adding it rounds to an integer held in the low bits
    static constexpr double expC0 = 0x1.c6af84b912394p-5 / expTableSize / expTableSize / expTableSize;
    static constexpr double expC1 = 0x1.ebfce50fac4f3p-3 / expTableSize / expTableSize;
    static constexpr double expC2 = 0x1.62e42ff0c52d6p-1 / expTableSize;
    static constexpr uint32_t expSpecialTop = 0x42b; // top 12 bits of 88.0f: the library tests |x| >= 88 first
    // Where the evaluation above stops holding, as the library's expf branches: above
    // expInfinityAbove the result is inf, below expZeroBelow it is 0, and from there up to
    // expLeastBelow the least subnormal; NaN comes back as x + x. Between the limits the
    // evaluation holds, subnormal results (x below about -87.3) included.
    static constexpr float expInfinityAbove = 0x1.62e42ep6f; // log (0x1p128)
    static constexpr float expLeastBelow = -0x1.9d1d9ep6f;   // log (0x1p-149)
    static constexpr float expZeroBelow = -0x1.9fe368p6f;    // log (0x1p-150)

    // log(x) = k ln 2 + log(c) + log1p(z / c - 1) with x = 2^k z, z in [offset, 2 offset) split
    // into 16 subintervals by its leading mantissa bits, c near the middle of z's subinterval.
    // Zero, negative, inf and NaN are set apart; a subnormal is scaled by 2^23 first, with 23
    // taken off its exponent.
    static constexpr int logTableBits = 4;
    static constexpr int logTableSize = 1 << logTableBits;
    static constexpr uint32_t logOffset = 0x3f330000;
    static constexpr double ln2 = 0x1.62e42fefa39efp-1;
    static constexpr double logA0 = -0x1.00ea348b88334p-2;
    static constexpr double logA1 = 0x1.5575b0be00b6ap-2;
    static constexpr double logA2 = -0x1.ffffef20a4123p-2;

    alignas (64) uint64_t exp2[expTableSize]; // bits of 2^(i/32), less i in the exponent's place
    alignas (64) double invc[logTableSize];
    alignas (64) double logc[logTableSize];

    /** The tables, zero until compute() has run. */
    static const VectorMathTables& get() noexcept { return computed; }

    static void compute() noexcept;

private:
    static VectorMathTables computed;
};

} // namespace glowstage
