#include "tests/support/ProcessorHarness.h"

#include "engine/PreampCircuit.h"
#include "tests/support/SettledValues.h"

using namespace testing_support;
using glowstage::PreampCircuit;
using glowstage::StepValues;
using glowstage::TriodeStage;

namespace
{
StepValues currentValues (const GlowstageAudioProcessor& p, float ubS, float ra1S, float ra2S)
{
    auto v = settledValues ([&p] (glowstage::ParameterIndex i) {
        return p.floatParameters[(size_t) i - 1]->get();
    });
    v.ubSmoothed = ubS;
    v.ra1Smoothed = ra1S;
    v.ra2Smoothed = ra2S;
    return v;
}
} // namespace

TEST (BlockProcessing, SwitchOffPassesSamplesUntouched)
{
    auto p = makePrepared (2, 48000.0);
    *p->bypassState = false;
    const float cv1 = p->cathodeVoltage1, cv2 = p->cathodeVoltage2;
    const auto record = *p->stage1[0];

    juce::AudioBuffer<float> buffer (2, 256);
    fillNoise (buffer, 3, 4.0f);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, -std::numeric_limits<float>::infinity());
    buffer.setSample (1, 30, 2.0e38f);
    const auto input = buffer;

    *p->floatParameter (glowstage::ubIndex) = 150.0f;
    process (*p, buffer);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 256; ++n)
            ASSERT_EQ (bitsOf (buffer.getSample (c, n)), bitsOf (input.getSample (c, n))) << c << "/" << n;

    EXPECT_EQ (p->cathodeVoltage1.load(), cv1);
    EXPECT_EQ (p->cathodeVoltage2.load(), cv2);
    EXPECT_EQ (std::memcmp (&record, p->stage1[0].get(), sizeof record), 0);
    EXPECT_EQ (p->ubSmoother->target, 150.0f);
    EXPECT_LT (p->ubSmoother->current, 250.0f);
    // The meter follows the input, ignores the infinity and decays from the finite 2e38 peak.
    float expectedMeter = 2.0e38f;
    for (int n = 31; n < 256; ++n)
        expectedMeter = expectedMeter * 0.99998f;
    EXPECT_EQ (p->meterLevel.load(), expectedMeter);
}

class PreparedAtRate : public testing::TestWithParam<double>
{
};

TEST_P (PreparedAtRate, SilenceStaysSilentAtTheOperatingPoint)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = makePrepared (channels, GetParam());
        EXPECT_LT (processSilence (*p, channels, 4096), 1e-20f);
        EXPECT_NEAR (p->cathodeVoltage1.load(), 5.01f, 0.006f);
        EXPECT_NEAR (p->cathodeVoltage2.load(), 7.01f, 0.006f);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, PreparedAtRate, testing::Values (44100.0, 48000.0));

TEST (Preparation, RepreparingCarriesTheCathodesOverAndFollowsTheRate)
{
    auto p = makePrepared (2, 44100.0);
    *p->floatParameter (glowstage::rk1Index) = 1500.0f; // moves the first cathode well away from its start value
    processSilence (*p, 2, 44100);
    const float settled1 = p->cathodeVoltage1, settled2 = p->cathodeVoltage2;
    ASSERT_GT (settled1, 6.0f);

    // Watch the records as the second preparation builds them: with the switch off the warm-up leaves them alone.
    *p->bypassState = false;
    p->prepareToPlay (96000.0, 64);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (p->stage1[c]->sampleRate, 96000.0f);
        EXPECT_EQ (p->stage1[c]->samplePeriod, 1.0f / 96000.0f);
        EXPECT_EQ (p->stage2[c]->sampleRate, 96000.0f);
        EXPECT_EQ (p->stage1[c]->cathodeState, settled1);
        EXPECT_EQ (p->stage2[c]->cathodeVoltage, settled2);
        EXPECT_EQ (p->stage2[c]->gridVoltage, 0.0f);
    }
    EXPECT_EQ (p->ubSmoother->coefficient, (1.0f / 96000.0f) / 0.3183099f);
}

TEST (Preparation, SwitchedOffLeavesTheStartUpTransientForLater)
{
    auto p = makeProcessor (1, 1);
    *p->bypassState = false;
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->cathodeVoltage1.load(), 5.0f);
    EXPECT_EQ (p->cathodeVoltage2.load(), 7.0f);
    EXPECT_EQ (p->meterLevel.load(), 0.0f);
    EXPECT_EQ (p->stage2[0]->lastInputVoltage, 0.0f);

    *p->bypassState = true;
    juce::AudioBuffer<float> buffer (1, 512);
    buffer.clear();
    process (*p, buffer);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.1f);
}

TEST (Preparation, BuildsRecordsOnlyForInputChannels)
{
    auto mono = makeProcessor (1, 2);
    mono->prepareToPlay (48000.0, 512);
    EXPECT_NE (mono->stage1[0], nullptr);
    EXPECT_NE (mono->stage2[0], nullptr);
    EXPECT_EQ (mono->stage1[1], nullptr);
    EXPECT_EQ (mono->stage2[1], nullptr);

    auto none = makeProcessor (0, 2);
    none->prepareToPlay (48000.0, 512);
    EXPECT_EQ (none->stage1[0], nullptr);
    ASSERT_NE (none->ubSmoother, nullptr);
    ASSERT_NE (none->ra2Smoother, nullptr);
    // Forty thousand silent steps of a smoother at rest leave it at rest.
    EXPECT_EQ (none->ubSmoother->current, 250.0f);
    EXPECT_EQ (none->cathodeVoltage1.load(), 5.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.applyGain (0.0f);
    for (int n = 0; n < 64; ++n)
        buffer.setSample (1, n, 1.0f);
    process (*none, buffer);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
}

TEST (Preparation, HostBlockSizeHasNoInfluence)
{
    auto a = makeProcessor (2, 2);
    auto b = makeProcessor (2, 2);
    a->prepareToPlay (44100.0, 32);
    b->prepareToPlay (44100.0, 8192);
    EXPECT_EQ (std::memcmp (a->stage1[1].get(), b->stage1[1].get(), sizeof (TriodeStage)), 0);
    EXPECT_EQ (std::memcmp (a->stage2[0].get(), b->stage2[0].get(), sizeof (TriodeStage)), 0);
    EXPECT_EQ (a->meterLevel.load(), b->meterLevel.load());
}

TEST (BlockProcessing, SecondChannelSeesLaterSmootherStepsAndSetsTheReadOuts)
{
    auto p = makePrepared (2, 48000.0);
    const int length = 64;

    // Replay the block in the plain order on copies: channel 0's whole block, then channel 1's.
    TriodeStage s1[2] = { *p->stage1[0], *p->stage1[1] };
    TriodeStage s2[2] = { *p->stage2[0], *p->stage2[1] };
    auto ubS = *p->ubSmoother, ra1S = *p->ra1Smoother, ra2S = *p->ra2Smoother;

    *p->floatParameter (glowstage::ubIndex) = 200.0f; // a glide in progress makes every step's value different
    juce::AudioBuffer<float> buffer (2, length);
    fillNoise (buffer, 11, 0.5f);
    const auto input = buffer;
    process (*p, buffer);

    float lastCathode1 = 0, lastCathode2 = 0;
    float firstChannelUb = 0;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
        {
            const float ubSmoothed = ubS.advance (200.0f);
            const auto values = currentValues (*p, ubSmoothed, ra1S.advance (10000.0f), ra2S.advance (10000.0f));
            const float y = PreampCircuit::processSample (s1[c], s2[c], values, input.getSample (c, n));
            ASSERT_EQ (bitsOf (y), bitsOf (buffer.getSample (c, n))) << "channel " << c << " sample " << n;
            if (c == 0 && n == 0)
                firstChannelUb = ubSmoothed;
            if (c == 1 && n == 0)
                EXPECT_LT (ubSmoothed, firstChannelUb);
            lastCathode1 = s1[c].cathodeVoltage;
            lastCathode2 = s2[c].cathodeVoltage;
        }

    EXPECT_EQ (p->cathodeVoltage1.load(), lastCathode1);
    EXPECT_EQ (p->cathodeVoltage2.load(), lastCathode2);
    EXPECT_EQ (p->ubSmoother->current, ubS.current);
}

TEST (BlockProcessing, PlateResistorStepReachesTheCurrentAtOnceAndTheLoadLineGradually)
{
    auto p = makePrepared (1, 48000.0);
    auto first = *p->stage1[0];
    auto second = *p->stage2[0];
    auto ra1S = *p->ra1Smoother;

    *p->floatParameter (glowstage::ra1Index) = 20000.0f;
    juce::AudioBuffer<float> buffer (1, 1);
    buffer.clear();
    process (*p, buffer);

    // First step: the smoothed value has not moved yet, while the plate current uses 20 kOhm.
    const float smoothed = ra1S.advance (20000.0f);
    EXPECT_EQ (smoothed, 10000.0f);
    const auto values = currentValues (*p, 250.0f, smoothed, 10000.0f);
    EXPECT_EQ (values.ra1, 20000.0f);
    EXPECT_EQ (bitsOf (PreampCircuit::processSample (first, second, values, 0.0f)), bitsOf (buffer.getSample (0, 0)));

    // One time constant (0.3183099 s of steps) later about 1/e of the step remains.
    const int steps = static_cast<int> (0.3183099 * 48000.0);
    processSilence (*p, 1, steps, 1);
    const double remaining = (20000.0 - p->ra1Smoother->current) / 10000.0;
    EXPECT_NEAR (remaining, std::exp (-1.0), 0.001);
}

TEST (BlockProcessing, SurplusOutputsAreClearedAndEmptyBlocksChangeNothing)
{
    auto p = makeProcessor (1, 2);
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 128);
    for (int n = 0; n < 128; ++n)
    {
        buffer.setSample (0, n, 0.25f);
        buffer.setSample (1, n, 0.75f);
    }
    process (*p, buffer);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 128), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 0, 128), 0.0f);

    const auto record = *p->stage1[0];
    const auto smoother = *p->ubSmoother;
    const float meter = p->meterLevel;
    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    EXPECT_EQ (std::memcmp (&record, p->stage1[0].get(), sizeof record), 0);
    EXPECT_EQ (std::memcmp (&smoother, p->ubSmoother.get(), sizeof smoother), 0);
    EXPECT_EQ (p->meterLevel.load(), meter);
}

TEST (BlockProcessing, MeterHoldsAPeakAndHalvesInAbout34610Steps)
{
    auto p = makeProcessor (1, 1);
    *p->bypassState = false; // no warm-up transient in the meter
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (1, 1);
    buffer.setSample (0, 0, -0.8f);
    process (*p, buffer);
    EXPECT_EQ (p->meterLevel.load(), 0.8f);
    EXPECT_EQ (p->meterPeak, 0.8f);

    int steps = 0;
    while (p->meterLevel.load() > 0.4f)
    {
        processSilence (*p, 1, 1, 1);
        ++steps;
    }
    EXPECT_NEAR (steps, 34610, 2);
}
