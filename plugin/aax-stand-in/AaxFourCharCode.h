#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Four-character codes as the AAX host sees them: the first character in the most
    significant byte, so "jcaa" is 0x6A636161. */
class AaxFourCharCode final
{
public:
    static constexpr uint32_t pack (const char (&text)[5]) noexcept
    {
        return (static_cast<uint32_t> (static_cast<unsigned char> (text[0])) << 24)
               | (static_cast<uint32_t> (static_cast<unsigned char> (text[1])) << 16)
               | (static_cast<uint32_t> (static_cast<unsigned char> (text[2])) << 8)
               | static_cast<uint32_t> (static_cast<unsigned char> (text[3]));
    }

    /** The four characters of a code, for messages; bytes outside printable ASCII as '?'. */
    static juce::String toString (uint32_t code);

    AaxFourCharCode() = delete;
};
