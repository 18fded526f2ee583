#include "tests/support/ProcessorHarness.h"

#include <functional>

using namespace testing_support;

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

struct ShellAnswer
{
    const char* question;
    std::function<juce::String (GlowstageAudioProcessor&)> ask;
    const char* answer;
};

TEST (ProcessorShell, AnswersEveryHostQuestion)
{
    const auto yesNo = [] (bool b) { return juce::String (b ? "true" : "false"); };
    const ShellAnswer answers[] = {
        { "getName", [] (auto& p) { return p.getName(); }, "Glowstage" },
        { "getTailLengthSeconds", [] (auto& p) { return juce::String (p.getTailLengthSeconds(), 1); }, "0.0" },
        { "acceptsMidi", [=] (auto& p) { return yesNo (p.acceptsMidi()); }, "false" },
        { "producesMidi", [=] (auto& p) { return yesNo (p.producesMidi()); }, "false" },
        { "isMidiEffect", [=] (auto& p) { return yesNo (p.isMidiEffect()); }, "false" },
        { "hasEditor", [=] (auto& p) { return yesNo (p.hasEditor()); }, "true" },
        { "getNumPrograms", [] (auto& p) { return juce::String (p.getNumPrograms()); }, "0" },
        { "getCurrentProgram after setCurrentProgram (3)", [] (auto& p) { p.setCurrentProgram (3); return juce::String (p.getCurrentProgram()); }, "0" },
        { "getProgramName (0)", [] (auto& p) { return p.getProgramName (0); }, "" },
        { "getProgramName (7) after changeProgramName", [] (auto& p) { p.changeProgramName (7, "x"); return p.getProgramName (7); }, "" },
        { "getInputChannelName (0)", [] (auto& p) { return p.getInputChannelName (0); }, "1" },
        { "getOutputChannelName (1)", [] (auto& p) { return p.getOutputChannelName (1); }, "2" },
        { "getInputChannelName (-3)", [] (auto& p) { return p.getInputChannelName (-3); }, "-2" },
        { "isInputChannelStereoPair (0), mono layout", [=] (auto& p) { return yesNo (p.isInputChannelStereoPair (0)); }, "true" },
        { "isOutputChannelStereoPair (5)", [=] (auto& p) { return yesNo (p.isOutputChannelStereoPair (5)); }, "true" },
        { "getBypassParameter", [=] (auto& p) { return yesNo (p.getBypassParameter() != nullptr); }, "false" },
        { "supportsDoublePrecisionProcessing", [=] (auto& p) { return yesNo (p.supportsDoublePrecisionProcessing()); }, "false" },
        { "getLatencySamples", [] (auto& p) { return juce::String (p.getLatencySamples()); }, "0" },
        { "bus names", [] (auto& p) { return p.getBus (true, 0)->getName() + "/" + p.getBus (false, 0)->getName(); }, "Input/Output" },
        { "default layouts", [] (auto& p) { return p.getBus (true, 0)->getDefaultLayout().getDescription() + "/" + p.getBus (false, 0)->getDefaultLayout().getDescription(); }, "Stereo/Stereo" },
        { "bus counts", [] (auto& p) { return juce::String (p.getBusCount (true)) + juce::String (p.getBusCount (false)); }, "11" },
    };

    for (const auto& a : answers)
    {
        auto p = makeProcessor (1, 1);
        EXPECT_EQ (a.ask (*p), juce::String (a.answer)) << a.question;
    }

    GlowstageAudioProcessor fresh;
    EXPECT_FALSE (fresh.getBus (true, 0)->isEnabled());
    EXPECT_EQ (fresh.cathodeVoltage1.load(), 5.0f);
    EXPECT_EQ (fresh.cathodeVoltage2.load(), 7.0f);
    EXPECT_EQ (fresh.meterLevel.load(), 0.0f);
    EXPECT_EQ (fresh.stage1[0], nullptr);
    EXPECT_EQ (fresh.ubSmoother, nullptr);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

struct LayoutCase
{
    juce::AudioChannelSet input, output;
    bool accepted;
};

TEST (ProcessorShell, AcceptsOnlyDisabledMonoOrStereoMainBuses)
{
    using S = juce::AudioChannelSet;
    const LayoutCase cases[] = {
        { S::mono(), S::mono(), true },
        { S::mono(), S::stereo(), true },
        { S::stereo(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::disabled(), S::stereo(), true },
        { S::stereo(), S::disabled(), true },
        { S::createLCR(), S::stereo(), false },
        { S::stereo(), S::quadraphonic(), false },
        { S::create5point1(), S::create5point1(), false },
        { S::discreteChannels (2), S::stereo(), false },
    };

    GlowstageAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (ProcessorShell, ResetAndReleaseKeepTheEngineState)
{
    auto a = makePrepared (2, 44100.0);
    auto b = makePrepared (2, 44100.0);
    a->reset();
    a->releaseResources();

    juce::AudioBuffer<float> x (2, 300), y (2, 300);
    fillNoise (x, 5);
    y = x;
    process (*a, x);
    process (*b, y);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 300; ++n)
            ASSERT_EQ (bitsOf (x.getSample (c, n)), bitsOf (y.getSample (c, n))) << c << "/" << n;
}

TEST (ProcessorShell, EditorAndFactory)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<GlowstageAudioProcessor*> (p.get()), nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->processor, p.get());
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 420);
    editor.reset();

    // Never prepared: destruction frees only parameters and buses.
    p.reset();
}
