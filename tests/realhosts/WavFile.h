#pragma once

#include <string>
#include <vector>

/** A WAV file in memory: 16, 24 or 32-bit PCM or 32-bit float in, 32-bit float out. */
class WavFile final
{
public:
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;

    int numSamples() const { return channels.empty() ? 0 : static_cast<int> (channels[0].size()); }

    /** Throws std::runtime_error with a one-line reason when the file cannot be read. */
    static WavFile read (const std::string& path);
    void write (const std::string& path) const;
};
