#include "bench/Workload.h"

#include "engine/ChannelPairKernel.h"
#include "engine/PreampCircuit.h"
#include "engine/TriodeStage.h"
#include "engine/VectorMath.h"
#include "processor/ParameterTable.h"
#include "tests/support/SettledValues.h"

#include <cmath>
#include <vector>

using namespace glowstage;

namespace glowstage_bench
{
namespace
{
    constexpr int engineBlock = 512;

    StepValues defaultValues()
    {
        return testing_support::defaultStepValues();
    }

    std::vector<float> noiseBlock (unsigned seed, float level)
    {
        return testing_support::noiseSamples (static_cast<size_t> (engineBlock), seed, level);
    }

    /** One channel's two records, settled on silence as a preparation leaves them. */
    struct Channel
    {
        Channel()
        {
            const auto values = defaultValues();
            for (int n = 0; n < 40960; ++n)
                PreampCircuit::processSample (first, second, values, 0.0f);
        }

        TriodeStage first = TriodeStage::create (static_cast<float> (benchRate), 5.0f);
        TriodeStage second = TriodeStage::create (static_cast<float> (benchRate), 7.0f);
    };

    /** The two stages wired together and nothing else: no fault checks, no parameter reads. */
    class StagePair final : public Workload
    {
    public:
        void run() override
        {
            const auto& p = values;
            for (int n = 0; n < engineBlock; ++n)
            {
                const float v = input[(size_t) n] * p.drive;
                const auto r1 = channel.first.processSample (v, p.rin, p.cin, p.rg1, p.ubSmoothed, p.ra1Smoothed, p.ra1, p.rk1, p.ck1);
                const float rs = channel.first.outputResistance (r1.gridCathodeVoltage, r1.plateCathodeVoltage, p.ra1);
                const auto r2 = channel.second.processSample (r1.plateVoltage, rs, p.cmid, p.rg2, p.ubSmoothed,
                                                              p.ra2Smoothed, p.ra2, p.rk2, p.ck2);
                const float vo = channel.second.processOutputCoupling (r2.plateVoltage, p.rg3, p.cout);
                output[(size_t) n] = (vo / p.drive) * p.gain;
            }
        }

    private:
        Channel channel;
        StepValues values = defaultValues();
        std::vector<float> input = noiseBlock (1, 0.25f);
        std::vector<float> output = std::vector<float> (engineBlock);
    };

    /** The circuit with its fault containment, one channel. */
    class Circuit final : public Workload
    {
    public:
        void run() override
        {
            for (int n = 0; n < engineBlock; ++n)
                output[(size_t) n] = PreampCircuit::processSample (channel.first, channel.second, values, input[(size_t) n]);
        }

    private:
        Channel channel;
        StepValues values = defaultValues();
        std::vector<float> input = noiseBlock (1, 0.25f);
        std::vector<float> output = std::vector<float> (engineBlock);
    };

    /** Two channels' circuits side by side. */
    class CircuitPair final : public Workload
    {
    public:
        void run() override
        {
            for (int n = 0; n < engineBlock; ++n)
            {
                float x0 = left[(size_t) n];
                float x1 = right[(size_t) n];
                ChannelPairKernel::processSamplePair (a.first, a.second, values, x0, b.first, b.second, values, x1);
                output[(size_t) n] = x0 + x1;
            }
        }

    private:
        Channel a, b;
        StepValues values = defaultValues();
        std::vector<float> left = noiseBlock (1, 0.25f);
        std::vector<float> right = noiseBlock (2, 0.25f);
        std::vector<float> output = std::vector<float> (engineBlock);
    };

    /** expf or logf of a block of the circuit's kind of arguments, through the library one value
        at a time or through the start-up choice of vector build; "frames" are values here. */
    class Maths final : public Workload
    {
    public:
        Maths (bool exponential, bool library) : isExp (exponential), viaLibrary (library)
        {
            Noise noise (3);
            for (auto& x : input)
                x = exponential ? 10.0f * noise.next() : std::ldexp (1.0f + std::fabs (noise.next()), static_cast<int> (noise.next() * 40.0f));
        }

        void run() override
        {
            const VectorMath::Kernels k = VectorMath::kernelsOf (viaLibrary ? VectorMath::ExpLogBuild::library : VectorMath::active().build);
            (isExp ? k.exp : k.log) (input.data(), output.data(), engineBlock);
        }

    private:
        bool isExp, viaLibrary;
        std::vector<float> input = std::vector<float> (engineBlock);
        std::vector<float> output = std::vector<float> (engineBlock);
    };
} // namespace

std::vector<WorkloadSpec> engineWorkloads()
{
    return {
        { "engine/stage-pair", engineBlock, 1, [] { return std::make_unique<StagePair>(); }, {} },
        { "engine/circuit", engineBlock, 1, [] { return std::make_unique<Circuit>(); }, {} },
        { "engine/circuit-pair", engineBlock, 2, [] { return std::make_unique<CircuitPair>(); }, {} },
        { "maths/expf-library", engineBlock, 1, [] { return std::make_unique<Maths> (true, true); }, {} },
        { "maths/expf-vector", engineBlock, 1, [] { return std::make_unique<Maths> (true, false); }, {} },
        { "maths/logf-library", engineBlock, 1, [] { return std::make_unique<Maths> (false, true); }, {} },
        { "maths/logf-vector", engineBlock, 1, [] { return std::make_unique<Maths> (false, false); }, {} },
    };
}

} // namespace glowstage_bench
