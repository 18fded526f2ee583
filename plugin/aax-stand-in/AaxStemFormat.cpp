#include "plugin/aax-stand-in/AaxStemFormat.h"

#include <utility>

AaxStemFormat::AaxStemFormat (int indexIn, juce::AudioChannelSet layoutIn)
    : index (indexIn), layout (std::move (layoutIn))
{
}

const std::array<AaxStemFormat, AaxStemFormat::numFormats>& AaxStemFormat::all()
{
    using Set = juce::AudioChannelSet;

    // clang-format off
    static const std::array<AaxStemFormat, numFormats> formats { {
        { 0,  Set::mono() },
        { 1,  Set::stereo() },
        { 2,  Set::createLCR() },
        { 3,  Set::createLCRS() },
        { 4,  Set::quadraphonic() },
        { 5,  Set::create5point0() },
        { 6,  Set::create5point1() },
        { 7,  Set::create6point0() },
        { 8,  Set::create6point1() },
        { 9,  Set::create7point0SDDS() },
        { 10, Set::create7point1SDDS() },
        { 11, Set::create7point0() },
        { 12, Set::create7point1() },
        { 13, Set::create7point0point2() },
        { 14, Set::create7point1point2() },
        { 15, Set::ambisonic (1) },
        { 16, Set::ambisonic (2) },
        { 17, Set::ambisonic (3) },
    } };
    // clang-format on

    return formats;
}

const AaxStemFormat* AaxStemFormat::fromCode (uint32_t code)
{
    for (const auto& format : all())
        if (format.getCode() == code)
            return &format;

    return nullptr;
}

int AaxStemFormat::inputOnlyIndexOf (const juce::AudioChannelSet& layoutToFind)
{
    for (const auto& format : all())
        if (format.index <= highestAssumedSupportedIndex && format.layout == layoutToFind)
            return format.index;

    return 0;
}
