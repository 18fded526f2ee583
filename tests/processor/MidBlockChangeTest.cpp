#include "tests/support/ProcessorHarness.h"

#include "engine/CircuitStepLimit.h"
#include "engine/PreampCircuit.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterTable.h"
#include "tests/support/SettledValues.h"

#include <string>

// A setting that needs sub-steps may arrive in the middle of a block the block kernels took at one
// step per sample (a host automating from another thread, the editor's knobs). From that step on
// the block must take the sub-steps, exactly as if the change had come at a block boundary.

using namespace testing_support;

namespace
{
/** The processor's own parameters, except that from the chosen sample of each channel's block
    on one of them reads as another value: a change at a chosen step. */
class ChangeAtSample final : public glowstage::ParameterSource
{
public:
    ChangeAtSample (const GlowstageAudioProcessor& p, int blockLength, int sample, float glowstage::ParameterReading::*field,
                    float value)
        : host (p), length (blockLength), from (sample), changed (field), after (value)
    {
    }

    void read (glowstage::ParameterReading& r) noexcept override
    {
        host.read (r);
        if (reads++ % length >= from)
            r.*changed = after;
    }

private:
    ParameterReader host;
    int length, from;
    float glowstage::ParameterReading::*changed;
    float after;
    int reads = 0;
};

struct Change
{
    const char* name;
    std::vector<std::pair<int, float>> setting; // parameter index, plain value, set before the block
    int index;                                  // the parameter that changes inside the block
    float glowstage::ParameterReading::*field;
    float after;
    double rate;
};

// The output coupling faster than one sample (Cout Rg3 = 50 us) from 8 to 16 kHz; at 22.05 kHz
// it is still slower, and a cathode bypass capacitor taken to its smallest crosses the limit.
const std::vector<std::pair<int, float>> fastCoupling = { { glowstage::rg3Index, 500000.0f }, { glowstage::gainIndex, 1.0f } };
const std::vector<std::pair<int, float>> fastCathode = { { glowstage::rk1Index, 50.0f },
                                                         { glowstage::ra1Index, 1000.0f },
                                                         { glowstage::ubIndex, 300.0f },
                                                         { glowstage::gainIndex, 0.1f } };
using R = glowstage::ParameterReading;
// clang-format off
const Change changes[] = {
    { "cout", fastCoupling, glowstage::coutIndex, &R::cout, 1e-10f, 8000.0 },
    { "cout", fastCoupling, glowstage::coutIndex, &R::cout, 1e-10f, 11025.0 },
    { "cout", fastCoupling, glowstage::coutIndex, &R::cout, 1e-10f, 16000.0 },
    { "ck1", fastCathode, glowstage::ck1Index, &R::ck1, 1e-6f, 22050.0 },
    { "ck1", fastCathode, glowstage::ck1Index, &R::ck1, 1e-6f, 8000.0 },
};
// clang-format on

constexpr int blockLength = 512;
constexpr int blocks = 6;
constexpr int changeBlock = 2;

void setPlain (GlowstageAudioProcessor& p, int index, float value)
{
    *dynamic_cast<juce::AudioParameterFloat*> (p.getParameters()[index]) = value;
}

std::unique_ptr<GlowstageAudioProcessor> prepared (const Change& c, int channels)
{
    auto p = makeProcessor (channels, channels);
    for (const auto& [index, value] : c.setting)
        setPlain (*p, index, value);
    p->prepareToPlay (c.rate, blockLength);
    return p;
}

glowstage::StepValues valuesOf (const GlowstageAudioProcessor& p)
{
    return settledValues ([&p] (glowstage::ParameterIndex i) {
        return p.floatParameters[(size_t) i - 1]->get();
    });
}

int subStepsOf (const GlowstageAudioProcessor& p, double rate)
{
    return glowstage::CircuitStepLimit::subStepsFor (valuesOf (p), (float) rate, glowstage::TriodeStage::defaultPlateFactor);
}

enum class Where
{
    insideTheBlock, // through the source
    atABoundary,    // the block split at the sample
    heldThroughout  // the new value set before preparation
};

/** Six blocks of a tone; in block changeBlock the parameter changes at the given sample. */
std::vector<float> render (const Change& c, int channels, int sample, Where where)
{
    auto p = prepared (c, channels);
    if (where == Where::heldThroughout)
    {
        setPlain (*p, c.index, c.after);
        p->prepareToPlay (c.rate, blockLength);
    }
    else
    {
        EXPECT_EQ (subStepsOf (*p, c.rate), 1) << "one step is stable before the change";
    }

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (channels, blockLength);
    for (int block = 0; block < blocks; ++block)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < blockLength; ++n)
                buffer.setSample (ch, n,
                                  (float) (0.25 * std::sin (2.0 * 3.14159265358979323846 * 440.0 * (double) (block * blockLength + n) / c.rate + ch)));

        if (block != changeBlock || where == Where::heldThroughout)
        {
            process (*p, buffer);
        }
        else if (where == Where::atABoundary)
        {
            float* heads[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
            float* tails[2] = { heads[0] + sample, heads[1] + sample };
            juce::AudioBuffer<float> head (heads, channels, sample), tail (tails, channels, blockLength - sample);
            process (*p, head);
            setPlain (*p, c.index, c.after);
            process (*p, tail);
        }
        else
        {
            ChangeAtSample source (*p, blockLength, sample, c.field, c.after);
            p->kernelSourceForTests = &source;
            process (*p, buffer);
            p->kernelSourceForTests = nullptr;
            setPlain (*p, c.index, c.after); // the blocks after read the new value themselves
        }

        for (int ch = 0; ch < channels; ++ch)
            for (int n = 0; n < blockLength; ++n)
                out.push_back (buffer.getSample (ch, n));
    }
    EXPECT_GT (subStepsOf (*p, c.rate), 1) << "the change crosses the one-step limit";
    return out;
}
} // namespace

TEST (MidBlockChange, TakesSubStepsFromTheChangedSampleOnAsAtABlockBoundary)
{
    for (const auto& c : changes)
        for (const int channels : { 1, 2 })
            for (const int sample : { 1, 200, 511 })
            {
                const std::string name = std::string (c.name) + " at " + std::to_string ((int) c.rate) + " Hz, "
                                         + std::to_string (channels) + " channel(s), sample " + std::to_string (sample);
                const auto inside = render (c, channels, sample, Where::insideTheBlock);
                const auto atBoundary = render (c, channels, sample, Where::atABoundary);
                const auto held = render (c, channels, sample, Where::heldThroughout);
                ASSERT_EQ (inside.size(), atBoundary.size());

                // Bounded as the circuit is: within twice the peak of either setting held (a
                // diverging block reached the containment limit, 1000 V at the output).
                float heldPeak = 0.0f;
                for (size_t n = 0; n < held.size(); ++n)
                    heldPeak = std::max ({ heldPeak, std::fabs (held[n]), n < held.size() / 3 ? std::fabs (inside[n]) : 0.0f });
                float peak = 0.0f;
                int mismatches = 0;
                for (size_t n = 0; n < inside.size(); ++n)
                {
                    ASSERT_TRUE (std::isfinite (inside[n])) << name << ", sample " << n;
                    peak = std::max (peak, std::fabs (inside[n]));
                    if (bitsOf (inside[n]) != bitsOf (atBoundary[n]) && ++mismatches <= 3)
                        ADD_FAILURE() << name << ", output sample " << n << ": " << inside[n] << " inside the block, "
                                      << atBoundary[n] << " at a block boundary";
                }
                EXPECT_EQ (mismatches, 0) << name;
                EXPECT_LT (peak, 2.0f * heldPeak) << name;
            }
}
