#include "plugin/aax-stand-in/AaxFourCharCode.h"

juce::String AaxFourCharCode::toString (uint32_t code)
{
    char text[5] {};

    for (int i = 0; i < 4; ++i)
    {
        const auto c = static_cast<char> ((code >> (8 * (3 - i))) & 0xffu);
        text[i] = (c >= 0x20 && c < 0x7f) ? c : '?';
    }

    return juce::String (text);
}
