#include "tests/realhosts/WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace
{
uint32_t le32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t> (p[3]) << 24); }
uint16_t le16 (const unsigned char* p) { return static_cast<uint16_t> (p[0] | (p[1] << 8)); }

void put32 (std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back (static_cast<char> ((v >> (8 * i)) & 0xff));
}
void put16 (std::string& s, uint16_t v)
{
    for (int i = 0; i < 2; ++i)
        s.push_back (static_cast<char> ((v >> (8 * i)) & 0xff));
}
} // namespace

WavFile WavFile::read (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot open " + path);

    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error (path + " is not a WAV file");

    int format = 0, numChannels = 0, bits = 0;
    double rate = 0.0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;

    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        const size_t size = le32 (chunk + 4);
        const size_t available = std::min (size, bytes.size() - pos - 8);

        if (std::memcmp (chunk, "fmt ", 4) == 0 && available >= 16)
        {
            format = le16 (chunk + 8);
            numChannels = le16 (chunk + 10);
            rate = le32 (chunk + 12);
            bits = le16 (chunk + 22);

            if (format == 0xfffe && available >= 40)
                format = le16 (chunk + 32);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = available;
        }

        pos += 8 + size + (size & 1);
    }

    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && bits == 32;

    if (data == nullptr || numChannels <= 0 || rate <= 0.0 || ! (pcm || ieee))
        throw std::runtime_error (path + ": unsupported WAV format (PCM 16/24/32 or float 32 expected)");

    WavFile wav;
    wav.sampleRate = rate;
    const size_t frameBytes = static_cast<size_t> (numChannels) * static_cast<size_t> (bits / 8);
    const size_t frames = dataSize / frameBytes;
    wav.channels.assign (static_cast<size_t> (numChannels), std::vector<float> (frames));

    for (size_t n = 0; n < frames; ++n)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto* p = data + n * frameBytes + static_cast<size_t> (c) * static_cast<size_t> (bits / 8);
            float v = 0.0f;

            if (ieee)
                std::memcpy (&v, p, sizeof v);
            else if (bits == 16)
                v = static_cast<float> (static_cast<int16_t> (le16 (p))) / 32768.0f;
            else if (bits == 24)
            {
                const auto word = (static_cast<uint32_t> (p[0]) << 8) | (static_cast<uint32_t> (p[1]) << 16) | (static_cast<uint32_t> (p[2]) << 24);
                v = static_cast<float> (static_cast<int32_t> (word) / 256) / 8388608.0f;
            }
            else
                v = static_cast<float> (static_cast<double> (static_cast<int32_t> (le32 (p))) / 2147483648.0);

            wav.channels[static_cast<size_t> (c)][n] = v;
        }
    }

    return wav;
}

void WavFile::write (const std::string& path) const
{
    const auto numChannels = static_cast<uint16_t> (channels.size());
    const auto frames = static_cast<uint32_t> (numSamples());
    const uint32_t dataBytes = frames * numChannels * 4u;

    std::string out;
    out += "RIFF";
    put32 (out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32 (out, 16);
    put16 (out, 3);
    put16 (out, numChannels);
    put32 (out, static_cast<uint32_t> (sampleRate));
    put32 (out, static_cast<uint32_t> (sampleRate) * numChannels * 4u);
    put16 (out, static_cast<uint16_t> (numChannels * 4));
    put16 (out, 32);
    out += "data";
    put32 (out, dataBytes);

    for (uint32_t n = 0; n < frames; ++n)
        for (const auto& channel : channels)
        {
            uint32_t bitsOfSample;
            std::memcpy (&bitsOfSample, &channel[n], sizeof bitsOfSample);
            put32 (out, bitsOfSample);
        }

    std::ofstream file (path, std::ios::binary);
    file.write (out.data(), static_cast<std::streamsize> (out.size()));

    if (! file)
        throw std::runtime_error ("cannot write " + path);
}
