#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// No JUCE here: the engine tests and the benchmarks use it too.
namespace testing_support
{
/** Deterministic noise in [-1, 1), the same on every machine: a linear congruential generator
    whose state, read as a signed 32-bit number, is scaled by 2^-31 (exactly). */
class Noise
{
public:
    explicit Noise (uint32_t seed) noexcept : state (seed) {}

    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (static_cast<int32_t> (state)) * (1.0f / 2147483648.0f);
    }

private:
    uint32_t state;
};

/** count values of level * Noise (seed). */
inline std::vector<float> noiseSamples (size_t count, uint32_t seed, float level = 1.0f)
{
    std::vector<float> samples (count);
    Noise noise (seed);
    for (auto& x : samples)
        x = level * noise.next();
    return samples;
}
} // namespace testing_support
