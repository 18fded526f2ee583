#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

/** One of the eighteen AAX stem formats: a channel layout with its host code. The code holds
    the format's position in the list in its upper 16 bits and its channel count in the lower
    16 (mono 0x00000001, stereo 0x00010002). */
class AaxStemFormat final
{
public:
    static constexpr int numFormats = 18;

    /** Formats above this position are only offered to hosts that say they support them. */
    static constexpr int highestAssumedSupportedIndex = 12;

    /** Every stem format, in the framework's order: mono, stereo, LCR, LCRS, quadraphonic, 5.0,
        5.1, 6.0, 6.1, 7.0 SDDS, 7.1 SDDS, 7.0, 7.1, 7.0.2, 7.1.2, ambisonic orders 1 to 3. */
    static const std::array<AaxStemFormat, numFormats>& all();

    /** The format with this host code, or nullptr for a code that names none. */
    static const AaxStemFormat* fromCode (uint32_t code);

    /** The stem-format index used for input-only plug-in IDs: the position of the layout for
        the first thirteen formats, 0 for every other layout. */
    static int inputOnlyIndexOf (const juce::AudioChannelSet& layout);

    // clang-format off
    int getIndex() const noexcept                          { return index; }
    uint32_t getCode() const noexcept                      { return (static_cast<uint32_t> (index) << 16) | static_cast<uint32_t> (layout.size()); }
    const juce::AudioChannelSet& getLayout() const noexcept { return layout; }
    // clang-format on

private:
    AaxStemFormat (int indexIn, juce::AudioChannelSet layoutIn);

    int index;
    juce::AudioChannelSet layout;
};
