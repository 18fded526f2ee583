#include "tests/settings/SettingsTestSupport.h"

#include <cstdlib>
#include <map>
#include <random>

using namespace testing_support;

// The settings fuzzer's seeds in tests/fuzz/corpus are real chunks of this build and the edge
// cases of the format. This test regenerates them and fails when the committed files are stale;
// run it with GLOWSTAGE_WRITE_SEED_CORPUS=<directory> to write them afresh.

namespace
{
std::map<std::string, std::vector<uint8_t>> seeds()
{
    std::map<std::string, std::vector<uint8_t>> s;

    {
        GlowstageAudioProcessor p;
        s["defaults"] = chunkFrom (p);
        *p.bypassState = false;
        s["switched-off"] = chunkFrom (p);
    }

    // Raw generator output, not a distribution: its algorithm differs between libraries.
    std::mt19937 random (3);
    const auto unit = [&random] { return static_cast<float> (random() >> 8) * (1.0f / 16777216.0f); };

    for (int i = 1; i <= 3; ++i)
    {
        GlowstageAudioProcessor p;
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (unit());
        s["random-" + std::to_string (i)] = chunkFrom (p);
    }

    for (float end : { 0.0f, 1.0f })
    {
        GlowstageAudioProcessor p;
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (end);
        s[end == 0.0f ? "range-starts" : "range-ends"] = chunkFrom (p);
    }

    s["only-switch-off"] = chunkOf (elementWith ("BypassState=\"0\""));
    s["switch-2-and-true"] = chunkOf (elementWith ("BypassState=\"2\" Drive=\"true\""));
    s["not-numbers-and-out-of-range"] = chunkOf (elementWith ("Ub=\"abc\" Ra1=\"50\" Rk1=\"630.004\" Cin=\"1e999\" Gain=\"nan\""));
    s["lower-case-tag"] = chunkOf (elementWith ("Ub=\"200.0\"", "glowstagesettings"));
    s["children-comments-cdata"] = chunkOf (declaration + " <GLOWSTAGESETTINGS Ub=\"200\"><a b='>'><c/></a>t &amp; &#50;"
                                                          "<!-- x --><![CDATA[<y>]]><?p?></GLOWSTAGESETTINGS>");
    s["doctype-entities"] = chunkOf ("<!DOCTYPE g [<!ENTITY x \"&x;\">]><GLOWSTAGESETTINGS Ub=\"&x;\" Rk1=\"&#x36;30\"/>");

    auto longer = s["defaults"];
    putLittleEndian (longer, 4, 0x7fffffffu);
    s["length-larger-than-data"] = longer;

    auto cut = s["random-1"];
    cut.resize (cut.size() / 2);
    s["truncated"] = cut;

    return s;
}
} // namespace

TEST (SettingsSeedCorpus, CommittedSeedsAreCurrent)
{
    const auto expected = seeds();
    const juce::File corpus (juce::String (GLOWSTAGE_TEST_DATA_DIR) + "/../fuzz/corpus");

    if (const char* target = std::getenv ("GLOWSTAGE_WRITE_SEED_CORPUS"))
    {
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (target));
        ASSERT_TRUE (dir.createDirectory());
        for (const auto& [name, bytes] : expected)
            ASSERT_TRUE (dir.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
    }

    ASSERT_TRUE (corpus.isDirectory()) << corpus.getFullPathName();

    for (const auto& [name, bytes] : expected)
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock committed;
        ASSERT_TRUE (corpus.getChildFile (name).loadFileAsData (committed));
        EXPECT_EQ (toBytes (committed), bytes);
    }
}

TEST (SettingsSeedCorpus, RealChunksAmongTheSeedsRestoreTheirValues)
{
    for (const char* name : { "defaults", "switched-off", "range-starts", "range-ends" })
    {
        SCOPED_TRACE (name);
        const auto chunk = seeds().at (name);

        GlowstageAudioProcessor p;
        setNonDefaults (p);
        load (p, chunk);
        EXPECT_EQ (chunkFrom (p), chunk);
    }
}
