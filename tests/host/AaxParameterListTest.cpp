#include "tests/host/AaxTestHost.h"

#include "processor/ParameterTable.h"

using namespace testing_support;

namespace
{
/** A processor with parameters whose names and step counts the host must cut. */
class LongNamedProcessor final : public StubProcessor
{
public:
    LongNamedProcessor()
    {
        addParameter (new juce::AudioParameterFloat ({ "long", 1 }, "A parameter name well beyond thirty-one characters", 0.0f, 1.0f, 0.25f));
        addParameter (new juce::AudioParameterInt ({ "steps", 1 }, "Steps", 0, 99, 3));
    }

    const juce::String getName() const override { return "long"; }
};
} // namespace

TEST (AaxHostParameters, EighteenByIdentifierAndName)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    const auto& list = instance.getParameterList();

    ASSERT_EQ (list.size(), 18);
    EXPECT_EQ (list.numProcessorParameters(), 17);

    for (int i = 0; i < 17; ++i)
    {
        const auto& spec = glowstage::parameterTable[static_cast<size_t> (i)];
        SCOPED_TRACE (spec.identifier);
        EXPECT_EQ (list[i].identifier, spec.identifier);
        EXPECT_EQ (list[i].name, spec.identifier);
        EXPECT_EQ (list[i].shortName, juce::String (spec.identifier).substring (0, 4));
        EXPECT_TRUE (list[i].automatable);
        EXPECT_EQ (list[i].discrete, i == glowstage::bypassStateIndex);
        EXPECT_EQ (list[i].numSteps, i == glowstage::bypassStateIndex ? 2 : 2048);
        EXPECT_EQ (list.indexOf (spec.identifier), i);

        const auto& range = dynamic_cast<juce::RangedAudioParameter&> (*list[i].parameter).getNormalisableRange();
        EXPECT_FLOAT_EQ (list[i].defaultValue, range.convertTo0to1 (spec.defaultValue));
    }

    EXPECT_EQ (list[17].identifier, "MasterBypassID");
    EXPECT_EQ (list[17].name, "Master Bypass");
    EXPECT_EQ (list[17].shortName, "Mast");
    EXPECT_EQ (list[17].defaultValue, 0.0f);
    EXPECT_TRUE (list[17].discrete);
    EXPECT_EQ (instance.getMasterBypassParameterId(), "MasterBypassID");
    EXPECT_EQ (list.indexOf ("PreviewID"), -1);

    // The master bypass is the client's: neither in the processor's list nor its bypass parameter.
    EXPECT_EQ (instance.getProcessor().getParameters().size(), 17);
    EXPECT_EQ (instance.getProcessor().getBypassParameter(), nullptr);
    EXPECT_FALSE (instance.getProcessor().getParameters().contains (list[17].parameter));
}

TEST (AaxHostParameters, NamesCutAndStepsCapped)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host, [] { return std::make_unique<LongNamedProcessor>(); });
    const auto& list = instance.getParameterList();

    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0].name, "A parameter name well beyond th");
    EXPECT_EQ (list[0].name.length(), 31);
    EXPECT_EQ (list[0].shortName, "A pa");
    EXPECT_EQ (list[0].numSteps, 2048); // the framework's 0x7fffffff for a continuous parameter
    EXPECT_EQ (list[1].numSteps, 100);  // below the cap it is passed on as it is
    EXPECT_EQ (list[2].identifier, "MasterBypassID");
}

TEST (AaxHostParameters, HostValuesReachTheProcessorAndTextsAreTheParameters)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    auto& p = glowstageOf (instance);

    struct Case
    {
        const char* id;
        double normalised;
        float plain;
    };
    const Case cases[] { { "ub", 0.5, 200.0f }, { "drive", 0.5, 3.3117f }, { "rg1", 0.5, 750000.0f }, { "bypassState", 0.0, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ASSERT_EQ (instance.setParameterNormalizedValue (c.id, c.normalised), aaxSuccess);

        double hostValue = -1.0;
        ASSERT_EQ (instance.getParameterNormalizedValue (c.id, hostValue), aaxSuccess);
        EXPECT_DOUBLE_EQ (hostValue, c.normalised);

        const int index = instance.getParameterList().indexOf (c.id);
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p.getParameters()[index]);
        EXPECT_NEAR (ranged.convertFrom0to1 (ranged.getValue()), c.plain, 1e-4 * std::max (1.0f, c.plain));
    }

    EXPECT_FALSE (p.bypassState->get());

    juce::String text;
    ASSERT_EQ (instance.getParameterValueString ("ub", 0.5, 31, text), aaxSuccess);
    EXPECT_EQ (text, static_cast<juce::AudioProcessorParameter*> (p.floatParameter (glowstage::ubIndex))->getText (0.5f, 31));
    EXPECT_TRUE (text.startsWith ("200"));

    double parsed = -1.0;
    ASSERT_EQ (instance.getParameterValueFromString ("ub", "150", parsed), aaxSuccess);
    EXPECT_NEAR (parsed, 0.25, 1e-6);

    double out = 0.0;
    EXPECT_EQ (instance.setParameterNormalizedValue ("nope", 0.5), aaxUnknownParameter);
    EXPECT_EQ (instance.getParameterNormalizedValue ("nope", out), aaxUnknownParameter);
    EXPECT_EQ (instance.setParameterNormalizedValue ("ub", std::nan ("")), aaxInvalidArgument);
    EXPECT_FLOAT_EQ (p.floatParameter (glowstage::ubIndex)->get(), 200.0f);
}
