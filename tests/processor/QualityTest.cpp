#include "tests/support/ProcessorHarness.h"

#include "engine/PreampCircuit.h"
#include "processor/QualityOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

// The real-time quality: the circuit between oversampling filters at 2x, 4x and 8x, the output
// exactly as late as the host is told, the gain of 1x, and the folded harmonics far lower.

using namespace testing_support;

namespace
{
constexpr int qualityFactors[] = { 2, 4, 8 };
constexpr double qualityRates[] = { 44100.0, 48000.0, 96000.0 };

std::unique_ptr<GlowstageAudioProcessor> makeAtQuality (int factor, double rate, int channels = 1)
{
    auto p = makeProcessor (channels, channels);
    p->setQuality (factor);
    p->prepareToPlay (rate, 512);
    return p;
}

// The input through the processor in 512-sample blocks; mono.
std::vector<float> run (GlowstageAudioProcessor& p, const std::vector<float>& input, int blockSize = 512)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (1, blockSize);
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int count = (int) std::min<size_t> ((size_t) blockSize, input.size() - start);
        buffer.setSize (1, count, false, false, true);
        std::copy_n (input.begin() + (std::ptrdiff_t) start, count, buffer.getWritePointer (0));
        process (p, buffer);
        std::copy_n (buffer.getReadPointer (0), count, output.begin() + (std::ptrdiff_t) start);
    }
    return output;
}

std::vector<float> sine (double frequency, double rate, float level, int length, double phase = 0.0)
{
    std::vector<float> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / rate + phase);
    return x;
}

// The level of one frequency over a whole number of its periods (a single DFT bin).
double levelAt (const std::vector<float>& y, size_t start, size_t length, double frequency, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double w = juce::MathConstants<double>::twoPi * frequency * (double) n / rate;
        re += y[start + n] * std::cos (w);
        im -= y[start + n] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) length;
}

// The worst folded harmonic relative to the fundamental, in dB: harmonics above half the rate
// land at |k f - m fs|; lines that fall on a true harmonic are left out.
double worstAliasDbc (const std::vector<float>& y, size_t start, size_t length, double f0, double rate)
{
    const double fundamental = levelAt (y, start, length, f0, rate);
    double worst = 0.0;
    for (int k = 2; k <= 40; ++k)
    {
        const double harmonic = k * f0;
        if (harmonic < rate / 2)
            continue;
        double folded = std::fmod (harmonic, rate);
        if (folded > rate / 2)
            folded = rate - folded;
        bool onHarmonic = folded < 20.0;
        for (double h = f0; h < rate / 2; h += f0)
            onHarmonic = onHarmonic || std::abs (folded - h) < 1.0;
        if (! onHarmonic)
            worst = std::max (worst, levelAt (y, start, length, folded, rate));
    }
    return 20.0 * std::log10 (std::max (worst, 1e-12) / fundamental);
}

// The median over four sub-sample start phases of the tone.
double medianAliasDbc (int factor, double f0, double rate, float level)
{
    std::vector<double> floors;
    for (int offset = 0; offset < 4; ++offset)
    {
        auto p = makeAtQuality (factor, rate);
        const int length = (int) rate;
        const double phase = juce::MathConstants<double>::twoPi * f0 / rate * (offset / 4.0);
        const auto y = run (*p, sine (f0, rate, level, length + (int) rate / 4, phase));
        floors.push_back (worstAliasDbc (y, (size_t) rate / 4, (size_t) length, f0, rate));
    }
    std::sort (floors.begin(), floors.end());
    return (floors[1] + floors[2]) / 2;
}
} // namespace

TEST (Quality, DefaultIsOneTimesWithNoLatency)
{
    auto p = makePrepared (2, 48000.0);
    EXPECT_EQ (p->getQuality(), 1);
    EXPECT_EQ (p->getRenderQuality(), 0);
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_EQ (p->getActiveFactor(), 1);

    // Anything but a factor changes nothing.
    for (const int wrong : { 0, 3, -2, 16 })
    {
        p->setQuality (wrong);
        EXPECT_EQ (p->getQuality(), 1) << wrong;
    }
    p->setRenderQuality (3);
    EXPECT_EQ (p->getRenderQuality(), 0);
}

TEST (Quality, ReportedLatencyIsTheImpulseDelay)
{
    for (const int factor : qualityFactors)
    {
        for (const double rate : qualityRates)
        {
            SCOPED_TRACE (juce::String (factor) + "x at " + juce::String (rate) + " Hz");
            const int latency = QualityOversampler::latencyFor (factor);
            auto p = makeAtQuality (factor, rate);
            ASSERT_GT (latency, 0);
            EXPECT_EQ (p->getLatencySamples(), latency);
            EXPECT_EQ (p->getQualityLatency(), latency);

            // With the circuit switched off only the filters act: an impulse comes out with its
            // centre of gravity (the delay of everything well below the top of the band) exactly
            // `latency` samples late; the minimum-phase filters put its peak there or one later.
            *p->bypassState = false;
            std::vector<float> impulse (2048, 0.0f);
            impulse[100] = 1.0f;
            const auto y = run (*p, impulse);
            const auto peak = std::max_element (y.begin(), y.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); });
            EXPECT_GE (peak - y.begin(), 100 + latency);
            EXPECT_LE (peak - y.begin(), 100 + latency + 1);
            double sum = 0.0, moment = 0.0;
            for (size_t n = 0; n < y.size(); ++n)
            {
                sum += y[n];
                moment += y[n] * (double) n;
            }
            EXPECT_NEAR (sum, 1.0, 1e-3);
            EXPECT_NEAR (moment / sum, 100.0 + latency, 0.05);

            // With the circuit on, the output lines up with that of 1x at exactly that lag.
            *p->bypassState = true;
            auto plain = makePrepared (1, rate);
            std::vector<float> x ((size_t) rate / 2);
            for (size_t n = 0; n < x.size(); ++n)
                x[n] = 0.05f * (float) (std::sin (n * 2 * juce::MathConstants<double>::pi * 110.0 / rate) + std::sin (n * 2 * juce::MathConstants<double>::pi * 730.0 / rate));
            const auto oversampled = run (*p, x);
            const auto reference = run (*plain, x);
            int bestLag = -1;
            double bestError = 1e300;
            for (int lag = 0; lag < 80; ++lag)
            {
                double error = 0.0;
                for (size_t n = 4000; n + (size_t) lag < x.size(); ++n)
                    error += std::pow (oversampled[n + (size_t) lag] - reference[n], 2.0);
                if (error < bestError)
                {
                    bestError = error;
                    bestLag = lag;
                }
            }
            EXPECT_EQ (bestLag, latency);
        }
    }
}

// The host's bypass keeps the dry signal as late as the processed output: a host's delay
// compensation then keeps it in time, and a bypass starting after processed blocks continues
// the input without a gap or a repeat. At 1x the bypass passes the input unchanged.
TEST (Quality, HostBypassIsAsLateAsTheOutput)
{
    for (const int factor : { 1, 2, 4, 8 })
    {
        SCOPED_TRACE (juce::String (factor) + "x");
        auto p = makeAtQuality (factor, 48000.0, 2);
        const int latency = p->getLatencySamples();
        EXPECT_EQ (latency, QualityOversampler::latencyFor (factor));

        constexpr int block = 256;
        auto inputAt = [] (int channel, int n) { return (float) (channel + 1) * (float) (n + 1) / 4096.0f; };
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        // Two processed blocks, then two bypassed ones.
        for (int b = 0; b < 4; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < block; ++n)
                    buffer.setSample (c, n, inputAt (c, b * block + n));
            if (b < 2)
            {
                p->processBlock (buffer, midi);
                continue;
            }
            p->processBlockBypassed (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < block; ++n)
                    ASSERT_EQ (buffer.getSample (c, n), inputAt (c, b * block + n - latency)) << "channel " << c << ", block " << b << ", sample " << n;
        }
    }
}

TEST (Quality, GainOfAQuietToneIsThatOfOneTimes)
{
    for (const double rate : qualityRates)
    {
        auto plain = makePrepared (1, rate);
        const auto x = sine (1000.0, rate, 0.1f, (int) rate);
        const auto reference = run (*plain, x);
        const size_t start = (size_t) rate / 4, length = (size_t) rate / 2;
        const double referenceLevel = levelAt (reference, start, length, 1000.0, rate);

        for (const int factor : qualityFactors)
        {
            auto p = makeAtQuality (factor, rate);
            const auto y = run (*p, x);
            const double difference = 20.0 * std::log10 (levelAt (y, start + (size_t) p->getLatencySamples(), length, 1000.0, rate) / referenceLevel);
            std::printf ("%gx at %.0f Hz: 1 kHz at 0.1 V %+.4f dB against 1x\n", (double) factor, rate, difference);
            EXPECT_NEAR (difference, 0.0, 0.05) << factor << "x at " << rate << " Hz";
        }
    }
}

TEST (Quality, FoldedHarmonicsFallWithTheFactor)
{
    // Better than 1x by at least this much at 48 kHz, 1 V: measured 11.5 / 19.5 / 38 dB at 5 kHz
    // and 12 / 30.5 / 36 dB at 9 kHz, less a margin.
    struct Case
    {
        double frequency;
        int factor;
        double leastGain;
    };
    const Case cases[] = {
        { 5000.0, 2, 8.0 },
        { 5000.0, 4, 15.0 },
        { 5000.0, 8, 35.0 },
        { 9000.0, 2, 8.0 },
        { 9000.0, 4, 20.0 },
        { 9000.0, 8, 28.0 },
    };

    const double rate = 48000.0;
    for (const double f0 : { 5000.0, 9000.0 })
    {
        const double plain = medianAliasDbc (1, f0, rate, 1.0f);
        std::printf ("%.0f Hz at 1 V, 1x: worst folded line %.1f dBc\n", f0, plain);
        for (const auto& c : cases)
        {
            if (c.frequency != f0)
                continue;
            const double floor = medianAliasDbc (c.factor, f0, rate, 1.0f);
            std::printf ("%.0f Hz at 1 V, %dx: worst folded line %.1f dBc\n", f0, c.factor, floor);
            EXPECT_LT (floor, plain - c.leastGain) << f0 << " Hz at " << c.factor << "x";
        }
    }
}

TEST (Quality, WarmUpSettlesTheCircuitAsAtOneTimes)
{
    auto plain = makePrepared (2, 48000.0);
    for (const int factor : qualityFactors)
    {
        auto p = makeAtQuality (factor, 48000.0, 2);
        EXPECT_NEAR (p->cathodeVoltage1.load(), plain->cathodeVoltage1.load(), 0.01) << factor;
        EXPECT_NEAR (p->cathodeVoltage2.load(), plain->cathodeVoltage2.load(), 0.01) << factor;
        EXPECT_LT (processSilence (*p, 2, 4096), 1e-6f) << factor;
        // The smoothers keep their time in seconds: the step covers 1/factor of it.
        EXPECT_FLOAT_EQ (p->ubSmoother->coefficient * (float) factor, plain->ubSmoother->coefficient) << factor;
        EXPECT_FLOAT_EQ (p->stage1[0]->sampleRate, 48000.0f * (float) factor) << factor;
    }
}

TEST (Quality, RenderQualityPadsRealTimeToTheLargerLatency)
{
    // 1x in real time, 4x offline: the host is told 4x's latency, and the 1x output is that
    // same 1x output delayed by exactly that much, bit for bit.
    auto padded = makeProcessor (1, 1);
    padded->setRenderQuality (4);
    padded->prepareToPlay (48000.0, 512);
    const int latency = QualityOversampler::latencyFor (4);
    EXPECT_EQ (padded->getLatencySamples(), latency);
    EXPECT_EQ (padded->getActiveFactor(), 1);

    auto plain = makePrepared (1, 48000.0);
    std::vector<float> x (20000);
    Noise noise (7);
    for (auto& v : x)
        v = noise.next();
    const auto y = run (*padded, x);
    const auto reference = run (*plain, x);
    for (size_t n = 0; n + (size_t) latency < x.size(); ++n)
        ASSERT_EQ (y[n + (size_t) latency], reference[n]) << n;

    // Offline the render quality runs, with the same latency.
    auto offline = makeProcessor (1, 1);
    offline->setRenderQuality (8);
    offline->setQuality (2);
    offline->setNonRealtime (true);
    offline->prepareToPlay (48000.0, 512);
    EXPECT_EQ (offline->getActiveFactor(), 8);
    EXPECT_EQ (offline->getLatencySamples(), std::max (QualityOversampler::latencyFor (8), QualityOversampler::latencyFor (2)));
}

TEST (Quality, SwitchWithoutPreparationFadesAtABlockBoundary)
{
    // A host that does not prepare again after the latency changed: the factor changes at a
    // block boundary, faded out and in, with no step beyond the signal's own.
    for (const auto& change : { std::pair { 1, 4 }, std::pair { 8, 2 }, std::pair { 2, 1 } })
    {
        SCOPED_TRACE (juce::String (change.first) + "x to " + juce::String (change.second) + "x");
        auto p = makeAtQuality (change.first, 48000.0);
        const auto x = sine (220.0, 48000.0, 0.5f, 48128);
        std::vector<float> y (x.size());
        juce::AudioBuffer<float> buffer (1, 256);
        float steadyPeak = 0.0f, switchPeak = 0.0f;
        for (size_t start = 0; start < x.size(); start += 256)
        {
            if (start == 24064)
                p->setQuality (change.second);
            std::copy_n (x.begin() + (std::ptrdiff_t) start, 256, buffer.getWritePointer (0));
            process (*p, buffer);
            std::copy_n (buffer.getReadPointer (0), 256, y.begin() + (std::ptrdiff_t) start);
            (start < 24064 ? steadyPeak : switchPeak) = std::max (start < 24064 ? steadyPeak : switchPeak,
                                                                  buffer.getMagnitude (0, 0, 256));
        }
        EXPECT_EQ (p->getActiveFactor(), change.second);
        EXPECT_EQ (p->getLatencySamples(), QualityOversampler::latencyFor (change.second));
        EXPECT_LT (switchPeak, steadyPeak * 1.1f);
        EXPECT_TRUE (std::all_of (y.begin(), y.end(), [] (float v) { return std::isfinite (v); }));

        // The largest step from one sample to the next stays that of the steady signal.
        float steadyStep = 0.0f, switchStep = 0.0f;
        for (size_t n = 12000; n + 1 < y.size(); ++n)
            (n < 24064 ? steadyStep : switchStep) = std::max (n < 24064 ? steadyStep : switchStep, std::fabs (y[n + 1] - y[n]));
        EXPECT_LT (switchStep, steadyStep * 1.5f);
    }
}

TEST (Quality, CornersStayFiniteAndBoundedAtLowRates)
{
    for (const int factor : qualityFactors)
    {
        for (const double rate : { 8000.0, 22050.0 })
        {
            std::mt19937 rng ((uint32_t) rate + (uint32_t) factor);
            for (int corner = 0; corner < 12; ++corner)
            {
                auto p = makeProcessor (1, 1);
                for (int i = 1; i < 17; ++i)
                    p->getParameters()[i]->setValueNotifyingHost (std::uniform_int_distribution<int> (0, 1) (rng) ? 1.0f : 0.0f);
                p->setQuality (factor);
                p->prepareToPlay (rate, 512);

                std::vector<float> x ((size_t) rate / 4);
                Noise noise ((uint32_t) corner + 1);
                for (auto& v : x)
                    v = noise.next();
                const auto y = run (*p, x);

                // The filters may ring past the circuit's own limit by their overshoot.
                const float bound = 2.0f * glowstage::PreampCircuit::divergedOutputVoltage / p->floatParameter (glowstage::driveIndex)->get() * p->floatParameter (glowstage::gainIndex)->get();
                for (size_t n = 0; n < y.size(); ++n)
                    ASSERT_LT (std::fabs (y[n]), bound) << factor << "x, " << rate << " Hz, corner " << corner << ", sample " << n;
            }
        }
    }
}
