#include "tests/support/ProcessorHarness.h"
#include "tests/support/RealtimeGuard.h"

#include "processor/ParameterReader.h"

#include <mutex>
#include <vector>

using namespace testing_support;

TEST (RealtimeGuard, SeesAllocationsAndLocks)
{
    // The control case: the counters must see what the audio path must not do.
    static int* volatile sink = nullptr;
    std::mutex mutex;
    size_t allocations = 0, locks = 0;
    {
        RealtimeGuard guard;
        sink = new int (3);
        delete sink;
        std::vector<float> scratch (64);
        sink = reinterpret_cast<int*> (scratch.data());
        {
            std::lock_guard<std::mutex> lock (mutex);
        }
        allocations = guard.allocations();
        locks = guard.locks();
    }
    EXPECT_EQ (allocations, 2u);
    EXPECT_EQ (locks, 1u);
}

struct RealtimeCase
{
    const char* name;
    int inputs, outputs, blockSize;
    bool circuitOn;
    float inputLevel;
    double rate = 48000.0;
    bool fastNetworks = false; // networks that need sub-steps at a low rate
    bool changeInside = false; // the output coupling made too fast for one step inside each block
    int quality = 1;
    int switchTo = 0; // a quality chosen after the fourth block, with no new preparation
};

/** The host parameters, except that from sample 200 of each channel's block the output
    coupling capacitor reads as its smallest value. */
class CouplingFastFromSample200 final : public glowstage::ParameterSource
{
public:
    CouplingFastFromSample200 (const GlowstageAudioProcessor& p, int blockLength) : host (p), length (blockLength) {}

    void read (glowstage::ParameterReading& r) noexcept override
    {
        host.read (r);
        if (reads++ % length >= 200)
            r.cout = 1e-10f;
    }

private:
    ParameterReader host;
    int length;
    int reads = 0;
};

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    const RealtimeCase cases[] = {
        { "mono", 1, 1, 512, true, 0.5f },
        { "stereo", 2, 2, 512, true, 0.5f },
        { "monoToStereo", 1, 2, 64, true, 0.5f },
        { "single samples", 2, 2, 1, true, 0.5f },
        { "long block", 2, 2, 16384, true, 0.5f },
        { "switched off", 2, 2, 256, false, 0.5f },
        { "faults", 2, 2, 512, true, std::numeric_limits<float>::infinity() },
        { "sub-steps at 8 kHz", 2, 2, 512, true, 0.5f, 8000.0, true },
        { "sub-steps from inside a block at 8 kHz", 2, 2, 512, true, 0.5f, 8000.0, false, true },
        { "mono, sub-steps from inside a block at 8 kHz", 1, 1, 512, true, 0.5f, 8000.0, false, true },
        { "2x", 2, 2, 512, true, 0.5f, 48000.0, false, false, 2 },
        { "4x mono", 1, 1, 512, true, 0.5f, 48000.0, false, false, 4 },
        { "8x", 2, 2, 512, true, 0.5f, 48000.0, false, false, 8 },
        { "8x long block", 2, 2, 16384, true, 0.5f, 48000.0, false, false, 8 },
        { "4x single samples", 2, 2, 1, true, 0.5f, 48000.0, false, false, 4 },
        { "8x faults", 2, 2, 512, true, std::numeric_limits<float>::infinity(), 48000.0, false, false, 8 },
        { "8x sub-steps at 8 kHz", 2, 2, 512, true, 0.5f, 8000.0, true, false, 8 },
        { "1x to 8x", 2, 2, 64, true, 0.5f, 48000.0, false, false, 1, 8 },
        { "8x to 2x", 2, 2, 64, true, 0.5f, 48000.0, false, false, 8, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor (c.inputs, c.outputs);
        *p->bypassState = c.circuitOn;
        if (c.fastNetworks)
        {
            *p->floatParameter (glowstage::coutIndex) = 1e-10f;
            *p->floatParameter (glowstage::rg3Index) = 500000.0f;
            *p->floatParameter (glowstage::ck1Index) = 1e-6f;
            *p->floatParameter (glowstage::rk1Index) = 50.0f;
        }
        if (c.changeInside)
            *p->floatParameter (glowstage::rg3Index) = 500000.0f;
        p->setQuality (c.quality);
        p->prepareToPlay (c.rate, c.blockSize);
        CouplingFastFromSample200 inside (*p, c.blockSize);
        if (c.changeInside)
            p->kernelSourceForTests = &inside;

        juce::AudioBuffer<float> buffer (std::max (c.inputs, c.outputs), c.blockSize);
        juce::MidiBuffer midi;
        Noise noise (1);

        for (int block = 0; block < 8; ++block)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int n = 0; n < c.blockSize; ++n)
                    buffer.setSample (ch, n, noise.next() * (n % 97 == 3 ? c.inputLevel : 0.5f));

            // Automation between blocks, as a host thread would do it.
            *p->floatParameter (glowstage::ubIndex) = 150.0f + 10.0f * static_cast<float> (block);
            *p->floatParameter (glowstage::ra1Index) = 10000.0f + 1000.0f * static_cast<float> (block);
            if (block == 4 && c.switchTo != 0)
                p->setQuality (c.switchTo);

            size_t allocations = 0, locks = 0;
            {
                RealtimeGuard guard;
                p->processBlock (buffer, midi);
                allocations = guard.allocations();
                locks = guard.locks();
            }
            ASSERT_EQ (allocations, 0u) << "block " << block;
            ASSERT_EQ (locks, 0u) << "block " << block;
        }
        if (c.switchTo != 0)
            EXPECT_EQ (p->getActiveFactor(), c.switchTo);
    }
}
