// Every one of the 2^32 float inputs through each vector build of exp and log that this
// processor runs, and through the scalar reference that stands in for glibc on other platforms,
// against the C library's expf and logf (glibc), special values included. The build the library
// runs must give its bits on every input; the other build of exp may differ only on the two
// probe inputs. Prints the counts and exits non-zero on any other difference. Run by
// make check-exp-exhaustive, once as the library picks its build and once with it held to its
// plain SSE2 build.
#include "engine/TwoStepSchedule.h"
#include "engine/VectorMath.h"
#include "engine/VectorMathLanes.h"
#include "engine/VectorMathScalar.h"
#include "tests/engine/VectorMathReference.h"
#if GLOWSTAGE_AVX512_LANE_KERNELS
 #include "tests/support/Avx512LaneKernels.h"
#endif

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace glowstage;
using namespace testing_support::vectormath;

namespace
{
struct Candidate
{
    const char* name;
    VectorMath::ExpLogBuild build; // the build whose bits it gives
    VectorMath::Kernels kernels;
    bool avx512 = false; // runs only where the AVX-512 rounds do
};

template <float (*f) (float) noexcept>
void overArray (const float* x, float* y, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        y[i] = f (x[i]);
}
} // namespace

int main()
{
    const VectorMath::ExpLogBuild probed = libraryBuild();
    std::printf ("library runs the %s build\n", VectorMath::nameOf (probed));
    const unsigned threads = std::max (1u, std::min (4u, std::thread::hardware_concurrency()));
    bool failed = false;

    const Candidate candidates[] = {
        { VectorMath::nameOf (VectorMath::ExpLogBuild::sse2), VectorMath::ExpLogBuild::sse2, VectorMath::kernelsOf (VectorMath::ExpLogBuild::sse2) },
        { VectorMath::nameOf (VectorMath::ExpLogBuild::avx2Fma), VectorMath::ExpLogBuild::avx2Fma, VectorMath::kernelsOf (VectorMath::ExpLogBuild::avx2Fma) },
        { "scalar kernels, plain", VectorMath::ExpLogBuild::sse2, { VectorMath::ExpLogBuild::sse2, overArray<VectorMathScalar::exp>, overArray<VectorMathScalar::log>, nullptr, nullptr } },
        { "scalar kernels, fused", VectorMath::ExpLogBuild::avx2Fma, { VectorMath::ExpLogBuild::avx2Fma, overArray<VectorMathScalar::expFused>, overArray<VectorMathScalar::logFused>, nullptr, nullptr } },
        { "AVX2 lanes", VectorMath::ExpLogBuild::avx2Fma, { VectorMath::ExpLogBuild::avx2Fma, avx2Exp4, avx2Log4, nullptr, nullptr } },
#if GLOWSTAGE_AVX512_LANE_KERNELS
        // The eight lanes the AVX-512 rounds inline.
        { "AVX-512 lanes", VectorMath::ExpLogBuild::avx2Fma, { VectorMath::ExpLogBuild::avx2Fma, testing_support::Avx512LaneKernels::exp8, testing_support::Avx512LaneKernels::log8, nullptr, nullptr }, true },
#endif
    };
    for (const Candidate& candidate : candidates)
    {
        const VectorMath::ExpLogBuild build = candidate.build;
        if (! VectorMath::canRun (build) || (candidate.avx512 && ! TwoStepSchedule::canRun (TwoStepSchedule::RoundsBuild::avx512)))
        {
            std::printf ("%s: this processor cannot run it\n", candidate.name);
            continue;
        }

        const VectorMath::Kernels kernels = candidate.kernels;
        for (int function = 0; function < 2; ++function)
        {
            const bool isExp = function == 0;
            std::atomic<uint64_t> mismatches { 0 }, probeDifferences { 0 };
            auto work = [&] (uint64_t from, uint64_t to) {
                constexpr int chunk = 4096;
                float x[chunk], ours[chunk];
                for (uint64_t u = from; u < to; u += chunk)
                {
                    for (int i = 0; i < chunk; ++i)
                    {
                        const auto bits = static_cast<uint32_t> (u + static_cast<uint64_t> (i));
                        std::memcpy (&x[i], &bits, sizeof bits);
                    }
                    (isExp ? kernels.exp : kernels.log) (x, ours, chunk);
                    for (int i = 0; i < chunk; ++i)
                    {
                        volatile float in = x[i];
                        const float library = isExp ? libraryExp (in) : libraryLog (in);
                        if (bitsOf (library) == bitsOf (ours[i]))
                            continue;
                        if (isExp && build != probed && isProbeInput (x[i]))
                            ++probeDifferences;
                        else if (++mismatches <= 5)
                            std::printf ("  x = %a: library %a, ours %a\n", static_cast<double> (x[i]),
                                         static_cast<double> (library), static_cast<double> (ours[i]));
                    }
                }
            };

            std::vector<std::thread> pool;
            const uint64_t total = 1ull << 32;
            for (unsigned t = 0; t < threads; ++t)
                pool.emplace_back (work, total / threads * t, total / threads * (t + 1));
            for (auto& t : pool)
                t.join();

            std::printf ("%s %s: %llu mismatches over 2^32 inputs", candidate.name, isExp ? "exp" : "log",
                         static_cast<unsigned long long> (mismatches.load()));
            if (isExp && build != probed)
                std::printf (", differs on %llu of the 2 probe inputs", static_cast<unsigned long long> (probeDifferences.load()));
            std::printf ("\n");
            failed = failed || mismatches.load() != 0 || (isExp && build != probed && probeDifferences.load() != 2);
        }
    }
    return failed ? 1 : 0;
}
