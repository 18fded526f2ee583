#include "tests/host/AaxTestHost.h"

#include "plugin/aax-stand-in/AaxEffectDescriber.h"

#include <map>

using namespace testing_support;
using Id = AaxEffectDescription::PropertyId;

namespace
{
constexpr uint32_t code (const char (&text)[5]) { return AaxFourCharCode::pack (text); }

struct ExpectedConfiguration
{
    const char* name;
    uint32_t input, output;
    uint32_t native, audioSuite, inputOnly;
};

// clang-format off
const ExpectedConfiguration expectedConfigurations[] {
    { "mono/mono",     monoStem,   monoStem,   code ("jcbb"), code ("jybb"), code ("jcaa") },
    { "mono/stereo",   monoStem,   stereoStem, code ("jcbc"), code ("jybc"), code ("jcaa") },
    { "stereo/mono",   stereoStem, monoStem,   code ("jccb"), code ("jycb"), code ("jcab") },
    { "stereo/stereo", stereoStem, stereoStem, code ("jccc"), code ("jycc"), code ("jcab") },
};
// clang-format on

/** A host that answers for every format it lists and stays silent on the others. */
class ListedSupport final : public AaxHostStemSupport
{
public:
    std::optional<bool> supportsStemFormat (uint32_t stemCode) const override
    {
        const auto it = answers.find (stemCode);
        if (it == answers.end())
            return std::nullopt;
        return it->second;
    }

    std::map<uint32_t, bool> answers;
};

std::vector<std::pair<uint32_t, uint32_t>> stemPairsOf (const AaxEffectDescription& d)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& c : d.configurations)
        pairs.emplace_back (static_cast<uint32_t> (c.valueOf (Id::inputStemFormat)),
                            static_cast<uint32_t> (c.valueOf (Id::outputStemFormat)));
    return pairs;
}
} // namespace

TEST (AaxDescription, RegistersFourConfigurationsWithTheirTenPropertiesInOrder)
{
    const auto d = AaxEffectDescriber::describe (nullptr);

    ASSERT_EQ (d.configurations.size(), std::size (expectedConfigurations));

    for (size_t i = 0; i < d.configurations.size(); ++i)
    {
        const auto& e = expectedConfigurations[i];
        SCOPED_TRACE (e.name);
        // clang-format off
        const std::vector<std::pair<int, int64_t>> expected {
            { Id::manufacturerId,         code ("ZELK") },
            { Id::productId,              code ("qorV") },
            { Id::canBypass,              1 },
            { Id::observesTransportState, 1 },
            { Id::inputStemFormat,        e.input },
            { Id::outputStemFormat,       e.output },
            { Id::nativePluginId,         e.native },
            { Id::inputOnlyPluginId,      e.inputOnly },
            { Id::audioSuitePluginId,     e.audioSuite },
            { Id::multiMonoSupported,     1 },
        };
        // clang-format on

        std::vector<std::pair<int, int64_t>> actual;
        for (const auto& p : d.configurations[i].properties)
            actual.emplace_back (p.id, p.value);

        EXPECT_EQ (actual, expected);
        EXPECT_EQ (AaxFourCharCode::toString (static_cast<uint32_t> (d.configurations[i].valueOf (Id::nativePluginId))),
                   AaxFourCharCode::toString (e.native));
    }
}

TEST (AaxDescription, IdentityNamesAndPackage)
{
    const auto d = AaxEffectDescriber::describe (nullptr);

    EXPECT_EQ (d.names, juce::StringArray ("Glowstage"));
    EXPECT_EQ (d.category, 0x00002000u);
    EXPECT_EQ (d.creationEntries.size(), 2);
    EXPECT_EQ (d.effectIdentifier, "com.yourcompany.Glowstage");
    EXPECT_EQ (d.manufacturerName, "ZELK");
    EXPECT_EQ (d.packageNames, juce::StringArray ("Glowstage", "Glowstage"));
    EXPECT_EQ (d.versionCode, 0x00020102u);
}

TEST (AaxDescription, WorkedIdentifierValues)
{
    GlowstageAudioProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    EXPECT_EQ (code ("jcaa"), 0x6A636161u);
    EXPECT_EQ (static_cast<uint32_t> (p.getAAXPluginIDForMainBusConfig (stereo, stereo, false)), code ("jcaa") + 2 * 256 + 2);
    EXPECT_EQ (static_cast<uint32_t> (p.getAAXPluginIDForMainBusConfig (mono, stereo, true)), code ("jyaa") + 258);
    // The input-only identifier ignores the output and counts stem-format positions, not set positions.
    EXPECT_EQ (AaxEffectDescriber::inputOnlyPluginId (stereo), code ("jcab"));
    EXPECT_EQ (AaxEffectDescriber::inputOnlyPluginId (juce::AudioChannelSet::create7point1()), code ("jcaa") + 12);
    EXPECT_EQ (AaxEffectDescriber::inputOnlyPluginId (juce::AudioChannelSet::create7point0point2()), code ("jcaa"));
    EXPECT_EQ (AaxEffectDescriber::inputOnlyPluginId (juce::AudioChannelSet::ambisonic (1)), code ("jcaa"));
}

TEST (AaxDescription, StemFormatListAndCodes)
{
    const auto& all = AaxStemFormat::all();
    ASSERT_EQ (all.size(), 18u);
    EXPECT_EQ (all[0].getCode(), monoStem);
    EXPECT_EQ (all[1].getCode(), stereoStem);

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (all[i].getLayout().getDescription());
        EXPECT_EQ (all[i].getIndex(), static_cast<int> (i));
        EXPECT_EQ (AaxStemFormat::fromCode (all[i].getCode()), &all[i]);

        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (all[i].getLayout(), all[j].getLayout());
    }

    EXPECT_EQ (AaxStemFormat::fromCode (0x00000002), nullptr);
}

// Whatever the host claims, nothing wider than stereo reaches the processor.
TEST (AaxDescription, HostSupportRuleNeverAddsWiderConfigurations)
{
    ListedSupport everything;
    for (const auto& f : AaxStemFormat::all())
        everything.answers[f.getCode()] = true;

    ListedSupport noMono;
    noMono.answers[monoStem] = false;

    ListedSupport silent;

    const std::vector<std::pair<uint32_t, uint32_t>> allFour {
        { monoStem, monoStem }, { monoStem, stereoStem }, { stereoStem, monoStem }, { stereoStem, stereoStem }
    };

    EXPECT_EQ (stemPairsOf (AaxEffectDescriber::describe (&everything)), allFour);
    EXPECT_EQ (stemPairsOf (AaxEffectDescriber::describe (&silent)), allFour);
    EXPECT_EQ (stemPairsOf (AaxEffectDescriber::describe (&noMono)),
               (std::vector<std::pair<uint32_t, uint32_t>> { { stereoStem, stereoStem } }));
}

TEST (AaxDescription, HostSupportRuleForEachFormat)
{
    ListedSupport answers;
    const auto& all = AaxStemFormat::all();
    answers.answers[all[1].getCode()] = false; // stereo refused by the host
    answers.answers[all[15].getCode()] = true; // first-order ambisonic accepted by the host

    for (const auto& f : all)
    {
        SCOPED_TRACE (f.getLayout().getDescription());
        EXPECT_EQ (AaxEffectDescriber::hostSupports (nullptr, f), f.getIndex() <= 12);

        const bool expected = f.getIndex() != 1 && (f.getIndex() == 15 || f.getIndex() <= 12);
        EXPECT_EQ (AaxEffectDescriber::hostSupports (&answers, f), expected);
    }
}

// The description's processor must be made as the AAX client makes it, and leave nothing behind.
TEST (AaxDescription, UsesOneTemporaryProcessorOfWrapperTypeAax)
{
    int made = 0;
    juce::AudioProcessor::WrapperType seenType = juce::AudioProcessor::wrapperType_Undefined;

    const auto d = AaxEffectDescriber::describe (nullptr, [&] {
        ++made;
        auto p = AaxProcessorFactory::create();
        seenType = p->wrapperType;
        return p;
    });

    EXPECT_EQ (made, 1);
    EXPECT_EQ (seenType, juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ (d.configurations.size(), 4u);

    GlowstageAudioProcessor afterwards;
    EXPECT_EQ (afterwards.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
}
