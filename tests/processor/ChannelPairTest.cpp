#include "tests/support/ProcessorHarness.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>

// A stereo block runs both channels' circuits side by side. Everything observable must be what
// one channel after the other gives: samples, meter, read-outs, records and smoothers, bit for bit.

using namespace testing_support;

namespace
{
struct PairCase
{
    const char* name;
    std::function<void (GlowstageAudioProcessor&)> configure;
    // Called before each block with its index: host automation between blocks.
    std::function<void (GlowstageAudioProcessor&, int)> automate;
};

// clang-format off
const PairCase pairCases[] = {
    { "defaults", [] (GlowstageAudioProcessor&) {}, nullptr },
    { "hot drive", [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::driveIndex) = 5.6234f;
          *p.floatParameter (glowstage::gainIndex) = 0.1f;
          *p.floatParameter (glowstage::ubIndex) = 300.0f;
          *p.floatParameter (glowstage::cinIndex) = 1e-10f;
          *p.floatParameter (glowstage::rinIndex) = 10000.0f;
      },
      nullptr },
    { "components", [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::ubIndex) = 160.0f;
          *p.floatParameter (glowstage::ra1Index) = 47000.0f;
          *p.floatParameter (glowstage::ra2Index) = 22000.0f;
          *p.floatParameter (glowstage::rk1Index) = 1500.0f;
          *p.floatParameter (glowstage::rk2Index) = 820.0f;
          *p.floatParameter (glowstage::ck1Index) = 1e-5f;
          *p.floatParameter (glowstage::ck2Index) = 2.2e-6f;
          *p.floatParameter (glowstage::cmidIndex) = 4.7e-9f;
          *p.floatParameter (glowstage::rg2Index) = 680000.0f;
          *p.floatParameter (glowstage::driveIndex) = 2.5f;
      },
      nullptr },
    { "automation and switch", [] (GlowstageAudioProcessor&) {}, [] (GlowstageAudioProcessor& p, int block)
      {
          *p.floatParameter (glowstage::ubIndex) = block % 4 < 2 ? 250.0f : 130.0f;
          *p.floatParameter (glowstage::ra1Index) = block % 3 == 0 ? 10000.0f : 2200.0f;
          *p.floatParameter (glowstage::ra2Index) = block % 5 < 2 ? 10000.0f : 56000.0f;
          *p.floatParameter (glowstage::driveIndex) = 1.0f + 0.3f * static_cast<float> (block % 7);
          *p.floatParameter (glowstage::rk1Index) = block % 2 == 0 ? 630.0f : 1000.0f;
          *p.bypassState = block % 6 != 4;
      } },
    { "second preparation from settled read-outs at ra1 1k, ub 290", [] (GlowstageAudioProcessor& p)
      {
          *p.floatParameter (glowstage::ra1Index) = 1000.0f;
          *p.floatParameter (glowstage::ubIndex) = 290.0f;
      },
      nullptr },
};
// clang-format on

void PrintTo (const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** Every piece of engine state and every read-out, compared bit for bit. */
void expectSameState (GlowstageAudioProcessor& a, GlowstageAudioProcessor& b, const std::string& where,
                      int channels = 2)
{
    EXPECT_EQ (bitsOf (a.meterLevel.load()), bitsOf (b.meterLevel.load())) << where << ": meter level";
    EXPECT_EQ (bitsOf (a.meterPeak), bitsOf (b.meterPeak)) << where << ": meter peak";
    EXPECT_EQ (bitsOf (a.cathodeVoltage1.load()), bitsOf (b.cathodeVoltage1.load())) << where << ": cathode 1";
    EXPECT_EQ (bitsOf (a.cathodeVoltage2.load()), bitsOf (b.cathodeVoltage2.load())) << where << ": cathode 2";
    for (int c = 0; c < channels; ++c)
    {
        EXPECT_TRUE (sameBits (*a.stage1[c], *b.stage1[c])) << where << ": first stage of channel " << c;
        EXPECT_TRUE (sameBits (*a.stage2[c], *b.stage2[c])) << where << ": second stage of channel " << c;
    }
    EXPECT_TRUE (sameBits (*a.ubSmoother, *b.ubSmoother)) << where << ": ub smoother";
    EXPECT_TRUE (sameBits (*a.ra1Smoother, *b.ra1Smoother)) << where << ": ra1 smoother";
    EXPECT_TRUE (sameBits (*a.ra2Smoother, *b.ra2Smoother)) << where << ": ra2 smoother";
}

void fillInput (juce::AudioBuffer<float>& buffer, int block)
{
    Noise noise (static_cast<uint32_t> (1000 + block));
    const float level = 0.05f * static_cast<float> (1 + block % 5) * static_cast<float> (1 + block % 3);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, level * (c == 0 ? 1.0f : 1.7f) * noise.next());

    // Faults in one channel at a time: each lane must contain its own.
    const int length = buffer.getNumSamples();
    if (block == 2)
        buffer.setSample (0, length / 2, std::numeric_limits<float>::quiet_NaN());
    if (block == 3)
        buffer.setSample (1, length - 1, std::numeric_limits<float>::infinity());
    if (block == 4)
        buffer.setSample (1, 0, 1e30f);
    if (block == 5)
        buffer.setSample (0, length / 3, 350.0f);
}
} // namespace

class ChannelPair : public testing::TestWithParam<PairCase>
{
};

TEST_P (ChannelPair, SideBySideEqualsOneChannelAfterTheOtherBitForBit)
{
    const auto& c = GetParam();

    for (int blockSize : { 1, 7, 64, 4096, 10000 })
    {
        const std::string name = std::string (c.name) + ", block " + std::to_string (blockSize);
        auto sideBySide = makeProcessor (2, 2);
        auto inOrder = makeProcessor (2, 2);
        inOrder->useBlockKernels = false;
        c.configure (*sideBySide);
        c.configure (*inOrder);

        // The warm-up runs through the same paths.
        sideBySide->prepareToPlay (48000.0, blockSize);
        inOrder->prepareToPlay (48000.0, blockSize);
        expectSameState (*sideBySide, *inOrder, name + ", after preparation");

        const int blocks = std::max (8, std::min (48, 20000 / blockSize));
        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);

        for (int block = 0; block < blocks; ++block)
        {
            if (c.automate)
            {
                c.automate (*sideBySide, block);
                c.automate (*inOrder, block);
            }

            fillInput (a, block);
            b.makeCopyOf (a);
            process (*sideBySide, a);
            process (*inOrder, b);

            const std::string where = name + ", block " + std::to_string (block);
            int mismatches = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < blockSize; ++n)
                    if (bitsOf (a.getSample (ch, n)) != bitsOf (b.getSample (ch, n)) && ++mismatches <= 3)
                        ADD_FAILURE() << where << ", channel " << ch << ", sample " << n << ": "
                                      << a.getSample (ch, n) << " side by side, " << b.getSample (ch, n) << " in order";
            ASSERT_EQ (mismatches, 0) << where;
            expectSameState (*sideBySide, *inOrder, where);
            ASSERT_FALSE (testing::Test::HasFailure()) << where;
        }

        // Preparing again starts from the read-outs, which must agree too.
        sideBySide->prepareToPlay (48000.0, blockSize);
        inOrder->prepareToPlay (48000.0, blockSize);
        expectSameState (*sideBySide, *inOrder, name + ", after the second preparation");
    }
}

// One channel reads each step as it runs it, with run constants and one current coefficient per
// first stage: the same numbers as the plain path, faults included.
TEST_P (ChannelPair, MonoEqualsThePlainPathBitForBit)
{
    const auto& c = GetParam();

    for (int blockSize : { 1, 7, 64, 4096, 10000 })
    {
        const std::string name = std::string (c.name) + ", mono, block " + std::to_string (blockSize);
        auto fast = makeProcessor (1, 1);
        auto plain = makeProcessor (1, 1);
        plain->useBlockKernels = false;
        c.configure (*fast);
        c.configure (*plain);
        fast->prepareToPlay (48000.0, blockSize);
        plain->prepareToPlay (48000.0, blockSize);
        expectSameState (*fast, *plain, name + ", after preparation", 1);

        const int blocks = std::max (8, std::min (48, 20000 / blockSize));
        juce::AudioBuffer<float> stereo (2, blockSize), a (1, blockSize), b (1, blockSize);

        for (int block = 0; block < blocks; ++block)
        {
            if (c.automate)
            {
                c.automate (*fast, block);
                c.automate (*plain, block);
            }

            // Channel 0 of the stereo input, with its faults, and channel 1's fault moved over.
            fillInput (stereo, block);
            a.copyFrom (0, 0, stereo, 0, 0, blockSize);
            if (block == 3)
                a.setSample (0, blockSize - 1, std::numeric_limits<float>::infinity());
            if (block == 4)
                a.setSample (0, 0, 1e30f);
            b.makeCopyOf (a);
            process (*fast, a);
            process (*plain, b);

            const std::string where = name + ", block " + std::to_string (block);
            int mismatches = 0;
            for (int n = 0; n < blockSize; ++n)
                if (bitsOf (a.getSample (0, n)) != bitsOf (b.getSample (0, n)) && ++mismatches <= 3)
                    ADD_FAILURE() << where << ", sample " << n << ": " << a.getSample (0, n) << " fast, "
                                  << b.getSample (0, n) << " plain";
            ASSERT_EQ (mismatches, 0) << where;
            expectSameState (*fast, *plain, where, 1);
            ASSERT_FALSE (testing::Test::HasFailure()) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ChannelPair, testing::ValuesIn (pairCases),
                          [] (const testing::TestParamInfo<PairCase>& info) {
                              std::string name;
                              for (const char* p = info.param.name; *p != 0; ++p)
                                  name += std::isalnum (static_cast<unsigned char> (*p)) ? *p : '_';
                              return name;
                          });

// A block of length zero changes nothing on either path, and a mono processor gives the plain
// path's results.
TEST (ChannelPairEdges, ZeroLengthBlockAndMonoLayout)
{
    auto p = makePrepared (2, 48000.0);
    const auto before = *p->stage1[1];
    const float meter = p->meterLevel.load();
    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    EXPECT_TRUE (sameBits (before, *p->stage1[1]));
    EXPECT_EQ (bitsOf (meter), bitsOf (p->meterLevel.load()));

    // One input channel: the same numbers on the mono path as on the plain one.
    auto mono = makePrepared (1, 48000.0);
    auto monoInOrder = makeProcessor (1, 1);
    monoInOrder->useBlockKernels = false;
    monoInOrder->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> a (1, 512), b (1, 512);
    fillNoise (a, 5, 0.3f);
    b.makeCopyOf (a);
    process (*mono, a);
    process (*monoInOrder, b);
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (bitsOf (a.getSample (0, n)), bitsOf (b.getSample (0, n))) << "sample " << n;
}
