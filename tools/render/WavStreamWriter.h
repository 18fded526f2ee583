#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace glowstage
{

/** A WAV file written front to back for a reader that cannot wait for the end, as into a pipe:
    the header goes out first with the sizes left as placeholders (0xFFFFFFFF), as streaming
    writers leave them. Where the stream can seek after all (standard output sent to a file),
    the real sizes are written over them when the writer is destroyed. 16 and 24-bit PCM and
    32-bit float, samples encoded as the framework's WAV writer encodes them. */
class WavStreamWriter final : public juce::AudioFormatWriter
{
public:
    /** Takes ownership of `stream`. */
    WavStreamWriter (juce::OutputStream* stream, double sampleRate, unsigned int channels, int bitsPerSample);
    ~WavStreamWriter() override;

    bool write (const int** samples, int count) override;

    /** The header's sizes when nothing can go back to fill them in. */
    static constexpr juce::uint32 placeholderSize = 0xffffffffu;

private:
    void writeHeader (juce::uint32 riffSize, juce::uint32 dataSize);

    juce::uint64 dataBytes = 0;
    juce::MemoryBlock scratch;
    bool failed = false;
};

} // namespace glowstage
