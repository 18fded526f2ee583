#include "engine/TwoStepSchedule.h"
#include "engine/VectorMath.h"
#include "engine/VectorMathLanes.h"
#include "tests/engine/VectorMathReference.h"
#if GLOWSTAGE_AVX512_LANE_KERNELS
 #include "tests/support/Avx512LaneKernels.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <limits>
#include <vector>

using namespace glowstage;
using namespace testing_support::vectormath;

namespace
{
/** Special values, the edges of the table-driven ranges, the probe inputs, a stride through
    every bit pattern and a dense stretch where the circuit's arguments lie: a few million
    inputs, in an order that puts special and ordinary values into the same groups of four. */
std::vector<float> inputs()
{
    std::vector<float> x;
    // clang-format off
    const float specials[] = {
        0.0f, -0.0f, 1.0f, -1.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::signaling_NaN(), fromBits (0x7fc12345u), fromBits (0xff812345u),
        88.0f, -88.0f, 0x1.62e42ep6f, 0x1.62e430p6f, -0x1.9fe368p6f, -0x1.9fe36ap6f, -0x1.9d1d9ep6f, -0x1.9d1da0p6f,
        -87.0f, -90.0f, -95.5f, -100.0f, -103.0f, -104.0f, 88.5f, 0x1p-130f, -0x1p-130f, 0x1.fffffcp-127f,
        std::nextafter (1.0f, 2.0f), std::nextafter (1.0f, 0.0f), 0x1.66p-1f, 0x1.66p0f,
        VectorMath::probeInputs[0], VectorMath::probeInputs[1],
    };
    // clang-format on
    for (const float s : specials)
        for (int shift = 0; shift < 4; ++shift)
        {
            // Each special value in every lane of a group of four.
            for (int l = 0; l < 4; ++l)
                x.push_back (l == shift ? s : 0.5f);
        }

    for (uint64_t u = 0; u < (1ull << 32); u += 2049) // every bit pattern's neighbourhood, ~2.1 million
        x.push_back (fromBits (static_cast<uint32_t> (u)));

    for (uint32_t u = bitsOf (1.0e-6f); u < bitsOf (1.0e-6f) + 1000000u; ++u) // dense: one million in a row
        x.push_back (fromBits (u));
    for (int i = 0; i < 1000000; ++i) // the circuit's exponents, -30 to 30, densely
        x.push_back (-30.0f + 60.0f * static_cast<float> (i) / 1000000.0f);
    return x;
}

#if defined(__GLIBC__)
constexpr bool libraryIsGlibc = true;
#else
constexpr bool libraryIsGlibc = false;
#endif

struct Case
{
    const char* name;
    float (*library) (float);
    VectorMath::Function VectorMath::Kernels::*function;
};

const Case cases[] = {
    { "exp", libraryExp, &VectorMath::Kernels::exp },
    { "log", libraryLog, &VectorMath::Kernels::log },
};
} // namespace

// Every build this processor runs, against glibc on every input (special values included): the
// build glibc itself runs gives its bits everywhere; the other build differs from it exactly on
// the two probe inputs of exp, which is what lets the probe tell them apart. The test also runs
// with the library made to pick its plain build, so each build meets a library that runs it.
TEST (VectorMath, EveryBuildGivesTheLibrarysBits)
{
    const std::vector<float> x = inputs();
    std::vector<float> expected (x.size()), got (x.size());
    const VectorMath::ExpLogBuild probed = libraryBuild();

    for (const auto build : { VectorMath::ExpLogBuild::library, VectorMath::ExpLogBuild::sse2, VectorMath::ExpLogBuild::avx2Fma })
    {
        // Another platform's C library is not glibc: nothing to hold it to.
        if (! VectorMath::canRun (build) || (build == VectorMath::ExpLogBuild::library && ! libraryIsGlibc))
            continue;

        const VectorMath::Kernels kernels = VectorMath::kernelsOf (build);
        for (const Case& c : cases)
        {
            SCOPED_TRACE (std::string (VectorMath::nameOf (build)) + " " + c.name);
            for (size_t i = 0; i < x.size(); ++i)
            {
                volatile float in = x[i];
                expected[i] = c.library (in);
            }
            (kernels.*c.function) (x.data(), got.data(), static_cast<int> (x.size()));

            const bool isOurs = build != VectorMath::ExpLogBuild::library;
            const bool differsOnProbes = isOurs && build != probed && c.function == &VectorMath::Kernels::exp;
            int mismatches = 0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const bool same = bitsOf (expected[i]) == bitsOf (got[i]);
                const bool shouldMatch = ! (differsOnProbes && isProbeInput (x[i]));
                if (same != shouldMatch && ++mismatches <= 5)
                    ADD_FAILURE() << "x = " << std::hexfloat << x[i] << ": library " << expected[i] << ", "
                                  << VectorMath::nameOf (build) << " " << got[i];
            }
            EXPECT_EQ (mismatches, 0);
        }
    }
}

#if defined(__x86_64__)

// The rounds inline the lane evaluations, special lanes included: the AVX2 build's four lanes,
// and the AVX-512 build's eight with the tables read from registers. On every input
// they give what the AVX2+FMA array kernels give (which the test above holds to the library).
TEST (VectorMath, InlinedLaneKernelsGiveTheArrayKernelsBits)
{
    if (! VectorMath::canRun (VectorMath::ExpLogBuild::avx2Fma))
        GTEST_SKIP() << "this processor has no AVX2 and FMA";

    const bool avx512 = TwoStepSchedule::canRun (TwoStepSchedule::RoundsBuild::avx512);
    const struct
    {
        const char* name;
        void (*lanes) (const float*, float*, int) noexcept;
        bool isExp, runs;
    } variants[] = {
        { "AVX2 exp, four lanes", avx2Exp4, true, true },
        { "AVX2 log, four lanes", avx2Log4, false, true },
 #if GLOWSTAGE_AVX512_LANE_KERNELS
        { "AVX-512 exp, eight lanes", testing_support::Avx512LaneKernels::exp8, true, avx512 },
        { "AVX-512 log, eight lanes", testing_support::Avx512LaneKernels::log8, false, avx512 },
 #endif
    };

    std::vector<float> x = inputs();
    x.resize (x.size() / 8 * 8);
    const VectorMath::Kernels kernels = VectorMath::kernelsOf (VectorMath::ExpLogBuild::avx2Fma);
    for (const auto& v : variants)
    {
        if (! v.runs)
            continue;
        SCOPED_TRACE (v.name);
        std::vector<float> expected (x.size()), got (x.size());
        (v.isExp ? kernels.exp : kernels.log) (x.data(), expected.data(), static_cast<int> (x.size()));
        v.lanes (x.data(), got.data(), static_cast<int> (x.size()));
        int mismatches = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (bitsOf (expected[i]) != bitsOf (got[i]) && ++mismatches <= 5)
                ADD_FAILURE() << "x = " << std::hexfloat << x[i] << ": array " << expected[i] << ", lanes " << got[i];
        EXPECT_EQ (mismatches, 0);
    }
}
#endif

// Arrays of any length and in place: the tails and the lanes beside a special value come out
// as the library gives them.
TEST (VectorMath, AnyLengthAndInPlace)
{
    for (const auto build : { VectorMath::ExpLogBuild::sse2, VectorMath::ExpLogBuild::avx2Fma })
    {
        if (! VectorMath::canRun (build))
            continue;

        const VectorMath::Kernels kernels = VectorMath::kernelsOf (build);
        for (const Case& c : cases)
            for (int count = 0; count <= 9; ++count)
            {
                SCOPED_TRACE (std::string (VectorMath::nameOf (build)) + " " + c.name + " count " + std::to_string (count));
                float values[10];
                for (int i = 0; i < 10; ++i)
                    values[i] = i == 5 ? std::numeric_limits<float>::infinity() : 0.37f * static_cast<float> (i + 1);
                float expected[10];
                for (int i = 0; i < 10; ++i)
                    expected[i] = i < count ? c.library (values[i]) : values[i];

                (kernels.*c.function) (values, values, count);
                for (int i = 0; i < 10; ++i)
                    EXPECT_EQ (bitsOf (values[i]), bitsOf (expected[i])) << "at " << i;
            }
    }
}

// One value at a time, as the plate solver takes them, special values included.
TEST (VectorMath, OneValueAtATime)
{
    const float x[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.37f, -7.5f, 30.0f, -95.5f, -104.0f, 88.5f, 89.0f,
                        0x1p-130f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN(), VectorMath::probeInputs[0], VectorMath::probeInputs[1] };
    // Built to choose by the processor, the engine may run the other build than the library.
    const bool otherBuild = VectorMath::active().build != libraryBuild();
    for (const float v : x)
    {
        const bool expDiffers = otherBuild && isProbeInput (v);
        EXPECT_EQ (bitsOf (VectorMath::exp (v)) == bitsOf (libraryExp (v)), ! expDiffers) << "exp " << std::hexfloat << v;
        EXPECT_EQ (bitsOf (VectorMath::log (v)), bitsOf (libraryLog (v))) << "log " << std::hexfloat << v;
    }
}

#if defined(__GLIBC__)
// The scalar kernels (the plate solver's, and the reference that stands in for glibc on the
// other platforms) are glibc here: the variant of the build the library runs on every input,
// the other one apart from exp's two probe inputs.
TEST (VectorMath, ScalarKernelsAreTheLibrary)
{
    const std::vector<float> x = inputs();
    const VectorMath::ExpLogBuild probed = libraryBuild();
    const struct
    {
        const char* name;
        float (*reference) (float);
        float (*library) (float);
        bool fused, isExp;
    } variants[] = {
        { "exp, plain", scalar::exp<false>, libraryExp, false, true },
        { "log, plain", scalar::log<false>, libraryLog, false, false },
        { "exp, fused", scalar::exp<true>, libraryExp, true, true },
        { "log, fused", scalar::log<true>, libraryLog, true, false },
    };
    for (const auto& v : variants)
    {
        if (v.fused && ! VectorMath::canRun (VectorMath::ExpLogBuild::avx2Fma))
            continue;
        SCOPED_TRACE (v.name);
        const bool differsOnProbes = v.isExp && v.fused != (probed == VectorMath::ExpLogBuild::avx2Fma);
        int mismatches = 0;
        for (const float value : x)
        {
            volatile float in = value;
            const bool same = bitsOf (v.library (in)) == bitsOf (v.reference (in));
            if (same == (differsOnProbes && isProbeInput (value)) && ++mismatches <= 5)
                ADD_FAILURE() << "x = " << std::hexfloat << value << ": library " << v.library (in) << ", reference "
                              << v.reference (in);
        }
        EXPECT_EQ (mismatches, 0);
    }
}
#endif

// With the GNU C library on x86-64 the start-up choice is the build the probe finds in it;
// elsewhere, and when built with GLOWSTAGE_MATH_BY_PROCESSOR, the one glibc would run here.
TEST (VectorMath, StartUpChoice)
{
    if (VectorMath::probesTheLibrary())
    {
        EXPECT_EQ (VectorMath::active().build, VectorMath::probe());
#if defined(__x86_64__)
        EXPECT_NE (VectorMath::probe(), VectorMath::ExpLogBuild::library);
#endif
    }
    else
    {
        EXPECT_EQ (VectorMath::active().build, VectorMath::processorBuild());
    }
#if defined(__x86_64__)
    EXPECT_EQ (VectorMath::processorBuild(), VectorMath::canRun (VectorMath::ExpLogBuild::avx2Fma) ? VectorMath::ExpLogBuild::avx2Fma
                                                                                                   : VectorMath::ExpLogBuild::sse2);
#endif
    std::printf ("exp/log build: %s (%s)\n", VectorMath::nameOf (VectorMath::active().build),
                 VectorMath::probesTheLibrary() ? "the library's, probed" : "this processor's");
}
