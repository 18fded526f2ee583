#include "support/Avx512LaneKernels.h"

#include "engine/VectorMathLanes.h"

namespace testing_support
{

using glowstage::VectorMathLanes;

void Avx512LaneKernels::exp4 (const float* x, float* y, int count) noexcept
{
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps (y + i, VectorMathLanes::expFma (_mm_loadu_ps (x + i)));
}

void Avx512LaneKernels::log4 (const float* x, float* y, int count) noexcept
{
    for (int i = 0; i < count; i += 4)
        _mm_storeu_ps (y + i, VectorMathLanes::logFma (_mm_loadu_ps (x + i)));
}

void Avx512LaneKernels::exp8 (const float* x, float* y, int count) noexcept
{
    for (int i = 0; i < count; i += 8)
        _mm256_storeu_ps (y + i, VectorMathLanes::expFma8 (_mm256_loadu_ps (x + i)));
}

void Avx512LaneKernels::log8 (const float* x, float* y, int count) noexcept
{
    for (int i = 0; i < count; i += 8)
        _mm256_storeu_ps (y + i, VectorMathLanes::logFma8 (_mm256_loadu_ps (x + i)));
}

} // namespace testing_support
