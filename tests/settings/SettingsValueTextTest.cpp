#include "processor/SettingsChunk.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace
{
struct TextCase
{
    double value;
    const char* text;
};

// Whole numbers below 1e6 keep one decimal place; magnitudes of at least 1e6 or at most 1e-5
// are scientific with a bare exponent (no '+', no leading zeros); everything else is plain.
// Sixteen significant digits, seventeen only where sixteen do not read back.
const TextCase textCases[] = {
    { 1.0, "1.0" },
    { 250.0, "250.0" },
    { 10000.0, "10000.0" },
    { 999999.0, "999999.0" },
    { 1.0e6, "1.0e6" },
    { 2.5e7, "2.5e7" },
    { (double) 0.0316228f, "0.03162280097603798" },
    { (double) 5.6234f, "5.6234002113342285" },      // sixteen digits would not read back
    { (double) 0.001f, "0.0010000000474974513" },    // nor here
    { (double) 1.26e-4f, "0.00012599999899975955" }, // nor here
    { (double) 6.53e-5f, "0.0000653000024612993" },
    { (double) 123.46f, "123.45999908447266" },
    { (double) 630.004f, "630.0040283203125" },
    { 0.5, "0.5" },
    { (double) 1e-8f, "9.99999993922529e-9" },
    { (double) 1e-10f, "1.000000013351432e-10" },
    { 1.0e-5, "1.0e-5" }, // the boundary itself is scientific
    { (double) 1e-5f, "9.999999747378752e-6" },
    { 1.0e-8, "1.0e-8" },
    { -250.0, "-250.0" },
    { -1.0e6, "-1.0e6" },
    { 0.0, "0.0" },
};
} // namespace

TEST (SettingsValueText, FormsOfTheValueTexts)
{
    for (const auto& c : textCases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SettingsChunk::formatValue (c.value), c.text);
        EXPECT_EQ (SettingsChunk::parseValue (c.text), c.value);
        EXPECT_EQ (std::strtod (c.text, nullptr), c.value);
    }
}

// The framework's own double text keeps sixteen digits and its reader drops digits after
// leading zeros: neither reads back every value. These are the values where ours differs.
TEST (SettingsValueText, FrameworkTextsDoNotAlwaysReadBackButOursDo)
{
    juce::XmlElement xml ("X");

    xml.setAttribute ("v", (double) 1.26e-4f);
    EXPECT_EQ (xml.getStringAttribute ("v"), "0.0001259999989997596");
    EXPECT_NE (std::strtod ("0.0001259999989997596", nullptr), (double) 1.26e-4f);

    // The framework's text for 65.3 uF is exact, but its own reader loses the last digit.
    xml.setAttribute ("v", (double) 6.53e-5f);
    EXPECT_EQ (xml.getStringAttribute ("v"), "0.0000653000024612993");
#if ! defined(_WIN32)
    // (On Windows the framework reads numbers with the C runtime's reader, which keeps it.)
    EXPECT_NE (xml.getDoubleAttribute ("v"), (double) 6.53e-5f);
#endif
    EXPECT_EQ (SettingsChunk::parseValue ("0.0000653000024612993"), (double) 6.53e-5f);
}

TEST (SettingsValueText, EveryFloatReadsBackToTheSameDouble)
{
    std::mt19937 random (20240611);
    int checked = 0;

    for (int i = 0; i < 200000; ++i)
    {
        const uint32_t bits = random();
        float f;
        std::memcpy (&f, &bits, sizeof f);

        if (! std::isfinite (f))
            continue;

        const auto text = SettingsChunk::formatValue (f);
        ASSERT_EQ (SettingsChunk::parseValue (text), (double) f) << text;
        ASSERT_EQ (std::strtod (text.c_str(), nullptr), (double) f) << text;
        ++checked;
    }

    EXPECT_GT (checked, 190000);
}

TEST (SettingsValueText, ValueReadingLikeAtofButDecimalOnly)
{
    const double inf = std::numeric_limits<double>::infinity();

    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        { "250", 250.0 },
        { "  \t\n250.5", 250.5 },
        { "+2.5e3", 2500.0 },
        { "-2.5E-3", -0.0025 },
        { "12abc", 12.0 },
        { "1e", 1.0 }, // an exponent without digits is not part of the number
        { "1e+", 1.0 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "1.2.3", 1.2 },
        { "abc", 0.0 },
        { "", 0.0 },
        { ".", 0.0 },
        { "-", 0.0 },
        { "e5", 0.0 },
        { "0x10", 0.0 }, // hexadecimal is not read
        { "nan", 0.0 },  // nor are NaN and infinity: the framework's reader returns them
        { "-NaN", 0.0 },
        { "inf", 0.0 },
        { "Infinity", 0.0 },
        { "1e999", inf },
        { "-1e999", -inf },
        { "1e99999999999999999999", inf }, // the framework's reader overflows an int here
        { "1e-999", 0.0 },
        { "0.000000000000000000000000000000000000000001e-300", 0.0 },
        { "123456789012345678901234567890", 1.2345678901234568e29 },
        { "0.1234567890123456789012345", 0.12345678901234568 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SettingsChunk::parseValue (c.text), c.value);
    }

    EXPECT_EQ (juce::String ("nan").getDoubleValue() != juce::String ("nan").getDoubleValue(), true);
    EXPECT_EQ (juce::String ("inf").getDoubleValue(), inf);
}

TEST (SettingsValueText, SwitchReadingLikeAtoiNonZeroMeansOn)
{
    const struct
    {
        const char* text;
        bool on;
    } cases[] = {
        { "1", true },
        { "0", false },
        { "2", true },
        { "-1", true },
        { "+1", true },
        { "  7", true },
        { "007", true },
        { "000", false },
        { "-0", false },
        { "1abc", true },
        { "0.9", false },  // the digits stop at the point
        { "true", false }, // not a number
        { "yes", false },
        { "", false },
        { "0x1", false },
        { "4294967296", true }, // atoi wraps this to 0 on a 32-bit int
        { "99999999999999999999999", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SettingsChunk::parseSwitch (c.text), c.on);
    }

    EXPECT_EQ (juce::String ("4294967296").getIntValue(), 0);
}
