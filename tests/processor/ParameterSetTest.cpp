#include "processor/GlowstageAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ExpectedParameter
{
    const char* identifier;
    bool isToggle;
    float start, end, interval, defaultValue;
};

// The host-visible parameter set, written out independently of the processor's own table.
const ExpectedParameter expected[] = {
    { "bypassState", true, 0.0f, 1.0f, 1.0f, 1.0f },
    { "drive", false, 1.0f, 5.6234f, 0.0f, 1.0f },
    { "gain", false, 0.001f, 1.0f, 0.0f, 0.0316228f },
    { "ub", false, 100.0f, 300.0f, 0.01f, 250.0f },
    { "ra1", false, 1000.0f, 100000.0f, 0.01f, 10000.0f },
    { "ra2", false, 1000.0f, 100000.0f, 0.01f, 10000.0f },
    { "cin", false, 1e-10f, 2e-8f, 0.0f, 1e-8f },
    { "cmid", false, 1e-10f, 2e-8f, 0.0f, 1e-8f },
    { "cout", false, 1e-10f, 2e-8f, 0.0f, 1e-8f },
    { "ck1", false, 1e-6f, 3e-4f, 0.0f, 1.26e-4f },
    { "ck2", false, 1e-6f, 3e-4f, 0.0f, 6.53e-5f },
    { "rk1", false, 50.0f, 20000.0f, 0.01f, 630.0f },
    { "rk2", false, 50.0f, 20000.0f, 0.01f, 1220.0f },
    { "rin", false, 10000.0f, 200000.0f, 0.01f, 100000.0f },
    { "rg1", false, 500000.0f, 1000000.0f, 0.01f, 1000000.0f },
    { "rg2", false, 500000.0f, 1000000.0f, 0.01f, 1000000.0f },
    { "rg3", false, 500000.0f, 1000000.0f, 0.01f, 1000000.0f },
};

juce::AudioParameterFloat* asFloat (juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioParameterFloat*> (p);
}
} // namespace

TEST (ParameterSet, SeventeenParametersAsTheHostSeesThem)
{
    GlowstageAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 17);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.identifier);
        auto* p = params[i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        ASSERT_NE (withId, nullptr);

        EXPECT_EQ (withId->paramID, e.identifier);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), e.identifier);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_TRUE (p->isAutomatable());

        if (e.isToggle)
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (p);
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (b->get(), e.defaultValue >= 0.5f);
            EXPECT_TRUE (p->isDiscrete());
            EXPECT_EQ (p->getNumSteps(), 2);
            continue;
        }

        auto* f = asFloat (p);
        ASSERT_NE (f, nullptr);
        EXPECT_FLOAT_EQ (f->get(), e.defaultValue);
        EXPECT_EQ (f->range.start, e.start);
        EXPECT_EQ (f->range.end, e.end);
        EXPECT_EQ (f->range.interval, e.interval);
        EXPECT_EQ (f->range.skew, 1.0f);
        EXPECT_FALSE (f->range.symmetricSkew);
        EXPECT_FALSE (p->isDiscrete());
        EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    }
}

TEST (ParameterSet, MembersPointAtTheListedParametersInOrder)
{
    GlowstageAudioProcessor p;
    ASSERT_EQ (p.getParameters().size(), 17);
    EXPECT_EQ (p.bypassState, p.getParameters()[0]);
    for (int i = 1; i < 17; ++i)
        EXPECT_EQ (p.floatParameter (static_cast<glowstage::ParameterIndex> (i)), p.getParameters()[i]) << expected[i].identifier;
}

struct Assignment
{
    const char* identifier;
    float assigned;
    float stored;
    float tolerance;
};

TEST (ParameterSet, AssignmentSnapsAndClamps)
{
    const Assignment cases[] = {
        { "ub", 123.456f, 123.46f, 0.0f },
        { "rk1", 630.004f, 630.0f, 0.0f },
        { "cin", 3.3e-9f, 3.3e-9f, 1e-15f },
        { "rk1", 10.0f, 50.0f, 0.0f },
        { "ub", 1000.0f, 300.0f, 0.0f },
        { "drive", 0.0f, 1.0f, 0.0f },
        { "drive", 9.0f, 5.6234f, 0.0f },
        { "gain", -1.0f, 0.001f, 0.0f },
        { "ck2", 1.0f, 3e-4f, 0.0f },
        { "rg3", 0.0f, 500000.0f, 0.0f },
        { "rin", 1.0e9f, 200000.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.identifier << " = " << c.assigned);
        GlowstageAudioProcessor processor;
        juce::AudioParameterFloat* target = nullptr;
        for (auto* p : processor.getParameters())
            if (auto* f = asFloat (p); f != nullptr && f->paramID == c.identifier)
                target = f;
        ASSERT_NE (target, nullptr);

        *target = c.assigned;
        EXPECT_NEAR (target->get(), c.stored, c.tolerance);
    }
}

TEST (ParameterSet, NormalisedValuesMapLinearly)
{
    GlowstageAudioProcessor processor;
    processor.floatParameter (glowstage::ubIndex)->setValueNotifyingHost (0.5f);
    processor.floatParameter (glowstage::driveIndex)->setValueNotifyingHost (0.5f);
    processor.floatParameter (glowstage::rg1Index)->setValueNotifyingHost (0.5f);
    processor.bypassState->setValueNotifyingHost (0.4f);

    EXPECT_FLOAT_EQ (processor.floatParameter (glowstage::ubIndex)->get(), 200.0f);
    EXPECT_NEAR (processor.floatParameter (glowstage::driveIndex)->get(), 3.3117f, 1e-4f);
    EXPECT_FLOAT_EQ (processor.floatParameter (glowstage::rg1Index)->get(), 750000.0f);
    EXPECT_FALSE (processor.bypassState->get());
}
