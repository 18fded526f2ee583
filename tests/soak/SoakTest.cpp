#include "processor/ParameterTable.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/RealtimeGuard.h"

#include <cstdlib>
#include <random>

// Random automation, block sizes and inputs across the parameter space, asserting after every
// block. GLOWSTAGE_SOAK_SECONDS sets the audio length per configuration (CI runs a short pass,
// `make soak` an hour).

using namespace testing_support;

namespace
{
struct SoakConfig
{
    double rate;
    int channels;
};

void PrintTo (const SoakConfig& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.channels << " channels";
}

// No node of a 300 V circuit swings further; beyond this the output is not audio.
constexpr float outputBound = 1000.0f;

double soakSeconds()
{
    if (const char* s = std::getenv ("GLOWSTAGE_SOAK_SECONDS"))
        return std::max (0.01, std::atof (s));
    return 4.0;
}

enum class InputKind
{
    silence,
    sine,
    fullScaleNoise,
    hotNoise
};

class Soak
{
public:
    explicit Soak (const SoakConfig& c)
        : config (c), rng (static_cast<uint32_t> (c.rate) * 31u + static_cast<uint32_t> (c.channels))
    {
        processor = makeProcessor (c.channels, c.channels);
        prepare (512);
    }

    void run (double seconds)
    {
        const auto total = static_cast<long long> (seconds * config.rate);
        juce::AudioBuffer<float> buffer (config.channels, 32768);
        input.setSize (config.channels, 32768);
        juce::MidiBuffer midi;

        while (processed < total && ! testing::Test::HasFatalFailure())
        {
            const int length = nextBlockSize();
            if (length > preparedBlockSize)
                prepare (length); // as a host does before a longer block

            automate();
            fill (buffer, length);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), config.channels, 0, length);
            for (int c = 0; c < config.channels; ++c)
                input.copyFrom (c, 0, buffer, c, 0, length);
            const bool circuitOn = processor->bypassState->get();
            size_t allocations = 0, locks = 0;
            {
                RealtimeGuard guard;
                processor->processBlock (view, midi);
                allocations = guard.allocations();
                locks = guard.locks();
            }
            ASSERT_EQ (allocations, 0u);
            ASSERT_EQ (locks, 0u);
            if (circuitOn)
                checkCircuitOutput (view);
            else
                checkPassedThrough (view);
            processed += length;
        }
    }

    float worstOutput = 0.0f;
    long long processed = 0;
    int preparations = 0;

private:
    void prepare (int blockSize)
    {
        preparedBlockSize = blockSize;
        processor->prepareToPlay (config.rate, blockSize);
        ++preparations;
    }

    int nextBlockSize()
    {
        if (chance (0.01))
            return std::uniform_int_distribution<int> (8193, 32768) (rng);
        // Log-uniform from 1 to 8192: small blocks are as common as large ones.
        return static_cast<int> (std::pow (2.0, std::uniform_real_distribution<double> (0.0, 13.0) (rng)));
    }

    bool chance (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (rng) < p; }

    void automate()
    {
        auto& params = processor->getParameters();
        if (chance (0.05))
            processor->bypassState->setValueNotifyingHost (processor->bypassState->get() ? 0.0f : 1.0f);

        if (! chance (0.3))
            return;

        const int changes = std::uniform_int_distribution<int> (1, 6) (rng);
        for (int i = 0; i < changes; ++i)
        {
            auto* p = params[std::uniform_int_distribution<int> (1, 16) (rng)];
            float normalised = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
            if (chance (0.4))
                normalised = chance (0.5) ? 0.0f : 1.0f; // jumps between the range ends
            p->setValueNotifyingHost (normalised);
        }
    }

    void fill (juce::AudioBuffer<float>& buffer, int length)
    {
        if (chance (0.1))
            kind = static_cast<InputKind> (std::uniform_int_distribution<int> (0, 3) (rng));
        if (chance (0.1))
            frequency = std::uniform_real_distribution<double> (20.0, 0.45 * config.rate) (rng);

        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        for (int n = 0; n < length; ++n)
        {
            float x = 0.0f;
            switch (kind)
            {
                case InputKind::silence: break;
                case InputKind::sine:
                    phase += 2.0 * 3.141592653589793 * frequency / config.rate;
                    x = static_cast<float> (std::sin (phase));
                    break;
                case InputKind::fullScaleNoise: x = unit (rng); break;
                case InputKind::hotNoise: x = 10.0f * unit (rng); break;
            }
            for (int c = 0; c < config.channels; ++c)
                buffer.setSample (c, n, x);
        }

        if (chance (0.02))
        {
            const float faults[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1e30f, -3e38f, 500.0f };
            const int at = std::uniform_int_distribution<int> (0, length - 1) (rng);
            const int channel = std::uniform_int_distribution<int> (0, config.channels - 1) (rng);
            buffer.setSample (channel, at, faults[std::uniform_int_distribution<int> (0, 5) (rng)]);
        }
    }

    // Switched off, the samples come back untouched, whatever they are.
    void checkPassedThrough (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            ASSERT_EQ (std::memcmp (block.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) block.getNumSamples()), 0);
        ASSERT_TRUE (std::isfinite (processor->meterLevel.load()));
    }

    void checkCircuitOutput (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int n = 0; n < block.getNumSamples(); ++n)
            {
                const float y = block.getSample (c, n);
                ASSERT_TRUE (std::isfinite (y)) << "sample " << processed + n;
                worstOutput = std::max (worstOutput, std::fabs (y));
            }
        ASSERT_LT (worstOutput, outputBound) << "after " << processed << " samples";
        ASSERT_TRUE (std::isfinite (processor->cathodeVoltage1.load()));
        ASSERT_TRUE (std::isfinite (processor->cathodeVoltage2.load()));
        ASSERT_TRUE (std::isfinite (processor->meterLevel.load()));
    }

    SoakConfig config;
    std::mt19937 rng;
    std::unique_ptr<GlowstageAudioProcessor> processor;
    juce::AudioBuffer<float> input;
    int preparedBlockSize = 0;
    InputKind kind = InputKind::sine;
    double frequency = 440.0, phase = 0.0;
};
} // namespace

class SoakTest : public testing::TestWithParam<SoakConfig>
{
};

TEST_P (SoakTest, EveryBlockStaysFiniteBoundedAndRealtimeSafe)
{
    Soak soak (GetParam());
    soak.run (soakSeconds());
    RecordProperty ("worstOutput", std::to_string (soak.worstOutput));
    std::printf ("soak %.0f Hz %d ch: %.0f s of audio, %d preparations, worst output %.4g\n", GetParam().rate,
                 GetParam().channels, static_cast<double> (soak.processed) / GetParam().rate, soak.preparations, soak.worstOutput);
}

namespace
{
/** A case's name from its rate and channel count, e.g. 44100Hz_2ch. */
std::string soakCaseName (const testing::TestParamInfo<SoakConfig>& info)
{
    return std::to_string (static_cast<int> (info.param.rate)) + "Hz_" + std::to_string (info.param.channels) + "ch";
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Rates, SoakTest,
                          testing::Values (SoakConfig { 22050.0, 1 }, SoakConfig { 22050.0, 2 }, SoakConfig { 44100.0, 1 },
                                           SoakConfig { 44100.0, 2 }, SoakConfig { 48000.0, 1 }, SoakConfig { 48000.0, 2 },
                                           SoakConfig { 96000.0, 1 }, SoakConfig { 96000.0, 2 }, SoakConfig { 192000.0, 1 },
                                           SoakConfig { 192000.0, 2 }),
                          soakCaseName);
