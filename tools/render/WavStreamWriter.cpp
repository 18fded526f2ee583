#include "tools/render/WavStreamWriter.h"

namespace glowstage
{

namespace
{
    constexpr int headerSize = 44;
    constexpr juce::uint16 pcmTag = 1, floatTag = 3;

    void put (char*& p, juce::uint32 value, int size)
    {
        for (int i = 0; i < size; ++i)
            *p++ = (char) ((value >> (8 * i)) & 0xff);
    }
} // namespace

WavStreamWriter::WavStreamWriter (juce::OutputStream* stream, double rate, unsigned int channels, int bits)
    : juce::AudioFormatWriter (stream, "WAV file", rate, channels, (unsigned int) bits)
{
    jassert (bits == 16 || bits == 24 || bits == 32);
    usesFloatingPointData = bits == 32;
    writeHeader (placeholderSize, placeholderSize);
}

WavStreamWriter::~WavStreamWriter()
{
    if ((dataBytes & 1) != 0)
        output->writeByte (0);

    // Standard output sent to a file: the sizes can be filled in after all.
    const auto end = output->getPosition();
    if (! failed && dataBytes + headerSize - 8 < placeholderSize && output->setPosition (0))
    {
        writeHeader ((juce::uint32) (end - 8), (juce::uint32) dataBytes);
        output->setPosition (end);
    }
}

void WavStreamWriter::writeHeader (juce::uint32 riffSize, juce::uint32 dataSize)
{
    const auto frameBytes = numChannels * bitsPerSample / 8;
    char header[headerSize];
    char* p = header;
    const auto tag = [&p] (const char* id) {
        for (int i = 0; i < 4; ++i)
            *p++ = id[i];
    };

    tag ("RIFF");
    put (p, riffSize, 4);
    tag ("WAVE");
    tag ("fmt ");
    put (p, 16, 4);
    put (p, usesFloatingPointData ? floatTag : pcmTag, 2);
    put (p, numChannels, 2);
    put (p, (juce::uint32) sampleRate, 4);
    put (p, (juce::uint32) sampleRate * frameBytes, 4);
    put (p, frameBytes, 2);
    put (p, bitsPerSample, 2);
    tag ("data");
    put (p, dataSize, 4);

    if (! output->write (header, headerSize))
        failed = true;
}

bool WavStreamWriter::write (const int** samples, int count)
{
    if (failed)
        return false;

    const auto sampleBytes = (size_t) bitsPerSample / 8;
    const auto bytes = sampleBytes * numChannels * (size_t) count;
    scratch.ensureSize (bytes, false);
    auto* p = static_cast<char*> (scratch.getData());

    // The framework hands 32-bit integers (float bits for float files) with the sample in the
    // top bits; the file keeps the top 16 or 24 of them.
    for (int n = 0; n < count; ++n)
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            const auto value = (juce::uint32) samples[c][n];
            put (p, value >> (32 - bitsPerSample), (int) sampleBytes);
        }

    if (! output->write (scratch.getData(), bytes))
    {
        failed = true;
        return false;
    }
    dataBytes += bytes;
    return true;
}

} // namespace glowstage
