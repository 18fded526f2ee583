#pragma once

#include "processor/GlowstageAudioProcessor.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace testing_support
{
inline std::unique_ptr<GlowstageAudioProcessor> makeProcessor (int inputs, int outputs)
{
    auto p = std::make_unique<GlowstageAudioProcessor>();
    const auto setFor = [] (int n) {
        return n == 0   ? juce::AudioChannelSet::disabled()
               : n == 1 ? juce::AudioChannelSet::mono()
                        : juce::AudioChannelSet::stereo();
    };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (setFor (inputs));
    layout.outputBuses.add (setFor (outputs));
    EXPECT_TRUE (p->setBusesLayout (layout));
    return p;
}

inline std::unique_ptr<GlowstageAudioProcessor> makePrepared (int channels, double rate)
{
    auto p = makeProcessor (channels, channels);
    p->prepareToPlay (rate, 512);
    return p;
}

inline void process (GlowstageAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** Runs a run of silence through the processor in host-sized blocks. */
inline float processSilence (GlowstageAudioProcessor& p, int channels, int samples, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    float peak = 0.0f;
    for (int done = 0; done < samples; done += blockSize)
    {
        buffer.clear();
        process (p, buffer);
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, blockSize));
    }
    return peak;
}

/** Fills every channel of the buffer, one after the other, with level * noise.next(). */
inline void fillNoise (juce::AudioBuffer<float>& buffer, Noise& noise, float level = 1.0f)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, level * noise.next());
}

/** The same from a new Noise (seed). */
inline void fillNoise (juce::AudioBuffer<float>& buffer, uint32_t seed, float level = 1.0f)
{
    Noise noise (seed);
    fillNoise (buffer, noise, level);
}

/** The processor's parameter with that identifier, or null. */
inline juce::RangedAudioParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID == id)
                return ranged;
    return nullptr;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int n = 0; n < b.getNumSamples(); ++n)
            if (! std::isfinite (b.getSample (c, n)))
                return false;
    return true;
}

inline uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}
} // namespace testing_support
