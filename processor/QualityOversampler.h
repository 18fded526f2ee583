#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

/** The filters around the circuit at a real-time quality of 2x, 4x or 8x: half-band polyphase
    IIR stages up and down (minimum phase, a tenth of the latency of linear-phase ones for the
    same alias floor), made a whole number of host samples late by the framework's fractional
    delay, plus a plain delay that pads the output to the latency the host was told.

    Every factor is prepared at once, so a change of factor on the audio thread needs no
    memory. One filter chain per channel: a mono block and a stereo block use the same ones. */
class QualityOversampler final
{
public:
    static constexpr std::array<int, 4> factors { 1, 2, 4, 8 };
    static constexpr int maxChannels = 2;

    static bool isFactor (int candidate) noexcept;

    /** How many host samples late the filters make the output at this factor; 0 at 1x and
        for anything that is not a factor. Designs the filters once, on the first call. */
    static int latencyFor (int factor);

    /** Room for any pad up to the largest latency. */
    static constexpr int padCapacity = 64;

    QualityOversampler();
    ~QualityOversampler();

    /** Builds the filters of every factor for chunks of up to maxChunk host samples. */
    void prepare (int maxChunk);
    int getMaxChunk() const noexcept { return maxChunk; }

    /** Clears every filter's and the pad's memory. */
    void reset() noexcept;

    /** count host samples of one channel up to factor times as many; the pointer is the
        filters' own memory, valid until the next up() of that channel and factor. */
    float* up (int factor, int channel, const float* input, int count) noexcept;

    /** The inner samples up() gave for this channel and factor, back down into output. */
    void down (int factor, int channel, float* output, int count) noexcept;

    /** Delays a channel's samples in place by `delay` samples (0 to padCapacity - 1). */
    void pad (int channel, float* samples, int count, int delay) noexcept;

private:
    static int indexOf (int factor) noexcept;

    std::array<std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, maxChannels>, factors.size() - 1> filters;
    std::array<std::array<float, padCapacity>, maxChannels> padMemory {};
    std::array<int, maxChannels> padPosition {};
    int maxChunk = 0;
};
