#include "engine/VectorMathTables.h"

#include <cmath>
#include <cstring>

namespace glowstage
{

namespace
{
    inline uint64_t bitsOf (double d) noexcept
    {
        uint64_t u;
        std::memcpy (&u, &d, sizeof u);
        return u;
    }
    inline float floatFromBits (uint32_t u) noexcept
    {
        float f;
        std::memcpy (&f, &u, sizeof f);
        return f;
    }
} // namespace

// Zero-initialised static storage: readable before any initialiser runs.
VectorMathTables VectorMathTables::computed;

void VectorMathTables::compute() noexcept
{
    for (int i = 0; i < expTableSize; ++i)
    {
        // 2^(i/32) rounded once to double from the wider long double.
        const auto power = static_cast<double> (std::exp2 (static_cast<long double> (i) / expTableSize));
        computed.exp2[i] = bitsOf (power) - (static_cast<uint64_t> (i) << (52 - expTableBits));
    }

    for (int i = 0; i < logTableSize; ++i)
    {
        // c halfway between the first and the last float of the subinterval (exact in double),
        // 1/c one correctly rounded division, log(c) as -log of that rounded reciprocal.
        const uint32_t firstBits = logOffset + (static_cast<uint32_t> (i) << (23 - logTableBits));
        const uint32_t lastBits = firstBits + (1u << (23 - logTableBits)) - 1u;
        const double c = 0.5 * (static_cast<double> (floatFromBits (firstBits)) + floatFromBits (lastBits));
        double invc = 1.0 / c;

        // The subinterval around 1 takes c = 1, so that log(1) is exactly 0; the one above it
        // takes the value the library's generator settled on by search.
        constexpr int aroundOne = static_cast<int> ((0x3f800000u - logOffset) >> (23 - logTableBits));
        if (i == aroundOne)
            invc = 1.0;
        else if (i == aroundOne + 1)
            invc = 0x1.e608cfd9a47acp-1;

        computed.invc[i] = invc;
        computed.logc[i] = invc == 1.0 ? 0.0 : static_cast<double> (-std::log (static_cast<long double> (invc)));
    }
}

} // namespace glowstage
