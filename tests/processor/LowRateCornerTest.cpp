#include "tests/support/ProcessorHarness.h"

#include "engine/CircuitStepLimit.h"
#include "engine/PreampCircuit.h"
#include "processor/ParameterTable.h"
#include "tests/support/SettledValues.h"

#include <random>

// Below 22.05 kHz the forward-Euler steps of the circuit diverge in corners of the component
// ranges (a time constant such as Ck * Rk near the sample period). The processor must still
// hand the host bounded, finite audio there.

using namespace testing_support;

namespace
{
// Every float parameter at one of its range ends, the switch on.
void setRandomCorner (GlowstageAudioProcessor& p, std::mt19937& rng)
{
    for (int i = 1; i < 17; ++i)
        p.getParameters()[i]->setValueNotifyingHost (std::uniform_int_distribution<int> (0, 1) (rng) ? 1.0f : 0.0f);
}

// The same settings through the bare stages, without any containment: did the model diverge?
bool bareModelDiverges (const GlowstageAudioProcessor& p, float fs, const std::vector<float>& input)
{
    using glowstage::TriodeStage;
    auto first = TriodeStage::create (fs, 5.0f);
    auto second = TriodeStage::create (fs, 7.0f);
    for (const float x : input)
    {
        const auto r1 = first.processSample (x * p.floatParameter (glowstage::driveIndex)->get(), p.floatParameter (glowstage::rinIndex)->get(), p.floatParameter (glowstage::cinIndex)->get(), p.floatParameter (glowstage::rg1Index)->get(), p.floatParameter (glowstage::ubIndex)->get(),
                                             p.floatParameter (glowstage::ra1Index)->get(), p.floatParameter (glowstage::ra1Index)->get(), p.floatParameter (glowstage::rk1Index)->get(), p.floatParameter (glowstage::ck1Index)->get());
        const float rs = first.outputResistance (r1.gridCathodeVoltage, r1.plateCathodeVoltage, p.floatParameter (glowstage::ra1Index)->get());
        const auto r2 = second.processSample (r1.plateVoltage, rs, p.floatParameter (glowstage::cmidIndex)->get(), p.floatParameter (glowstage::rg2Index)->get(), p.floatParameter (glowstage::ubIndex)->get(),
                                              p.floatParameter (glowstage::ra2Index)->get(), p.floatParameter (glowstage::ra2Index)->get(), p.floatParameter (glowstage::rk2Index)->get(), p.floatParameter (glowstage::ck2Index)->get());
        const float vo = second.processOutputCoupling (r2.plateVoltage, p.floatParameter (glowstage::rg3Index)->get(), p.floatParameter (glowstage::coutIndex)->get());
        if (! (std::fabs (vo) < glowstage::PreampCircuit::divergedOutputVoltage))
            return true;
    }
    return false;
}
} // namespace

TEST (LowRateCorners, OutputStaysFiniteAndBoundedWhereTheModelDiverges)
{
    for (const double rate : { 8000.0, 11025.0, 22050.0 })
    {
        std::mt19937 rng (static_cast<uint32_t> (rate));
        int diverging = 0;
        const int corners = 40;
        const int length = static_cast<int> (rate / 4);

        for (int corner = 0; corner < corners; ++corner)
        {
            auto p = makeProcessor (1, 1);
            setRandomCorner (*p, rng);
            p->prepareToPlay (rate, 512);

            const auto input = noiseSamples ((size_t) length, (uint32_t) corner + 1);
            diverging += bareModelDiverges (*p, (float) rate, input) ? 1 : 0;

            juce::AudioBuffer<float> buffer (1, length);
            std::copy (input.begin(), input.end(), buffer.getWritePointer (0));
            process (*p, buffer);

            // |Vo| stays under the divergence limit, so the output under limit / drive * gain.
            const float bound = glowstage::PreampCircuit::divergedOutputVoltage / p->floatParameter (glowstage::driveIndex)->get() * p->floatParameter (glowstage::gainIndex)->get();
            for (int n = 0; n < length; ++n)
                ASSERT_LT (std::fabs (buffer.getSample (0, n)), bound) << rate << " Hz, corner " << corner << ", sample " << n;
            ASSERT_TRUE (std::isfinite (p->cathodeVoltage1.load()) && std::isfinite (p->cathodeVoltage2.load()));
        }

        std::printf ("%.0f Hz: the bare model diverges in %d of %d random corners\n", rate, diverging, corners);
        if (rate < 10000.0)
            EXPECT_GT (diverging, 0) << "the fixture no longer reaches a diverging corner";
    }
}

// Where one forward-Euler step of the host's period is unstable for the component values, the
// circuit takes each sample in equal sub-steps that are stable. Its output is then bounded and
// follows the circuit as it runs at a high rate; at 44.1 kHz and up no setting needs sub-steps,
// and nothing changes there.
namespace
{
struct CornerCase
{
    const char* name;
    std::vector<std::pair<int, float>> values; // parameter index, plain value
    double toleranceDb;
};

// With every network at its fastest, three high-passes near 3 kHz leave the tone 20 dB down,
// where the images of the interpolated input (which alias back onto the tone) weigh several
// dB; the model itself at 48 kHz is 0.4 dB off the high rate there.
constexpr double extremeToleranceDb = 8.0;

// clang-format off
const CornerCase cornerCases[] = {
    { "output_coupling", { { glowstage::coutIndex, 1e-10f }, { glowstage::rg3Index, 500000.0f }, { glowstage::gainIndex, 1.0f } }, 1.0 },
    { "first_cathode", { { glowstage::ck1Index, 1e-6f }, { glowstage::rk1Index, 50.0f }, { glowstage::ra1Index, 1000.0f },
                         { glowstage::ubIndex, 300.0f }, { glowstage::gainIndex, 0.1f } }, 1.0 },
    { "second_cathode", { { glowstage::ck2Index, 1e-6f }, { glowstage::rk2Index, 50.0f }, { glowstage::ra2Index, 1000.0f },
                          { glowstage::ubIndex, 300.0f }, { glowstage::gainIndex, 0.1f } }, 1.0 },
    { "input_network", { { glowstage::cinIndex, 1e-10f }, { glowstage::rinIndex, 10000.0f }, { glowstage::rg1Index, 500000.0f } }, 1.0 },
    { "coupling_network", { { glowstage::cmidIndex, 1e-10f }, { glowstage::rg2Index, 500000.0f } }, 1.0 },
    { "every_network_fast", { { glowstage::coutIndex, 1e-10f }, { glowstage::rg3Index, 500000.0f }, { glowstage::ck1Index, 1e-6f },
                              { glowstage::rk1Index, 50.0f }, { glowstage::ck2Index, 1e-6f }, { glowstage::rk2Index, 50.0f },
                              { glowstage::ra1Index, 1000.0f }, { glowstage::ra2Index, 1000.0f }, { glowstage::cinIndex, 1e-10f },
                              { glowstage::rinIndex, 10000.0f }, { glowstage::rg1Index, 500000.0f }, { glowstage::cmidIndex, 1e-10f },
                              { glowstage::rg2Index, 500000.0f }, { glowstage::ubIndex, 300.0f }, { glowstage::gainIndex, 0.3f } },
      extremeToleranceDb },
};
// clang-format on

constexpr double referenceRate = 192000.0;
constexpr double toneFrequency = 1000.0;
constexpr double toneSeconds = 0.5;

std::unique_ptr<GlowstageAudioProcessor> preparedCorner (const CornerCase& c, double rate)
{
    auto p = makeProcessor (1, 1);
    for (const auto& [index, value] : c.values)
        *dynamic_cast<juce::AudioParameterFloat*> (p->getParameters()[index]) = value;
    p->prepareToPlay (rate, 512);
    return p;
}

std::vector<float> tone (double rate)
{
    std::vector<float> x ((size_t) (toneSeconds * rate));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (0.25 * std::sin (2.0 * 3.14159265358979323846 * toneFrequency * (double) n / rate));
    return x;
}

std::vector<float> render (GlowstageAudioProcessor& p, const std::vector<float>& input)
{
    std::vector<float> output (input);
    for (size_t done = 0; done < output.size(); done += 512)
    {
        const int n = (int) std::min<size_t> (512, output.size() - done);
        float* channels[] = { output.data() + done };
        juce::AudioBuffer<float> view (channels, 1, n);
        process (p, view);
    }
    return output;
}

// Amplitude of the tone and RMS of everything, over the second half (whole periods of the tone).
struct Measure
{
    double toneAmplitude, rms;
};

Measure measure (const std::vector<float>& y, double rate)
{
    const auto period = rate / toneFrequency;
    const auto cycles = (size_t) std::floor ((double) y.size() / 2.0 / period);
    const auto count = (size_t) std::lround ((double) cycles * period);
    const size_t start = y.size() - count;
    double re = 0.0, im = 0.0, power = 0.0;
    for (size_t n = start; n < y.size(); ++n)
    {
        const double phase = 2.0 * 3.14159265358979323846 * toneFrequency * (double) (n - start) / rate;
        re += y[n] * std::cos (phase);
        im += y[n] * std::sin (phase);
        power += (double) y[n] * y[n];
    }
    return { 2.0 * std::hypot (re, im) / (double) count, std::sqrt (power / (double) count) };
}

struct LowRateCase
{
    const CornerCase* corner;
    double rate;
};

std::vector<LowRateCase> lowRateCases()
{
    std::vector<LowRateCase> cases;
    for (const auto& corner : cornerCases)
        for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0 })
            cases.push_back ({ &corner, rate });
    return cases;
}

[[maybe_unused]] void PrintTo (const LowRateCase& c, std::ostream* os) { *os << c.corner->name << " at " << c.rate << " Hz"; }

class LowRateCorner : public ::testing::TestWithParam<LowRateCase>
{};
} // namespace

TEST_P (LowRateCorner, FollowsTheCircuitAtAHighRate)
{
    const auto& c = GetParam();
    auto low = preparedCorner (*c.corner, c.rate);
    auto high = preparedCorner (*c.corner, referenceRate);

    const auto highRate = render (*high, tone (referenceRate));
    const auto reference = measure (highRate, referenceRate);
    double highestPeak = 0.0;
    for (const float x : highRate)
        highestPeak = std::max (highestPeak, (double) std::fabs (x));
    const auto y = render (*low, tone (c.rate));
    const auto actual = measure (y, c.rate);

    // No sample beyond what the circuit gives at the high rate, start transient included.
    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_TRUE (std::isfinite (y[n]) && std::fabs (y[n]) < 1.25 * highestPeak) << "sample " << n << " = " << y[n];

    std::printf ("%-20s %6.0f Hz: tone %.5f (at %.0f Hz %.5f), rms %.5f (%.5f)\n", c.corner->name, c.rate,
                 actual.toneAmplitude, referenceRate, reference.toneAmplitude, actual.rms, reference.rms);
    const double tolerance = c.corner->toleranceDb;
    EXPECT_NEAR (20.0 * std::log10 (actual.toneAmplitude / reference.toneAmplitude), 0.0, tolerance) << "tone level, dB";
    EXPECT_NEAR (20.0 * std::log10 (actual.rms / reference.rms), 0.0, tolerance) << "RMS level, dB";
}

INSTANTIATE_TEST_SUITE_P (Corners, LowRateCorner, ::testing::ValuesIn (lowRateCases()),
                          [] (const auto& info) {
                              return std::string (info.param.corner->name) + "_" + std::to_string ((int) info.param.rate);
                          });

// At 44.1 kHz and up one step is stable for every setting: every corner of the ranges takes one
// step per sample...
TEST (LowRateCorners, NoSettingNeedsSubStepsAtFortyFourPointOneKilohertzAndUp)
{
    using glowstage::parameterTable;
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        int checked = 0;
        for (uint32_t corner = 0; corner < (1u << 16); ++corner)
        {
            float v[17];
            for (int i = 1; i < 17; ++i)
                v[i] = (corner >> (i - 1)) & 1u ? parameterTable[(size_t) i].end : parameterTable[(size_t) i].start;
            const auto values = settledValues ([&v] (glowstage::ParameterIndex i) { return v[i]; });
            ASSERT_EQ (glowstage::CircuitStepLimit::subStepsFor (values, (float) rate, glowstage::TriodeStage::defaultPlateFactor), 1)
                << rate << " Hz, corner " << corner;
            ++checked;
        }
        EXPECT_EQ (checked, 1 << 16);
    }
}

// ...and the processor's output there is, bit for bit, that of one forward-Euler step per sample.
TEST (LowRateCorners, NothingChangesAtFortyFourPointOneKilohertzAndUp)
{
    for (const auto& corner : cornerCases)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            SCOPED_TRACE (std::string (corner.name) + " at " + std::to_string ((int) rate) + " Hz");
            auto p = preparedCorner (corner, rate);
            const auto input = tone (rate);
            const auto y = render (*p, input);

            // The processor flushes denormals, so the reference does too.
            const juce::ScopedNoDenormals noDenormals;
            auto first = glowstage::TriodeStage::create ((float) rate, glowstage::PreampCircuit::firstStageStartVoltage);
            auto second = glowstage::TriodeStage::create ((float) rate, glowstage::PreampCircuit::secondStageStartVoltage);
            const auto values = settledValues ([&p] (glowstage::ParameterIndex i) {
                return p->floatParameters[(size_t) i - 1]->get();
            });
            for (int n = 0; n < GlowstageAudioProcessor::warmUpBlockLength * GlowstageAudioProcessor::warmUpBlockCount; ++n)
                glowstage::PreampCircuit::processSample (first, second, values, 0.0f);

            for (size_t n = 0; n < input.size(); ++n)
                ASSERT_EQ (bitsOf (y[n]), bitsOf (glowstage::PreampCircuit::processSample (first, second, values, input[n])))
                    << "sample " << n;
        }
}
