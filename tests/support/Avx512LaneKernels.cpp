#include "tests/support/Avx512LaneKernels.h"

#include "engine/VectorMathLanes.h"

namespace testing_support
{

namespace
{
    using glowstage::VectorMathLanes;

    template <int lanes, class Evaluation>
    void overArray (const float* x, float* y, int count, Evaluation evaluate) noexcept
    {
        for (int i = 0; i < count; i += lanes)
            evaluate (x + i, y + i);
    }
} // namespace

void Avx512LaneKernels::exp8 (const float* x, float* y, int count) noexcept
{
    overArray<8> (x, y, count,
                  [] (const float* in, float* out) { _mm256_storeu_ps (out, VectorMathLanes::expFma8 (_mm256_loadu_ps (in))); });
}

void Avx512LaneKernels::log8 (const float* x, float* y, int count) noexcept
{
    overArray<8> (x, y, count,
                  [] (const float* in, float* out) { _mm256_storeu_ps (out, VectorMathLanes::logFma8 (_mm256_loadu_ps (in))); });
}

} // namespace testing_support
