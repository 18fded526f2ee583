#include "tests/vst3/Vst3TestHost.h"

using namespace testing_support;

TEST (Vst3Description, IdentityAsTheHostScansIt)
{
    const auto description = describe();
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->name, "Glowstage");
    EXPECT_EQ (description->descriptiveName, "Glowstage");
    EXPECT_EQ (description->manufacturerName, "ZELK");
    EXPECT_EQ (description->version, "2.1.2");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_FALSE (description->isInstrument);
    // The host's ID is a hash of the class ID, ABCDEF01-9182FAEB plus the manufacturer and
    // plug-in codes ZELK and qorV: projects find the plug-in by it, so it must never change.
    EXPECT_EQ (static_cast<uint32_t> (description->uniqueId), 0xae3bc0f5u) << std::hex << description->uniqueId;
}

struct HostParameterCase
{
    const char* id;
    uint32_t vst3Id;
    const char* textAtHalf;
};

// The VST3 parameter IDs are hashes of the string identifiers, not list positions: a host's saved
// automation and controller mappings stay valid across builds and parameter-list changes.
const HostParameterCase hostParameters[] = {
    { "bypassState", 1022834825u, "On" },
    { "drive", 95852938u, nullptr },
    { "gain", 3165055u, nullptr },
    { "ub", 3725u, "200.00" },
    { "ra1", 112610u, "50500.00" },
    { "ra2", 112611u, "50500.00" },
    { "cin", 98504u, nullptr },
    { "cmid", 3057413u, nullptr },
    { "cout", 3059723u, nullptr },
    { "ck1", 98505u, nullptr },
    { "ck2", 98506u, nullptr },
    { "rk1", 112920u, "10025.00" },
    { "rk2", 112921u, "10025.00" },
    { "rin", 112919u, "105000.00" },
    { "rg1", 112796u, "750000.00" },
    { "rg2", 112797u, "750000.00" },
    { "rg3", 112798u, "750000.00" },
};

TEST (Vst3Parameters, SeventeenInTableOrderWithTheirIdsDefaultsStepsAndTextsThenTheHostBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    GlowstageAudioProcessor direct;
    const auto& hosted = instance->getParameters();
    const auto& own = direct.getParameters();

    ASSERT_EQ (hosted.size(), 18);
    ASSERT_EQ (own.size(), 17);

    for (int i = 0; i < 17; ++i)
    {
        const auto& expected = hostParameters[i];
        auto* h = hosted[i];
        auto* d = own[i];
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (h->getName (1024), expected.id);
        EXPECT_EQ (h->getLabel(), "");
        EXPECT_EQ (h->getParameterIndex(), i);
        ASSERT_NE (dynamic_cast<juce::HostedAudioProcessorParameter*> (h), nullptr);
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (h)->getParameterID(),
                   juce::String (expected.vst3Id));
        EXPECT_EQ (expected.vst3Id, static_cast<uint32_t> (juce::String (expected.id).hashCode()) & 0x7fffffffu);

        EXPECT_EQ (h->getDefaultValue(), d->getDefaultValue());
        EXPECT_EQ (h->getValue(), d->getDefaultValue());
        EXPECT_EQ (h->isDiscrete(), i == 0);
        EXPECT_EQ (h->getNumSteps(), i == 0 ? 2 : juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_TRUE (h->isAutomatable());
        EXPECT_FALSE (h->isMetaParameter());

        // The ranges as the host sees them: the framework's default texts of the plain values.
        for (const float v : { 0.0f, 0.125f, 0.25f, 0.5f, 0.7f, 1.0f })
        {
            const auto text = h->getText (v, 1024);
            EXPECT_EQ (text, d->getText (v, 1024)) << "at " << v;
            EXPECT_EQ (h->getValueForText (text), d->getValueForText (text)) << text;
        }
        if (expected.textAtHalf != nullptr)
            EXPECT_EQ (h->getText (0.5f, 1024), expected.textAtHalf);
    }

    // The client's own host bypass comes last; it is not one of the processor's parameters.
    EXPECT_EQ (instance->getBypassParameter(), hosted[17]);
    EXPECT_EQ (hosted[17]->getValue(), 0.0f);
}

TEST (Vst3Parameters, RangeEndsAndDefaultsInPlainValues)
{
    // The host's texts at 0, the default and 1 spell out each range and default.
    struct Range
    {
        const char* id;
        const char* start;
        const char* fallback;
        const char* end;
    };
    const Range ranges[] = {
        { "ub", "100.00", "250.00", "300.00" },
        { "ra1", "1000.00", "10000.00", "100000.00" },
        { "rk1", "50.00", "630.00", "20000.00" },
        { "rk2", "50.00", "1220.00", "20000.00" },
        { "rin", "10000.00", "100000.00", "200000.00" },
        { "rg3", "500000.00", "1000000.00", "1000000.00" },
    };
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto& hosted = instance->getParameters();
    for (const auto& r : ranges)
    {
        auto it = std::find_if (hosted.begin(), hosted.end(), [&] (auto* p) { return p->getName (64) == r.id; });
        ASSERT_NE (it, hosted.end()) << r.id;
        EXPECT_EQ ((*it)->getText (0.0f, 64), r.start) << r.id;
        EXPECT_EQ ((*it)->getText ((*it)->getDefaultValue(), 64), r.fallback) << r.id;
        EXPECT_EQ ((*it)->getText (1.0f, 64), r.end) << r.id;
    }
}

TEST (Vst3Parameters, HostChangesReachTheProcessorsValues)
{
    // Set through the host, read back as the host displays them after a block has carried them.
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 64);
    const auto values = settings (0.3f);
    applySettings (*instance, values);
    auto buffer = noise (2, 64, 5);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);

    GlowstageAudioProcessor direct;
    applySettings (direct, values);
    for (int i = 0; i < 17; ++i)
    {
        // The host keeps the value it sent; the processor's may be one rounding step away.
        EXPECT_NEAR (instance->getParameters()[i]->getValue(), direct.getParameters()[i]->getValue(), 1.0e-6f)
            << hostParameters[i].id;
        EXPECT_EQ (instance->getParameters()[i]->getCurrentValueAsText(), direct.getParameters()[i]->getCurrentValueAsText())
            << hostParameters[i].id;
    }
    instance->releaseResources();
}
