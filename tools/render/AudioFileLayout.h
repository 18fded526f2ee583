#pragma once

#include <juce_core/juce_core.h>

namespace glowstage
{

/** Where the audio of an input file lies and how it is encoded, read from the file's own chunks
    rather than trusted from its header: a file cut short, or written to a pipe with placeholder
    sizes, holds fewer frames than its header names. */
class AudioFileLayout final
{
public:
    enum class Container
    {
        unknown,
        wav,
        aiff,
        flac
    };

    Container container = Container::unknown;
    /** WAV: the format tag (an extensible file's sub-format); AIFF-C: the compression type's four
        characters packed big-endian; 0 when the file does not say. */
    juce::uint32 encoding = 0;
    int channels = 0;
    /** The format chunk (WAV fmt, AIFF COMM) was read, so `channels` is what the file says. */
    bool formatRead = false;
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    /** Frames the WAV header names (the data chunk's size); -1 when unknown or a placeholder. */
    juce::int64 declaredFrames = -1;
    /** Frames that are actually in the file; -1 when unknown. */
    juce::int64 framesPresent = -1;
    /** The sizes are placeholders (0xFFFFFFFF), as a writer that cannot seek back leaves them. */
    bool streaming = false;
    /** Where the sample data starts, for WAV and AIFF. */
    juce::int64 dataStart = -1;

    /** `countFrames` false leaves a FLAC file's framesPresent unknown instead of decoding it. */
    static AudioFileLayout read (const juce::File& file, bool countFrames = true);

    /** A 64-bit IEEE float WAV, which the framework does not read. */
    bool isFloat64Wav() const noexcept;

    /** The encoding's name when it is one the renderer cannot read ("µ-law", "A-law", "ADPCM",
        ...), else empty. */
    juce::String unsupportedEncoding() const;

    static constexpr juce::uint32 wavFloat = 0x0003;
};

} // namespace glowstage
