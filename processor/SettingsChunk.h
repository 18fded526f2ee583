#pragma once

#include "processor/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

class GlowstageAudioProcessor;

/** The settings chunk: every parameter value as one line of XML in the framework's
    binary wrapping (magic number, length word, text, zero byte).

    The value texts are written and read here rather than by the framework's XML element: its
    double texts do not always read back to the same double, and its readers accept "nan" and
    "inf" and wrap long integers. */
class SettingsChunk final
{
public:
    /** Replaces the contents of destData with the chunk of the processor's current values. */
    static void write (const GlowstageAudioProcessor& processor, juce::MemoryBlock& destData);

    /** Applies a chunk. Anything that is not a complete chunk of ours changes nothing. */
    static void read (GlowstageAudioProcessor& processor, const void* data, int sizeInBytes);

    /** What a chunk holds, in parameter-table order: the value each parameter's text gives, or
        nothing where the chunk does not name that parameter; the switch reads as 0 or 1. */
    using Contents = std::array<std::optional<double>, glowstage::parameterCount>;

    /** The two quality choices a chunk holds. A chunk without them (every chunk saved before
        there was a choice) plays at 1x, the render quality the same as in real time; a value
        that is not a factor reads the same way. */
    struct Qualities
    {
        int realtime = 1;
        int render = 0; // 0: the same as in real time
    };

    /** The attributes after the parameters'; written only when not at their defaults, so a 1x
        chunk is byte for byte what it was before the choice existed. */
    static constexpr const char* qualityAttribute = "Quality";
    static constexpr const char* renderQualityAttribute = "RenderQuality";

    /** The contents, or nothing when the data is not a complete chunk of ours. The plug-in and
        the command-line tools decide with this one function what is a settings chunk. */
    static std::optional<Contents> parse (const void* data, int sizeInBytes);

    /** The qualities, or nothing when the data is not a complete chunk of ours. */
    static std::optional<Qualities> parseQualities (const void* data, int sizeInBytes);

    //==============================================================================
    /** The text of a double value, in the framework's form: a whole number below 1e6 with one
        decimal place ("250.0"); scientific notation for magnitudes of at least 1e6 or at most
        1e-5, with a bare exponent ("1.0e6", "9.99999993922529e-9"); plain decimals otherwise
        ("0.03162280097603798"). Sixteen significant digits, seventeen when sixteen would not
        read back to the same double; trailing zeros dropped. */
    static std::string formatValue (double value);

    /** Reads a value text like the C atof, but exactly and in decimal or scientific notation
        only: leading white space and a sign are skipped, the number is read up to the first
        other character; text that does not begin with a number (also "nan", "inf", "0x..")
        reads as 0. A value beyond the double range reads as infinity of its sign. */
    static double parseValue (std::string_view text);

    /** Reads a switch text like the C atoi and tells whether the integer is non-zero: leading
        white space and a sign are skipped, digits are read up to the first other character;
        text that does not begin with a number is 0. */
    static bool parseSwitch (std::string_view text);
};
