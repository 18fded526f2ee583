#include "tools/pluck/PluckSynth.h"

#include <cmath>
#include <vector>

namespace glowstage
{

void PluckSynth::pluck (juce::AudioBuffer<float>& buffer, double rate, double frequency, int startSample,
                        double seconds, float gain, float balance, juce::uint32 seed)
{
    // The averaging filter delays by half a sample; a first-order all-pass tunes the rest.
    const double period = rate / frequency - 0.5;
    const int length = juce::jmax (2, (int) std::floor (period));
    const double fraction = period - length;
    const double allPass = (1.0 - fraction) / (1.0 + fraction);

    // Excitation: noise, softened by a one-pole low-pass, with a pick-position comb.
    std::vector<float> line ((size_t) length);
    juce::uint32 state = seed;
    float soft = 0.0f;
    for (auto& s : line)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = (float) ((state >> 8) & 0xffff) / 32768.0f - 1.0f;
        soft += 0.55f * (noise - soft);
        s = soft;
    }
    const int pick = juce::jmax (1, length / 7);
    for (int i = length - 1; i >= pick; --i)
        line[(size_t) i] -= 0.8f * line[(size_t) (i - pick)];

    // Lower strings ring longer, as they do on a guitar.
    const double decay = std::pow (0.001, 1.0 / (rate * juce::jlimit (1.2, 4.0, 400.0 / frequency)));
    const int count = juce::jmin ((int) (seconds * rate), buffer.getNumSamples() - startSample);
    const float left = gain * std::sqrt (1.0f - balance);
    const float right = gain * std::sqrt (balance);

    size_t index = 0;
    float previous = line[0];
    double allPassIn = 0.0, allPassOut = 0.0;

    for (int n = 0; n < count; ++n)
    {
        const float current = line[index];
        const double averaged = decay * 0.5 * (current + previous);
        previous = current;

        const double tuned = allPass * (averaged - allPassOut) + allPassIn;
        allPassIn = averaged;
        allPassOut = tuned;
        line[index] = (float) tuned;
        index = (index + 1) % line.size();

        // Fade the last 20 ms so a note that is cut off does not click.
        const int remaining = count - n;
        const float fade = juce::jmin (1.0f, (float) remaining / (float) (0.02 * rate));
        buffer.addSample (0, startSample + n, current * left * fade);
        if (buffer.getNumChannels() > 1)
            buffer.addSample (1, startSample + n, current * right * fade);
    }
}

juce::AudioBuffer<float> PluckSynth::renderPhrase (double rate)
{
    juce::AudioBuffer<float> buffer (2, (int) (4.5 * rate));
    buffer.clear();

    const auto at = [rate] (double seconds) { return (int) (seconds * rate); };
    const double e2 = 82.41, a2 = 110.0, b2 = 123.47, d3 = 146.83, e3 = 164.81, g2 = 98.0, fs3 = 185.0;
    juce::uint32 seed = 12345;

    // Downstroke of an E5 chord, strings a few milliseconds apart.
    const auto strum = [&] (double start, std::initializer_list<double> notes, double seconds, float gain) {
        double offset = 0.0;
        float balance = 0.3f;
        for (double f : notes)
        {
            pluck (buffer, rate, f, at (start + offset), seconds, gain, balance, seed += 7919);
            offset += 0.012;
            balance += 0.2f;
        }
    };

    strum (0.0, { e2, b2, e3 }, 1.6, 0.5f);
    pluck (buffer, rate, g2, at (1.6), 0.4, 0.55f, 0.45f, seed += 7919);
    pluck (buffer, rate, a2, at (2.0), 0.4, 0.55f, 0.5f, seed += 7919);
    strum (2.4, { a2, e3 }, 0.5, 0.5f);
    pluck (buffer, rate, fs3, at (2.9), 0.3, 0.45f, 0.6f, seed += 7919);
    pluck (buffer, rate, d3, at (3.2), 0.3, 0.45f, 0.55f, seed += 7919);
    strum (3.5, { e2, b2, e3 }, 1.0, 0.5f);

    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    if (peak > 0.0f)
        buffer.applyGain (0.5f / peak);

    return buffer;
}

} // namespace glowstage
