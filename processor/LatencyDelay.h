#pragma once

#include <array>

/** A plain delay of a few samples per channel, in place and in memory of its own: it makes a
    signal as late as the latency the host was told (the oversampled output's pad, the dry
    signal while the host bypasses the plug-in). */
class LatencyDelay final
{
public:
    static constexpr int capacity = 64;
    static constexpr int maxChannels = 2;

    void reset() noexcept;

    /** Delays a channel's samples in place by `delay` samples (0 to capacity - 1). */
    void process (int channel, float* samples, int count, int delay) noexcept;

    /** Remembers a channel's samples as process() would, leaving them as they are: the delay
        then continues from them without a gap. */
    void remember (int channel, const float* samples, int count) noexcept;

private:
    std::array<std::array<float, capacity>, maxChannels> memory {};
    std::array<int, maxChannels> position {};
};
