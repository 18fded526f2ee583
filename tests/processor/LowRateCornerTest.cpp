#include "ProcessorHarness.h"

#include "engine/PreampCircuit.h"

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
            const auto r1 = first.processSample (x * p.drive->get(), p.rin->get(), p.cin->get(), p.rg1->get(), p.ub->get(),
                                                 p.ra1->get(), p.ra1->get(), p.rk1->get(), p.ck1->get());
            const float rs = first.outputResistance (r1.gridCathodeVoltage, r1.plateCathodeVoltage, p.ra1->get());
            const auto r2 = second.processSample (r1.plateVoltage, rs, p.cmid->get(), p.rg2->get(), p.ub->get(),
                                                  p.ra2->get(), p.ra2->get(), p.rk2->get(), p.ck2->get());
            const float vo = second.processOutputCoupling (r2.plateVoltage, p.rg3->get(), p.cout->get());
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

            std::vector<float> input ((size_t) length);
            Noise noise ((uint32_t) corner + 1);
            for (auto& x : input)
                x = noise.next();
            diverging += bareModelDiverges (*p, (float) rate, input) ? 1 : 0;

            juce::AudioBuffer<float> buffer (1, length);
            std::copy (input.begin(), input.end(), buffer.getWritePointer (0));
            process (*p, buffer);

            // |Vo| stays under the divergence limit, so the output under limit / drive * gain.
            const float bound = glowstage::PreampCircuit::divergedOutputVoltage / p->drive->get() * p->gain->get();
            for (int n = 0; n < length; ++n)
                ASSERT_LT (std::fabs (buffer.getSample (0, n)), bound) << rate << " Hz, corner " << corner << ", sample " << n;
            ASSERT_TRUE (std::isfinite (p->cathodeVoltage1.load()) && std::isfinite (p->cathodeVoltage2.load()));
        }

        std::printf ("%.0f Hz: the bare model diverges in %d of %d random corners\n", rate, diverging, corners);
        if (rate < 10000.0)
            EXPECT_GT (diverging, 0) << "the fixture no longer reaches a diverging corner";
    }
}
