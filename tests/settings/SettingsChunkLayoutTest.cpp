#include "tests/settings/SettingsTestSupport.h"

using namespace testing_support;

namespace
{
// The text a fresh instance writes, attribute by attribute, in the fixed order.
const std::string freshText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <GLOWSTAGESETTINGS"
    " BypassState=\"1\""
    " Drive=\"1.0\""
    " Gain=\"0.03162280097603798\""
    " Ub=\"250.0\""
    " Ra1=\"10000.0\""
    " Ra2=\"10000.0\""
    " Cin=\"9.99999993922529e-9\""
    " Cmid=\"9.99999993922529e-9\""
    " Cout=\"9.99999993922529e-9\""
    " Ck1=\"0.00012599999899975955\""
    " Ck2=\"0.0000653000024612993\""
    " Rk1=\"630.0\""
    " Rk2=\"1220.0\""
    " Rin=\"100000.0\""
    " Rg1=\"1.0e6\""
    " Rg2=\"1.0e6\""
    " Rg3=\"1.0e6\""
    "/>";
} // namespace

TEST (SettingsChunkLayout, FreshInstanceChunkByteForByte)
{
    GlowstageAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto bytes = toBytes (block);

    ASSERT_EQ (bytes.size(), 8 + freshText.size() + 1);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    const uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, bytes.size() - 9);
    EXPECT_EQ (bytes.back(), 0);

    const std::string text (bytes.begin() + 8, bytes.end() - 1);
    EXPECT_EQ (text, freshText);

    // One line: the 38-byte declaration, exactly one space, then the tag.
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos);
    EXPECT_EQ (declaration.size(), 38u);
    EXPECT_EQ (text.substr (0, 38), declaration);
    EXPECT_EQ (text.substr (38, 19), " <GLOWSTAGESETTINGS");
}

TEST (SettingsChunkLayout, BlockIsReplacedNotAppendedTo)
{
    GlowstageAudioProcessor processor;
    juce::MemoryBlock expected;
    processor.getStateInformation (expected);

    for (size_t before : { (size_t) 0, (size_t) 3, (size_t) 100, (size_t) 10000 })
    {
        SCOPED_TRACE (before);
        juce::MemoryBlock block;
        block.setSize (before);
        if (before > 0)
            block.fillWith (0xab);
        processor.getStateInformation (block);
        EXPECT_EQ (block, expected);
    }
}

TEST (SettingsChunkLayout, SwitchOffAndChangedValuesAreWrittenInPlace)
{
    GlowstageAudioProcessor processor;
    *processor.bypassState = false;
    *processor.floatParameter (glowstage::ubIndex) = 123.456f; // snapped to 123.46 by the 0.01 interval
    *processor.floatParameter (glowstage::rg2Index) = 750000.0f;

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto bytes = toBytes (block);
    const std::string text (bytes.begin() + 8, bytes.end() - 1);

    EXPECT_NE (text.find (" BypassState=\"0\" Drive=\"1.0\""), std::string::npos) << text;
    EXPECT_NE (text.find (" Ub=\"123.45999908447266\" Ra1="), std::string::npos) << text;
    EXPECT_NE (text.find (" Rg2=\"750000.0\" Rg3="), std::string::npos) << text;
}
