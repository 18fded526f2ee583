/*
 * Runs a chunk of one channel through a filter chain up to 2, 4 or 8 times its rate and back down,
 * and delays samples by a whole number. prepare() has to come first, since up() and down()
 * dereference chains that it alone creates. The two then work as a pair for the same factor and
 * channel, because the inner samples stay in the chain between the calls. latencyFor() needs no
 * instance: it measures temporary chains built by the same makeFilters().
 */
#include "processor/QualityOversampler.h"

#include <algorithm>
#include <cmath>

namespace
{
std::unique_ptr<juce::dsp::Oversampling<float>> makeFilters (int factor)
{
    // Each half-band stage doubles the rate, so 8 gives 3 stages. Rounding keeps a logarithm
    // slightly under a whole number from losing one.
    const auto stages = static_cast<size_t> (std::lround (std::log2 (factor)));
    return std::make_unique<juce::dsp::Oversampling<float>> (
        1, stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
}
} // namespace

bool QualityOversampler::isFactor (int candidate) noexcept
{
    return std::find (factors.begin(), factors.end(), candidate) != factors.end();
}

int QualityOversampler::indexOf (int factor) noexcept
{
    // Everything except 2 and 4 lands on the 8x slot, 1 included, so up() and down() are not for
    // 1x.
    return factor == 2 ? 0 : factor == 4 ? 1
                                         : 2;
}

int QualityOversampler::latencyFor (int factor)
{
    // Entry 0 stays 0 for 1x, as the loop starts at 1.
    static const std::array<int, factors.size()> latencies = [] {
        std::array<int, factors.size()> result {};
        for (size_t i = 1; i < factors.size(); ++i)
        {
            // The fractional delay that makes the latency whole is set up with the processing.
            const auto filters = makeFilters (factors[i]);
            filters->initProcessing (1);
            result[i] = static_cast<int> (std::lround (filters->getLatencyInSamples()));
        }
        return result;
    }();

    for (size_t i = 0; i < factors.size(); ++i)
        if (factors[i] == factor)
            return latencies[i];

    return 0;
}

QualityOversampler::QualityOversampler() = default;
QualityOversampler::~QualityOversampler() = default;

void QualityOversampler::prepare (int chunk)
{
    maxChunk = std::max (1, chunk);

    for (size_t i = 0; i < filters.size(); ++i)
    {
        for (auto& channel : filters[i])
        {
            // A repeated prepare() keeps the chains and only initialises them for the new size.
            if (channel == nullptr)
                channel = makeFilters (factors[i + 1]);

            channel->initProcessing (static_cast<size_t> (maxChunk));
        }
    }

    reset();
}

void QualityOversampler::reset() noexcept
{
    for (auto& factor : filters)
        for (auto& channel : factor)
            if (channel != nullptr)
                channel->reset();

    for (auto& memory : padMemory)
        memory.fill (0.0f);

    padPosition.fill (0);
}

float* QualityOversampler::up (int factor, int channel, const float* input, int count) noexcept
{
    const float* const channels[] = { input };
    const juce::dsp::AudioBlock<const float> block (channels, 1, static_cast<size_t> (count));
    return filters[(size_t) indexOf (factor)][(size_t) channel]->processSamplesUp (block).getChannelPointer (0);
}

void QualityOversampler::down (int factor, int channel, float* output, int count) noexcept
{
    float* const channels[] = { output };
    juce::dsp::AudioBlock<float> block (channels, 1, static_cast<size_t> (count));
    filters[(size_t) indexOf (factor)][(size_t) channel]->processSamplesDown (block);
}

void QualityOversampler::pad (int channel, float* samples, int count, int delay) noexcept
{
    if (delay <= 0)
        return;

    auto& memory = padMemory[(size_t) channel];
    int position = padPosition[(size_t) channel];

    for (int n = 0; n < count; ++n)
    {
        memory[(size_t) position] = samples[n];
        // Adding padCapacity keeps the index from going negative: position 2 with a delay of 5
        // reads slot 61. A delay of 64 would come back to the slot just written, hence the limit
        // of 63.
        samples[n] = memory[(size_t) ((position - delay + padCapacity) % padCapacity)];
        position = (position + 1) % padCapacity;
    }

    padPosition[(size_t) channel] = position;
}
