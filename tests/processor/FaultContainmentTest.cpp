#include "tests/support/ProcessorHarness.h"

#include <functional>

using namespace testing_support;

namespace
{
constexpr double rate = 48000.0;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

struct FaultCase
{
    const char* name;
    int channels;
    std::function<void (GlowstageAudioProcessor&)> configure;
    std::function<void (GlowstageAudioProcessor&)> afterPreparation; // e.g. a second preparation
    std::function<void (juce::AudioBuffer<float>&)> fillBlock;
};

void setOne (juce::AudioBuffer<float>& b, float value)
{
    b.clear();
    for (int c = 0; c < b.getNumChannels(); ++c)
        b.setSample (c, 100 + c, value);
}

void loudNoise (juce::AudioBuffer<float>& b)
{
    fillNoise (b, 99, 100.0f);
}

void hardDrive (GlowstageAudioProcessor& p)
{
    *p.floatParameter (glowstage::driveIndex) = 5.6234f;
    *p.floatParameter (glowstage::ubIndex) = 300.0f;
    *p.floatParameter (glowstage::cinIndex) = 1e-10f;
    *p.floatParameter (glowstage::rinIndex) = 10000.0f;
}

void lowPlateHighSupply (GlowstageAudioProcessor& p)
{
    *p.floatParameter (glowstage::ra1Index) = 1000.0f;
    *p.floatParameter (glowstage::ubIndex) = 290.0f;
}

void prepareAgain (GlowstageAudioProcessor& p)
{
    p.prepareToPlay (rate, 512);
}

const FaultCase faultCases[] = {
    { "nanMono", 1, nullptr, nullptr, [] (auto& b) { setOne (b, notANumber); } },
    { "nanStereo", 2, nullptr, nullptr, [] (auto& b) { setOne (b, notANumber); } },
    { "plusInf", 2, nullptr, nullptr, [] (auto& b) { setOne (b, infinity); } },
    { "minusInf", 1, nullptr, nullptr, [] (auto& b) { setOne (b, -infinity); } },
    { "plusHuge", 2, nullptr, nullptr, [] (auto& b) { setOne (b, 1e30f); } },
    { "minusHuge", 1, nullptr, nullptr, [] (auto& b) { setOne (b, -1e30f); } },
    { "maxFloatTimesDrive", 1, [] (auto& p) { *p.floatParameter (glowstage::driveIndex) = 5.6234f; }, nullptr, [] (auto& b) { setOne (b, 3.0e38f); } },
    { "gridPastExponentLimit", 2, nullptr, nullptr, [] (auto& b) { setOne (b, 300.0f); } },
    { "hardDriveNoise", 2, hardDrive, nullptr, loudNoise },
    { "secondPreparation", 2, lowPlateHighSupply, prepareAgain, [] (auto& b) { b.clear(); } },
    { "secondPreparationMono", 1, lowPlateHighSupply, prepareAgain, [] (auto& b) { b.clear(); } },
    { "nanThenPrepareMono", 1, nullptr, nullptr, [] (auto& b) { setOne (b, notANumber); } },
};

std::unique_ptr<GlowstageAudioProcessor> makeConfigured (const FaultCase& c)
{
    auto p = makeProcessor (c.channels, c.channels);
    if (c.configure)
        c.configure (*p);
    p->prepareToPlay (rate, 512);
    return p;
}

void expectFiniteReadOuts (const GlowstageAudioProcessor& p)
{
    EXPECT_TRUE (std::isfinite (p.cathodeVoltage1.load()));
    EXPECT_TRUE (std::isfinite (p.cathodeVoltage2.load()));
    EXPECT_TRUE (std::isfinite (p.meterLevel.load()));
}

void PrintTo (const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class FaultContainment : public testing::TestWithParam<FaultCase>
{
};

TEST_P (FaultContainment, OutputStaysFiniteAndTheCircuitRecoversWithinASecond)
{
    const auto& c = GetParam();

    // Where a healthy processor with the same settings settles.
    auto reference = makeConfigured (c);
    processSilence (*reference, c.channels, static_cast<int> (rate));
    const float settled1 = reference->cathodeVoltage1, settled2 = reference->cathodeVoltage2;

    auto p = makeConfigured (c);
    if (c.afterPreparation)
        c.afterPreparation (*p);
    expectFiniteReadOuts (*p);

    juce::AudioBuffer<float> buffer (c.channels, 512);
    c.fillBlock (buffer);
    process (*p, buffer);
    EXPECT_TRUE (allFinite (buffer));
    expectFiniteReadOuts (*p);

    if (std::string (c.name) == "nanThenPrepareMono")
        prepareAgain (*p);

    // One second of silence, every block finite, then back at the operating point.
    for (int done = 0; done < static_cast<int> (rate); done += 512)
    {
        buffer.clear();
        process (*p, buffer);
        ASSERT_TRUE (allFinite (buffer)) << "after " << done << " samples";
        expectFiniteReadOuts (*p);
    }

    EXPECT_NEAR (p->cathodeVoltage1.load(), settled1, 0.01f * settled1);
    EXPECT_NEAR (p->cathodeVoltage2.load(), settled2, 0.01f * settled2);
    EXPECT_LT (processSilence (*p, c.channels, 512), 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Cases, FaultContainment, testing::ValuesIn (faultCases),
                          [] (const testing::TestParamInfo<FaultCase>& info) { return std::string (info.param.name); });

TEST (FaultContainment, MeterNeverLocksOnNonFiniteSamples)
{
    for (const bool circuitOn : { false, true })
    {
        SCOPED_TRACE (circuitOn ? "circuit on" : "circuit off");
        auto p = makePrepared (1, rate);
        *p->bypassState = circuitOn;
        juce::AudioBuffer<float> buffer (1, 512);
        buffer.clear();
        buffer.setSample (0, 10, infinity);
        buffer.setSample (0, 20, notANumber);
        buffer.setSample (0, 30, 0.5f);
        process (*p, buffer);
        EXPECT_TRUE (std::isfinite (p->meterLevel.load()));
        EXPECT_GE (p->meterLevel.load(), circuitOn ? 0.0f : 0.49f);
        EXPECT_LE (p->meterLevel.load(), 2.0f);

        processSilence (*p, 1, 48000 * 4);
        EXPECT_LT (p->meterLevel.load(), 0.1f);
    }
}

TEST (FaultContainment, ANonFiniteReadOutNeverSeedsAPreparation)
{
    auto p = makeProcessor (2, 2);
    p->cathodeVoltage1 = notANumber;
    p->cathodeVoltage2 = infinity;
    *p->bypassState = false;
    p->prepareToPlay (rate, 512);
    EXPECT_EQ (p->stage1[0]->cathodeVoltage, 5.0f);
    EXPECT_EQ (p->stage2[1]->cathodeVoltage, 7.0f);
}
