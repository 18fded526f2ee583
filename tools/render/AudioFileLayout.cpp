#include "tools/render/AudioFileLayout.h"

#include <FLAC/stream_decoder.h>

#include <cmath>

namespace glowstage
{

namespace
{
    constexpr juce::uint32 fourCC (const char (&text)[5]) noexcept
    {
        return ((juce::uint32) (unsigned char) text[0] << 24) | ((juce::uint32) (unsigned char) text[1] << 16)
               | ((juce::uint32) (unsigned char) text[2] << 8) | (juce::uint32) (unsigned char) text[3];
    }

    constexpr juce::uint32 wavExtensible = 0xfffe;
    constexpr juce::uint32 placeholderSize = 0xffffffffu;

    juce::uint32 readFourCC (juce::InputStream& in)
    {
        return (juce::uint32) in.readIntBigEndian();
    }

    // An 80-bit extended float, as the AIFF COMM chunk gives the rate.
    double readExtended (juce::InputStream& in)
    {
        unsigned char bytes[10] {};
        if (in.read (bytes, 10) != 10)
            return 0.0;
        const int exponent = ((bytes[0] & 0x7f) << 8 | bytes[1]) - 16383 - 63;
        juce::uint64 mantissa = 0;
        for (int i = 2; i < 10; ++i)
            mantissa = (mantissa << 8) | bytes[i];
        const double value = std::ldexp ((double) mantissa, exponent);
        return (bytes[0] & 0x80) != 0 ? -value : value;
    }

    // Walks the chunks after the 12-byte container header; `visit (id, size, position)` returns
    // true once it has what it needs. A placeholder size ends the walk: nothing after it can be found.
    template <typename Visit>
    void walkChunks (juce::InputStream& in, bool bigEndianSizes, Visit&& visit)
    {
        juce::int64 position = 12;
        const auto total = in.getTotalLength();

        while (position + 8 <= total)
        {
            in.setPosition (position);
            const auto id = readFourCC (in);
            const auto size = (juce::uint32) (bigEndianSizes ? in.readIntBigEndian() : in.readInt());

            if (visit (id, size, position) || size == placeholderSize)
                return;
            position += 8 + (juce::int64) size + (size & 1);
        }
    }

    void readWav (juce::InputStream& in, bool rf64, AudioFileLayout& layout)
    {
        int blockAlign = 0;
        const auto total = in.getTotalLength();

        walkChunks (in, false, [&] (juce::uint32 id, juce::uint32 size, juce::int64 position) {
            if (id == fourCC ("fmt ") && size >= 16)
            {
                layout.formatRead = true;
                layout.encoding = (juce::uint16) in.readShort();
                layout.channels = (juce::uint16) in.readShort();
                layout.sampleRate = (double) (juce::uint32) in.readInt();
                in.readInt(); // bytes per second
                blockAlign = (juce::uint16) in.readShort();
                layout.bitsPerSample = (juce::uint16) in.readShort();
                if (layout.encoding == wavExtensible && size >= 40)
                {
                    in.skipNextBytes (8); // extension size, valid bits, channel mask
                    layout.encoding = (juce::uint16) in.readShort();
                }
            }
            else if (id == fourCC ("data"))
            {
                layout.dataStart = position + 8;
                layout.streaming = ! rf64 && size == placeholderSize;
                if (blockAlign > 0)
                {
                    layout.framesPresent = std::max<juce::int64> (0, total - layout.dataStart) / blockAlign;
                    if (! layout.streaming && ! rf64)
                        layout.declaredFrames = (juce::int64) size / blockAlign;
                }
                return true;
            }
            return false;
        });
    }

    void readAiff (juce::InputStream& in, AudioFileLayout& layout)
    {
        const auto total = in.getTotalLength();

        walkChunks (in, true, [&] (juce::uint32 id, juce::uint32 size, juce::int64 position) {
            if (id == fourCC ("COMM") && size >= 18)
            {
                layout.formatRead = true;
                layout.channels = (juce::uint16) in.readShortBigEndian();
                in.readIntBigEndian(); // frames, as the header names them
                layout.bitsPerSample = (juce::uint16) in.readShortBigEndian();
                layout.sampleRate = readExtended (in);
                if (size >= 22)
                    layout.encoding = readFourCC (in);
            }
            else if (id == fourCC ("SSND") && size >= 8)
            {
                const auto offset = (juce::uint32) in.readIntBigEndian();
                layout.dataStart = position + 16 + offset;
                layout.streaming = size == placeholderSize;
                const int bytesPerFrame = layout.channels * ((layout.bitsPerSample + 7) / 8);
                if (bytesPerFrame > 0)
                    layout.framesPresent = std::max<juce::int64> (0, total - layout.dataStart) / bytesPerFrame;
                return true;
            }
            return false;
        });
    }

    // A FLAC file is decoded to the end: a cut file stops at its last whole frame.
    juce::int64 countFlacFrames (const juce::File& file)
    {
        struct Count
        {
            juce::int64 frames = 0;
        } count;

        auto* decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
            return -1;

        const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data) {
            static_cast<Count*> (data)->frames += frame->header.blocksize;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        };
        const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

        juce::int64 result = -1;
        if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error, &count)
            == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
            result = count.frames;
        }
        FLAC__stream_decoder_delete (decoder);
        return result;
    }
} // namespace

AudioFileLayout AudioFileLayout::read (const juce::File& file, bool countFrames)
{
    AudioFileLayout layout;
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return layout;

    const auto first = readFourCC (in);
    in.readInt();
    const auto kind = readFourCC (in);

    if ((first == fourCC ("RIFF") || first == fourCC ("RF64")) && kind == fourCC ("WAVE"))
    {
        layout.container = Container::wav;
        readWav (in, first == fourCC ("RF64"), layout);
    }
    else if (first == fourCC ("FORM") && (kind == fourCC ("AIFF") || kind == fourCC ("AIFC")))
    {
        layout.container = Container::aiff;
        readAiff (in, layout);
    }
    else if (first == fourCC ("fLaC"))
    {
        layout.container = Container::flac;
        layout.framesPresent = countFrames ? countFlacFrames (file) : -1;
    }

    return layout;
}

bool AudioFileLayout::isFloat64Wav() const noexcept
{
    return container == Container::wav && encoding == wavFloat && bitsPerSample == 64 && channels > 0
           && dataStart >= 0;
}

juce::String AudioFileLayout::unsupportedEncoding() const
{
    if (container == Container::wav)
    {
        switch (encoding)
        {
            case 0x0001:
            case 0x0003:
            case 0: return {};
            case 0x0002: return "Microsoft ADPCM";
            case 0x0011: return "IMA ADPCM";
            case 0x0006: return "A-law";
            case 0x0007: return juce::String (juce::CharPointer_UTF8 ("\xc2\xb5-law"));
            case 0x0031: return "GSM 6.10";
            case 0x0050:
            case 0x0055: return "MPEG";
            default: return "encoding 0x" + juce::String::toHexString ((int) encoding).paddedLeft ('0', 4);
        }
    }

    if (container == Container::aiff)
    {
        switch (encoding)
        {
            // clang-format off
            case 0: case fourCC ("NONE"): case fourCC ("none"): case fourCC ("sowt"): case fourCC ("twos"):
            case fourCC ("fl32"): case fourCC ("FL32"): return {};
            case fourCC ("ulaw"): case fourCC ("ULAW"): return juce::String (juce::CharPointer_UTF8 ("\xc2\xb5-law"));
            case fourCC ("alaw"): case fourCC ("ALAW"): return "A-law";
            // clang-format on
            case fourCC ("ima4"): return "IMA ADPCM";
            default: break;
        }
        juce::String name;
        for (int shift = 24; shift >= 0; shift -= 8)
            name += juce::String::charToString ((juce::juce_wchar) ((encoding >> shift) & 0xff));
        return "compression '" + name + "'";
    }

    return {};
}

} // namespace glowstage
