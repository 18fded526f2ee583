#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace glowstage
{

/** A plucked-string phrase by the Karplus-Strong method: a noise burst circulating in a tuned
    delay line through a damped averaging filter. Sound for the demo when no recorded sample
    is installed; deterministic, the same on every machine. */
class PluckSynth final
{
public:
    /** A few seconds of a strummed E power chord and a short riff, stereo, peak at -6 dBFS. */
    static juce::AudioBuffer<float> renderPhrase (double sampleRate);

    /** One string: `frequency` Hz, `seconds` long, added into `buffer` from `startSample` with
        the given gain and left/right balance (0 left .. 1 right). */
    static void pluck (juce::AudioBuffer<float>& buffer, double sampleRate, double frequency, int startSample,
                       double seconds, float gain, float balance, juce::uint32 seed);
};

} // namespace glowstage
