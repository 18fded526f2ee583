#include "processor/LatencyDelay.h"

#include <cstddef>

void LatencyDelay::reset() noexcept
{
    for (auto& channel : memory)
        channel.fill (0.0f);
    position.fill (0);
}

void LatencyDelay::process (int channel, float* samples, int count, int delay) noexcept
{
    if (delay <= 0)
        return;

    auto& line = memory[(std::size_t) channel];
    int at = position[(std::size_t) channel];

    for (int n = 0; n < count; ++n)
    {
        line[(std::size_t) at] = samples[n];
        samples[n] = line[(std::size_t) ((at - delay + capacity) % capacity)];
        at = (at + 1) % capacity;
    }

    position[(std::size_t) channel] = at;
}

void LatencyDelay::remember (int channel, const float* samples, int count) noexcept
{
    auto& line = memory[(std::size_t) channel];
    int at = position[(std::size_t) channel];

    // Of a block longer than the line only its last `capacity` samples can still be read back:
    // the earlier ones are skipped, the position moving on past them as if written.
    if (count > capacity)
    {
        const int skipped = count - capacity;
        at = (at + skipped % capacity) % capacity;
        samples += skipped;
        count = capacity;
    }

    for (int n = 0; n < count; ++n)
    {
        line[(std::size_t) at] = samples[n];
        at = (at + 1) % capacity;
    }

    position[(std::size_t) channel] = at;
}
