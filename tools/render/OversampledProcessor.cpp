#include "tools/render/OversampledProcessor.h"

#include "processor/GlowstageAudioProcessor.h"
#include "tools/render/RenderJob.h"

#include <soxr.h>

#include <algorithm>
#include <new>

namespace glowstage
{

bool OversampledProcessor::isFactor (int candidate) noexcept
{
    return std::find (factors.begin(), factors.end(), candidate) != factors.end();
}

void OversampledProcessor::SoxrDeleter::operator() (soxr* resampler) const noexcept
{
    soxr_delete (resampler);
}

OversampledProcessor::OversampledProcessor (int f)
    : factor (f), processor (std::make_unique<GlowstageAudioProcessor>())
{
    jassert (isFactor (f));
}

OversampledProcessor::~OversampledProcessor() = default;

bool OversampledProcessor::prepare (int channelCount, double sampleRate, int blockSize, const CircuitSettings& settings)
{
    channels = channelCount;
    innerBlock = blockSize * factor;
    const double innerRate = sampleRate * factor;

    // The resamplers here stand in for the plug-in's own filters: the inner circuit runs at 1x.
    if (! RenderJob::prepareProcessor (*processor, channels, innerRate, innerBlock, settings.atOneTimes()))
        return false;

    // The plug-in's warm-up is a number of samples, so at the inner rate it covers 1/factor of
    // the circuit time: the rest is run here, on silence as well.
    innerBuffer.setSize (channels, innerBlock);
    juce::MidiBuffer midi;
    const juce::int64 extra = (juce::int64) (factor - 1) * GlowstageAudioProcessor::warmUpBlockLength
                              * GlowstageAudioProcessor::warmUpBlockCount;
    for (juce::int64 done = 0; done < extra;)
    {
        const int count = (int) std::min<juce::int64> (innerBlock, extra - done);
        juce::AudioBuffer<float> block (innerBuffer.getArrayOfWritePointers(), channels, count);
        block.clear();
        processor->processBlock (block, midi);
        done += count;
    }

    // Linear phase, so every frequency is delayed alike and the delay is removed exactly; the
    // stop band starts at the lower rate's Nyquist frequency, so nothing above it folds back.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    soxr_error_t error = nullptr;
    up.reset (soxr_create (sampleRate, innerRate, (unsigned) channels, &error, &io, &quality, nullptr));
    if (error == nullptr)
        down.reset (soxr_create (innerRate, sampleRate, (unsigned) channels, &error, &io, &quality, nullptr));
    // The rates and the channel count are checked before this, so what is left to fail is
    // memory: reported as the renderer reports any allocation failure.
    if (error != nullptr || up == nullptr || down == nullptr)
        throw std::bad_alloc();

    outerScratch.setSize (channels, blockSize);
    queue.assign ((size_t) channels, {});
    upInputs.assign ((size_t) channels, nullptr);
    downInputs.assign ((size_t) channels, nullptr);
    readPosition = 0;
    return true;
}

void OversampledProcessor::push (const float* const* input, int count)
{
    resampleUp (input, count, false);
}

void OversampledProcessor::finish()
{
    resampleUp (nullptr, 0, true);
}

void OversampledProcessor::resampleUp (const float* const* input, int count, bool last)
{
    auto& in = upInputs;
    int used = 0;

    for (;;)
    {
        for (int c = 0; c < channels; ++c)
            in[(size_t) c] = input == nullptr ? nullptr : input[c] + used;

        size_t taken = 0, made = 0;
        float* const* out = innerBuffer.getArrayOfWritePointers();
        const soxr_error_t error = last ? soxr_process (up.get(), nullptr, 0, nullptr, (soxr_out_t) out, (size_t) innerBlock, &made)
                                        : soxr_process (up.get(), in.data(), (size_t) (count - used), &taken,
                                                        (soxr_out_t) out, (size_t) innerBlock, &made);
        if (error != nullptr)
            throw std::bad_alloc();

        used += (int) taken;
        if (made > 0)
            runInner ((int) made, false);

        // Input all taken and the resampler holds no whole output block back: wait for more.
        if (last ? made == 0 : (used == count && made < (size_t) innerBlock))
            break;
    }

    if (last)
        runInner (0, true);
}

void OversampledProcessor::runInner (int count, bool last)
{
    if (count > 0)
    {
        juce::AudioBuffer<float> block (innerBuffer.getArrayOfWritePointers(), channels, count);
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
    }

    auto& in = downInputs;
    size_t used = 0;
    for (;;)
    {
        for (int c = 0; c < channels; ++c)
            in[(size_t) c] = innerBuffer.getReadPointer (c) + used;

        size_t taken = 0, made = 0;
        float* const* out = outerScratch.getArrayOfWritePointers();
        const auto capacity = (size_t) outerScratch.getNumSamples();
        const soxr_error_t error = last ? soxr_process (down.get(), nullptr, 0, nullptr, (soxr_out_t) out, capacity, &made)
                                        : soxr_process (down.get(), in.data(), (size_t) count - used, &taken, (soxr_out_t) out, capacity, &made);
        if (error != nullptr)
            throw std::bad_alloc();

        used += taken;
        for (int c = 0; c < channels; ++c)
            queue[(size_t) c].insert (queue[(size_t) c].end(), out[c], out[c] + made);

        if (last ? made == 0 : (used == (size_t) count && made < capacity))
            break;
    }
}

int OversampledProcessor::pull (float* const* output, int count)
{
    const int n = std::min (count, available());
    for (int c = 0; c < channels; ++c)
    {
        auto& samples = queue[(size_t) c];
        std::copy_n (samples.begin() + (long) readPosition, n, output[c]);
    }
    readPosition += (size_t) n;

    // Drop what has been read once it outweighs what is left.
    if (! queue.empty() && readPosition > queue[0].size() / 2)
    {
        for (auto& samples : queue)
            samples.erase (samples.begin(), samples.begin() + (long) readPosition);
        readPosition = 0;
    }
    return n;
}

} // namespace glowstage
