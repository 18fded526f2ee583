#pragma once

// Settings chunks as a host or a damaged file hands them over, each with what reading it must
// change: the plug-in's reader and the renderer's --state run the same table.

#include "tests/settings/SettingsTestSupport.h"

#include <functional>

namespace testing_support
{
using namespace testing_support;
using namespace glowstage;

struct Change
{
    size_t index;
    float value;
};

struct DamagedCase
{
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    bool switchOnBefore;
    std::vector<Change> changes; // empty: the chunk changes nothing and notifies nothing
};

inline std::vector<uint8_t> validChunk()
{
    GlowstageAudioProcessor writer;
    *writer.floatParameter (ubIndex) = 200.0f;
    juce::MemoryBlock block;
    writer.getStateInformation (block);
    return toBytes (block);
}

inline std::vector<uint8_t> withLengthWord (std::vector<uint8_t> bytes, uint32_t length)
{
    putLittleEndian (bytes, 4, length);
    return bytes;
}

/** The text as a host might hand it over cut short: no trailing zero, the length word of the
        text it was cut from. */
inline std::vector<uint8_t> cutText (const std::string& text, size_t keep)
{
    auto bytes = chunkOf (text);
    bytes.resize (8 + keep);
    return bytes;
}

inline std::string nested (size_t depth, bool closed)
{
    std::string s;
    for (size_t i = 0; i < depth; ++i)
        s += "<a>";
    if (closed)
        for (size_t i = 0; i < depth; ++i)
            s += "</a>";
    return s;
}

inline const std::string fullTag = "GLOWSTAGESETTINGS";

inline std::vector<uint8_t> text (const std::string& t) { return chunkOf (t); }
inline std::vector<uint8_t> attributes (const std::string& a) { return chunkOf (elementWith (a)); }

// clang-format off
inline const DamagedCase damagedChunkCases[] = {
    // Refused before the text is looked at.
    { "no data", [] { return std::vector<uint8_t>(); }, true, {} },
    { "eight bytes", [] { auto b = validChunk(); b.resize (8); return b; }, true, {} },
    { "wrong magic", [] { auto b = validChunk(); b[0] = 0x57; return b; }, true, {} },
    { "magic in big-endian order", [] { auto b = validChunk(); std::swap (b[0], b[3]); std::swap (b[1], b[2]); return b; }, true, {} },
    { "length word 0", [] { return withLengthWord (validChunk(), 0); }, true, {} },
    { "length word -1", [] { return withLengthWord (validChunk(), 0xffffffffu); }, true, {} },
    { "length word most negative", [] { return withLengthWord (validChunk(), 0x80000000u); }, true, {} },

    // Text that holds no complete element of ours.
    { "text starts with a zero byte", [] { return text (std::string ("\0", 1) + elementWith ("Ub=\"200\"")); }, true, {} },
    { "length word cuts the element short", [] { auto b = validChunk(); return withLengthWord (b, (uint32_t) b.size() - 9 - 3); }, true, {} },
    { "data ends before the element does", [] { auto b = validChunk(); b.resize (b.size() - 4); return b; }, true, {} },
    { "cut inside a value", [] { auto t = elementWith ("Ub=\"200.0\" Rk1=\"630.0\""); return cutText (t, t.find ("630") + 1); }, true, {} },
    { "cut after an attribute", [] { auto t = elementWith ("Ub=\"200.0\" Rk1=\"630.0\""); return cutText (t, t.find (" Rk1")); }, true, {} },
    { "cut after an equals sign", [] { auto t = elementWith ("Ub=\"200.0\" Rk1=\"630.0\""); return cutText (t, t.find ("\"630")); }, true, {} },
    { "cut before the closing />", [] { auto t = elementWith ("Ub=\"200.0\""); return cutText (t, t.size() - 2); }, true, {} },
    { "zero byte inside the element", [] { auto t = elementWith ("Ub=\"200.0\" Rk1=\"630.0\""); t[t.find (" Rk1")] = '\0'; return text (t); }, true, {} },
    { "not XML", [] { return text ("Ub=200 Rk1=630"); }, true, {} },
    { "JSON", [] { return text ("{\"Ub\": 200}"); }, true, {} },
    { "another root tag", [] { return text (elementWith ("Ub=\"200.0\"", "OTHERSETTINGS")); }, true, {} },
    { "tag with a suffix", [] { return text (elementWith ("Ub=\"200.0\"", fullTag + "2")); }, true, {} },
    { "unquoted value", [] { return attributes ("Ub=200"); }, true, {} },
    { "attribute without a value", [] { return attributes ("Ub Rk1=\"630\""); }, true, {} },
    { "unclosed child element", [] { return text (declaration + "<" + fullTag + " Ub=\"200\"><child>"); }, true, {} },
    { "unclosed deep nesting", [] { return text ("<" + fullTag + " Ub=\"200\">" + nested (100000, false)); }, true, {} },
    { "unterminated comment before the root", [] { return text ("<!-- " + elementWith ("Ub=\"200\"")); }, true, {} },
    { "unterminated DOCTYPE", [] { return text ("<!DOCTYPE x [ " + elementWith ("Ub=\"200\"")); }, true, {} },
    { "invalid UTF-8 at the very end", [] { auto t = elementWith ("Ub=\"200.0\""); auto b = cutText (t, t.size() - 2); b.push_back (0xf0); return withLengthWord (b, (uint32_t) b.size() - 8); }, true, {} },
    { "names matched with their letter case", [] { return attributes ("bypassState=\"0\" ub=\"200\" UB=\"200\" rk1=\"630\""); }, true, {} },

    // Read, with what the text says.
    { "intact chunk", [] { return validChunk(); }, true,
      { { driveIndex, 1.0f }, { gainIndex, 0.0316228f }, { ubIndex, 200.0f }, { ra1Index, 10000.0f },
        { ra2Index, 10000.0f }, { cinIndex, 1e-8f }, { cmidIndex, 1e-8f }, { coutIndex, 1e-8f },
        { ck1Index, 1.26e-4f }, { ck2Index, 6.53e-5f }, { rk1Index, 630.0f }, { rk2Index, 1220.0f },
        { rinIndex, 100000.0f }, { rg1Index, 1000000.0f }, { rg2Index, 1000000.0f }, { rg3Index, 1000000.0f } } },
    { "length word larger than the data", [] { return withLengthWord (validChunk(), 0x7fffffffu); }, false,
      { { bypassStateIndex, 1.0f }, { driveIndex, 1.0f }, { gainIndex, 0.0316228f }, { ubIndex, 200.0f }, { ra1Index, 10000.0f },
        { ra2Index, 10000.0f }, { cinIndex, 1e-8f }, { cmidIndex, 1e-8f }, { coutIndex, 1e-8f },
        { ck1Index, 1.26e-4f }, { ck2Index, 6.53e-5f }, { rk1Index, 630.0f }, { rk2Index, 1220.0f },
        { rinIndex, 100000.0f }, { rg1Index, 1000000.0f }, { rg2Index, 1000000.0f }, { rg3Index, 1000000.0f } } },
    { "only BypassState 0", [] { return attributes ("BypassState=\"0\""); }, true, { { bypassStateIndex, 0.0f } } },
    { "BypassState missing", [] { return attributes ("Ub=\"200\""); }, false, { { ubIndex, 200.0f } } },
    { "BypassState 2", [] { return attributes ("BypassState=\"2\""); }, false, { { bypassStateIndex, 1.0f } } },
    { "BypassState true", [] { return attributes ("BypassState=\"true\""); }, true, { { bypassStateIndex, 0.0f } } },
    { "BypassState 4294967296", [] { return attributes ("BypassState=\"4294967296\""); }, false, { { bypassStateIndex, 1.0f } } },
    { "without declaration", [] { return text ("<" + fullTag + " Ub=\"200.0\"/>"); }, true, { { ubIndex, 200.0f } } },
    { "lower-case tag", [] { return text (elementWith ("Ub=\"200.0\"", "glowstagesettings")); }, true, { { ubIndex, 200.0f } } },
    { "mixed-case tag", [] { return text (elementWith ("Ub=\"200.0\"", "GlowStageSettings")); }, true, { { ubIndex, 200.0f } } },
    { "Ub 50 is clamped to the range start", [] { return attributes ("Ub=\"50\""); }, true, { { ubIndex, 100.0f } } },
    { "Ub abc reads as 0", [] { return attributes ("Ub=\"abc\""); }, true, { { ubIndex, 100.0f } } },
    { "Ub nan reads as 0", [] { return attributes ("Ub=\"nan\""); }, true, { { ubIndex, 100.0f } } },
    { "Ub inf reads as 0", [] { return attributes ("Ub=\"inf\""); }, true, { { ubIndex, 100.0f } } },
    { "Ub 1e9 is clamped to the range end", [] { return attributes ("Ub=\"1e9\""); }, true, { { ubIndex, 300.0f } } },
    { "Ub beyond the double range", [] { return attributes ("Ub=\"1e999\" Ra1=\"-1e999\""); }, true, { { ubIndex, 300.0f }, { ra1Index, 1000.0f } } },
    { "Rk1 630.004 snaps to the interval", [] { return attributes ("Rk1=\"630.004\""); }, true, { { rk1Index, 630.0f } } },
    { "Cin 3.3e-9 is not snapped", [] { return attributes ("Cin=\"3.3e-9\""); }, true, { { cinIndex, 3.3e-9f } } },
    { "white space and single quotes", [] { return text ("<" + fullTag + "\n  Ub = '200.0'\tRk1='630.0' />"); }, true, { { ubIndex, 200.0f }, { rk1Index, 630.0f } } },
    { "first of duplicate attributes counts", [] { return attributes ("Ub=\"200\" Ub=\"150\""); }, true, { { ubIndex, 200.0f } } },
    { "unknown attributes and children ignored", [] {
          return text (declaration + " <" + fullTag + " Foo=\"1\" Ub=\"200\"><Child Ub=\"150\" Rk1='x>y'/>text &amp; more"
                       "<!-- c --><![CDATA[<Ub>]]><?pi?></" + fullTag + ">"); }, true, { { ubIndex, 200.0f } } },
    { "balanced deep nesting inside the root", [] {
          return text ("<" + fullTag + " Ub=\"200\">" + nested (100000, true) + "</" + fullTag + ">"); }, true, { { ubIndex, 200.0f } } },
    { "comments and instructions before the root", [] {
          return text (declaration + "<!-- saved --><?app v?>\n" + "<" + fullTag + " Ub=\"200\"/>"); }, true, { { ubIndex, 200.0f } } },
    { "DOCTYPE skipped, its entities not expanded", [] {
          return text ("<!DOCTYPE g [<!ENTITY x \"&x;&x;\"><!ENTITY y \"200\">]><" + fullTag + " Ub=\"&y;\" Ra1=\"&#50;0000\" Rk1=\"&x;\"/>"); },
      true, { { ubIndex, 100.0f }, { ra1Index, 20000.0f }, { rk1Index, 50.0f } } },
    { "trailing text after the root ignored", [] { return text (elementWith ("Ub=\"200\"") + " <garbage"); }, true, { { ubIndex, 200.0f } } },
};
// clang-format on
} // namespace testing_support
