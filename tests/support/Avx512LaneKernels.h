#pragma once

namespace testing_support
{

/** The eight-lane exp and log that the AVX-512 rounds inline (for four lanes too), over arrays,
    built with those rounds' instruction set so that the tests reach them. Call only where the
    AVX-512 rounds run; count is a multiple of 8. */
struct Avx512LaneKernels
{
    static void exp8 (const float* x, float* y, int count) noexcept;
    static void log8 (const float* x, float* y, int count) noexcept;
};

} // namespace testing_support
