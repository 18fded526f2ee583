#include "engine/StereoPreampCircuit.h"

#include <algorithm>
#include <cmath>

namespace glowstage
{

namespace
{
    // Every operation below repeats, lane by lane and in the same order, the arithmetic of
    // TriodeStage, solvePlateVoltage and PreampCircuit: the lanes are only interleaved, never
    // computed differently. The pair test holds the two to the same bits.
    constexpr int pair = 2;

    inline float currentCoefficient (float v) noexcept
    {
        const float exponential = std::exp (0.3388543f * v);
        return static_cast<float> (static_cast<double> (exponential) * 9.622e-12 + 1.227e-14);
    }

    inline void cubeRootPair (const float (&r)[2 * pair], float (&root)[2 * pair]) noexcept
    {
        float logs[2 * pair];
        for (int i = 0; i < 2 * pair; ++i)
            logs[i] = r[i] == 0.0f ? 0.0f : std::log (std::fabs (r[i]));

        for (int i = 0; i < 2 * pair; ++i)
        {
            if (r[i] == 0.0f)
            {
                root[i] = 0.0f;
                continue;
            }

            const float magnitude = std::exp (logs[i] * 0.33333334f);
            root[i] = r[i] < 0.0f ? -magnitude : magnitude;
        }
    }

    /** solvePlateVoltage for two lanes. */
    inline void solvePair (const float (&a)[pair], const float (&b)[pair], const float (&c)[pair],
                           const float (&d)[pair], float (&x)[pair]) noexcept
    {
        float e[pair];
        for (int l = 0; l < pair; ++l)
            e[l] = currentCoefficient (b[l]);

        double h[pair], g3[pair];
        float r[2 * pair]; // r1 of both lanes, then r2 of both lanes

        for (int l = 0; l < pair; ++l)
        {
            const double g = e[l] * a[l] * a[l] * a[l];
            h[l] = 3.0f * e[l] * b[l] * a[l] * a[l];
            const double f = 3.0f * e[l] * b[l] * b[l] * a[l] + c[l];
            const double q0 = e[l] * b[l] * b[l] * b[l] - d[l] * c[l];

            g3[l] = g * 3.0;
            const double g9 = g * 9.0;
            const double P = (f * g3[l] - h[l] * h[l]) / (g * g9);
            const double Q = (2.0 * h[l]) * h[l] * h[l] / (27.0 * g * g * g) - h[l] * f / (g3[l] * g) + q0 / g;

            const auto m = static_cast<float> (4.0 * P * P * P + Q * Q);
            const double S = m < 0.0f ? 0.0 : static_cast<double> (4.0f * std::sqrt (m));

            r[l] = static_cast<float> (-4.0 * Q + S);
            r[pair + l] = static_cast<float> (-4.0 * Q - S);
        }

        float root[2 * pair];
        cubeRootPair (r, root);

        for (int l = 0; l < pair; ++l)
        {
            const double root1 = root[l];
            const double root2 = root[pair + l];
            x[l] = static_cast<float> ((0.5 * root1 + 0.5 * root2) - h[l] / g3[l]);
        }
    }

    struct StageArguments
    {
        float vin[pair];
        float sourceResistance[pair];
        float couplingCapacitance[pair];
        float gridResistance[pair];
        float supplyVoltage[pair];
        float smoothedPlateResistance[pair];
        float plateResistance[pair];
        float cathodeResistance[pair];
        float cathodeCapacitance[pair];
    };

    struct StageResults
    {
        float vgk[pair];
        float vpk[pair];
        float va[pair];
    };

    /** TriodeStage::processSample for two lanes. */
    inline void processStagePair (TriodeStage* const (&stage)[pair], const StageArguments& in, StageResults& out) noexcept
    {
        float Vk[pair], a[pair], gL[pair], Vs[pair];

        for (int l = 0; l < pair; ++l)
        {
            TriodeStage& s = *stage[l];
            const float fs = s.sampleRate;
            const float T = s.samplePeriod;
            const float G = s.gridCurrentCoefficient;
            const float Rg = in.gridResistance[l];
            const float Rsrc = in.sourceResistance[l];
            const float Cc = in.couplingCapacitance[l];

            Vk[l] = s.cathodeVoltage;
            const float Vg = s.gridVoltage;

            const float dVk = (Vk[l] - s.lastCathodeVoltage) * fs;
            const float dVin = (in.vin[l] - s.lastInputVoltage) * fs;

            const float gridAboveCathode = Vg - Vk[l];
            const float sq = gridAboveCathode >= 0.0f ? std::sqrt (gridAboveCathode) : 0.0f;

            const float Y = G * 3.0f * Rg * Rsrc * sq;
            const float N = (2.0f * Rg * dVin + dVk * Y) * Cc - 2.0f * G * Rg * sq * sq * sq - 2.0f * Vg;
            const float D = (2.0f * (Rg + Rsrc) + Y) * Cc;
            const float newGridVoltage = (N / D) * T + Vg;

            s.lastCathodeVoltage = Vk[l];
            s.lastInputVoltage = in.vin[l];
            s.gridVoltage = newGridVoltage;

            out.vgk[l] = newGridVoltage - Vk[l];
            a[l] = s.plateFactor;
            gL[l] = 1.0f / in.smoothedPlateResistance[l];
            Vs[l] = in.supplyVoltage[l] - Vk[l];
        }

        solvePair (a, out.vgk, gL, Vs, out.vpk);

        for (int l = 0; l < pair; ++l)
        {
            TriodeStage& s = *stage[l];
            const float G = s.gridCurrentCoefficient;
            const float vgk = out.vgk[l];
            const float sg = vgk >= 0.0f ? std::sqrt (vgk) : 0.0f;

            const float cathodeCurrent = ((in.supplyVoltage[l] - Vk[l]) - out.vpk[l]) / in.plateResistance[l] + G * sg * sg * sg;
            out.va[l] = Vk[l] + out.vpk[l];

            const float Rk = in.cathodeResistance[l];
            const float alpha = s.samplePeriod / (in.cathodeCapacitance[l] * Rk);
            const float newCathodeVoltage = (s.cathodeTarget - s.cathodeState) * alpha + s.cathodeState;
            s.cathodeState = newCathodeVoltage;
            s.cathodeTarget = Rk * cathodeCurrent;
            s.cathodeVoltage = newCathodeVoltage;
        }
    }

    inline CircuitValues valuesFor (const ParameterReading& r, float ubSmoothed, float ra1Smoothed, float ra2Smoothed) noexcept
    {
        return { r.drive, r.gain, ubSmoothed, ra1Smoothed, ra2Smoothed, r.ra1, r.ra2, r.cin, r.cmid, r.cout,
                 r.ck1, r.ck2, r.rk1, r.rk2, r.rin, r.rg1, r.rg2, r.rg3 };
    }

    /** The step after which the lane's current run ends (or the end of the block). */
    inline int runEnd (const StereoPreampCircuit::Lane& lane, int to) noexcept
    {
        const int next = lane.run + 1;
        return next < lane.track->size() ? std::min (to, lane.track->startOf (next)) : to;
    }

    inline void seekRun (StereoPreampCircuit::Lane& lane, int step) noexcept
    {
        while (lane.run + 1 < lane.track->size() && lane.track->startOf (lane.run + 1) <= step)
            ++lane.run;
    }

    /** Steps of one lane alone, through the channel's own circuit. */
    void processLaneAlone (StereoPreampCircuit::Lane& lane, const ParameterReading& r, int from, int to) noexcept
    {
        const bool on = r.circuitOn != 0.0f;

        for (int n = from; n < to; ++n)
        {
            const float ubSmoothed = lane.ubSmoother.advance (r.ub);
            const float ra1Smoothed = lane.ra1Smoother.advance (r.ra1);
            const float ra2Smoothed = lane.ra2Smoother.advance (r.ra2);

            if (on)
                lane.samples[n] = PreampCircuit::processSample (*lane.first, *lane.second,
                                                                valuesFor (r, ubSmoothed, ra1Smoothed, ra2Smoothed),
                                                                lane.samples[n]);
        }

        lane.processedAny = lane.processedAny || (on && from < to);
    }

    struct Smoothers
    {
        ParameterSmoother& ub;
        ParameterSmoother& ra1;
        ParameterSmoother& ra2;
    };

    inline ParameterReading readStep (ParameterSource& source, const ParameterReading& previous, Smoothers& s) noexcept
    {
        const ParameterReading r = source.read (previous);
        s.ub.advance (r.ub);
        s.ra1.advance (r.ra1);
        s.ra2.advance (r.ra2);
        return r;
    }

    /** One step of one channel from a reading, with the smoothers already advanced for it. */
    inline void runStep (const StereoPreampCircuit::Channel& channel, const ParameterReading& r, const Smoothers& s,
                         int n, bool& processed) noexcept
    {
        if (r.circuitOn == 0.0f)
            return;

        channel.samples[n] = PreampCircuit::processSample (*channel.first, *channel.second,
                                                          valuesFor (r, s.ub.current, s.ra1.current, s.ra2.current),
                                                          channel.samples[n]);
        processed = true;
    }
} // namespace

void StereoPreampCircuit::processBlock (const Channel (&channels)[2], ParameterTrack& track0, ParameterTrack& track1,
                                        ParameterSmoother& ubSmoother, ParameterSmoother& ra1Smoother,
                                        ParameterSmoother& ra2Smoother, ParameterSource& source, int numSamples,
                                        bool (&processed)[2]) noexcept
{
    Smoothers smoothers { ubSmoother, ra1Smoother, ra2Smoother };
    ParameterTrack* const tracks[pair] = { &track0, &track1 };
    Lane lanes[pair];

    // Every reading of the block first, channel 0's steps and then channel 1's, advancing the
    // smoothers as the steps do; each lane starts from a copy of the smoothers as its block starts.
    int stoppedChannel = -1;
    int stoppedStep = numSamples;
    ParameterReading stoppedReading {};

    for (int c = 0; c < pair && stoppedChannel < 0; ++c)
    {
        auto& lane = lanes[c];
        lane.first = channels[c].first;
        lane.second = channels[c].second;
        lane.samples = channels[c].samples;
        lane.track = tracks[c];
        lane.ubSmoother = ubSmoother;
        lane.ra1Smoother = ra1Smoother;
        lane.ra2Smoother = ra2Smoother;
        tracks[c]->clear();

        ParameterReading reading {};
        for (int n = 0; n < numSamples; ++n)
        {
            reading = readStep (source, reading, smoothers);
            if (! tracks[c]->add (n, reading))
            {
                stoppedChannel = c;
                stoppedStep = n;
                stoppedReading = reading;
                break;
            }
        }
    }

    processed[0] = processed[1] = false;

    if (stoppedChannel < 0)
    {
        processSteps (&lanes[0], &lanes[1], 0, numSamples);
    }
    else
    {
        // More changes than the tracks hold: the steps read so far run side by side, the
        // rest one channel after the other, reading as they go.
        if (stoppedChannel == 0)
        {
            processSteps (&lanes[0], nullptr, 0, stoppedStep);
        }
        else
        {
            processSteps (&lanes[0], &lanes[1], 0, stoppedStep);
            processSteps (&lanes[0], nullptr, stoppedStep, numSamples);
        }

        const int c = stoppedChannel;
        runStep (channels[c], stoppedReading, smoothers, stoppedStep, processed[c]);

        ParameterReading reading = stoppedReading;
        for (int n = stoppedStep + 1; n < numSamples; ++n)
        {
            reading = readStep (source, reading, smoothers);
            runStep (channels[c], reading, smoothers, n, processed[c]);
        }

        if (c == 0)
        {
            reading = {};
            for (int n = 0; n < numSamples; ++n)
            {
                reading = readStep (source, reading, smoothers);
                runStep (channels[1], reading, smoothers, n, processed[1]);
            }
        }
    }

    for (int c = 0; c < pair; ++c)
        processed[c] = processed[c] || lanes[c].processedAny;
}

void StereoPreampCircuit::processSamplePair (TriodeStage& first0, TriodeStage& second0, const CircuitValues& p0, float& x0,
                                             TriodeStage& first1, TriodeStage& second1, const CircuitValues& p1, float& x1) noexcept
{
    const CircuitValues* const p[pair] = { &p0, &p1 };
    float* const x[pair] = { &x0, &x1 };

    StageArguments in;
    for (int l = 0; l < pair; ++l)
    {
        const float sample = std::isfinite (*x[l]) ? *x[l] : 0.0f;
        in.vin[l] = sample * p[l]->drive;
        in.sourceResistance[l] = p[l]->rin;
        in.couplingCapacitance[l] = p[l]->cin;
        in.gridResistance[l] = p[l]->rg1;
        in.supplyVoltage[l] = p[l]->ub;
        in.smoothedPlateResistance[l] = p[l]->ra1Smoothed;
        in.plateResistance[l] = p[l]->ra1;
        in.cathodeResistance[l] = p[l]->rk1;
        in.cathodeCapacitance[l] = p[l]->ck1;
    }

    TriodeStage* const first[pair] = { &first0, &first1 };
    StageResults r1;
    processStagePair (first, in, r1);

    float K[pair];
    for (int l = 0; l < pair; ++l)
        K[l] = currentCoefficient (r1.vgk[l]);

    for (int l = 0; l < pair; ++l)
    {
        // Output resistance of the first stage: the source resistance of the second.
        const float a = first[l]->plateFactor;
        const float w = a * r1.vpk[l] + r1.vgk[l];
        const float plateConductance = a * 3.0f * K[l] * w * w;
        const float tenPlateResistances = 10.0f / plateConductance;
        const float Ra = p[l]->ra1;

        in.vin[l] = r1.va[l];
        in.sourceResistance[l] = (tenPlateResistances * Ra) / (tenPlateResistances + Ra);
        in.couplingCapacitance[l] = p[l]->cmid;
        in.gridResistance[l] = p[l]->rg2;
        in.smoothedPlateResistance[l] = p[l]->ra2Smoothed;
        in.plateResistance[l] = p[l]->ra2;
        in.cathodeResistance[l] = p[l]->rk2;
        in.cathodeCapacitance[l] = p[l]->ck2;
    }

    TriodeStage* const second[pair] = { &second0, &second1 };
    StageResults r2;
    processStagePair (second, in, r2);

    for (int l = 0; l < pair; ++l)
    {
        TriodeStage& s = *second[l];
        const float vo = ((r2.va[l] - s.lastPlateVoltage) + s.outputVoltage)
                         - (s.samplePeriod / (p[l]->cout * p[l]->rg3)) * s.outputVoltage;
        s.outputVoltage = vo;
        s.lastPlateVoltage = r2.va[l];

        if (! PreampCircuit::isHealthy (*first[l], s))
        {
            PreampCircuit::rebuild (*first[l], s);
            *x[l] = 0.0f;
        }
        else
        {
            *x[l] = (vo / p[l]->drive) * p[l]->gain;
        }
    }
}

void StereoPreampCircuit::processSteps (Lane* lane0, Lane* lane1, int from, int to) noexcept
{
    if (lane0 == nullptr || lane1 == nullptr)
    {
        Lane* const lane = lane0 != nullptr ? lane0 : lane1;
        if (lane == nullptr)
            return;

        for (int n = from; n < to;)
        {
            seekRun (*lane, n);
            const int end = runEnd (*lane, to);
            processLaneAlone (*lane, lane->track->readingOf (lane->run), n, end);
            n = end;
        }
        return;
    }

    for (int n = from; n < to;)
    {
        seekRun (*lane0, n);
        seekRun (*lane1, n);
        const int end = std::min (runEnd (*lane0, to), runEnd (*lane1, to));
        const ParameterReading& r0 = lane0->track->readingOf (lane0->run);
        const ParameterReading& r1 = lane1->track->readingOf (lane1->run);

        if (r0.circuitOn != 0.0f && r1.circuitOn != 0.0f)
        {
            for (int i = n; i < end; ++i)
            {
                const float ub0 = lane0->ubSmoother.advance (r0.ub);
                const float ra10 = lane0->ra1Smoother.advance (r0.ra1);
                const float ra20 = lane0->ra2Smoother.advance (r0.ra2);
                const float ub1 = lane1->ubSmoother.advance (r1.ub);
                const float ra11 = lane1->ra1Smoother.advance (r1.ra1);
                const float ra21 = lane1->ra2Smoother.advance (r1.ra2);

                processSamplePair (*lane0->first, *lane0->second, valuesFor (r0, ub0, ra10, ra20), lane0->samples[i],
                                   *lane1->first, *lane1->second, valuesFor (r1, ub1, ra11, ra21), lane1->samples[i]);
            }

            if (n < end)
                lane0->processedAny = lane1->processedAny = true;
        }
        else
        {
            processLaneAlone (*lane0, r0, n, end);
            processLaneAlone (*lane1, r1, n, end);
        }

        n = end;
    }
}

} // namespace glowstage
