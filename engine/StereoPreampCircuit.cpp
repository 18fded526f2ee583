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

    inline float signedCubeRoot (float r, float logMagnitude) noexcept
    {
        if (r == 0.0f)
            return 0.0f;

        const float magnitude = std::exp (logMagnitude * 0.33333334f);
        return r < 0.0f ? -magnitude : magnitude;
    }

    /** What stays fixed over a run of steps with equal readings: component values, and the
        products and quotients the stage updates form from them alone, computed once with the
        same operations in the same order. */
    struct PairConstants
    {
        float drive, gain, ra1, ra2, cin, cmid, ck1, ck2, rk1, rk2, rin, rg1, rg2;

        // Stage 1, source resistance rin: Y = yFactor1 * s; N and D as in TriodeStage.
        float fs1, T1, a1, G1, yFactor1, twoRg1, twoGRg1, twoRgRsrc1, alpha1;
        // Stage 2: the source resistance changes every sample, so only G * 3 * Rg is fixed.
        float fs2, T2, a2, G2, g3Rg2, twoRg2, twoGRg2, alpha2;
        float threeA1;         // a * 3 of the first stage's output resistance
        float couplingFactor;  // T / (Cout * Rload)
    };

    inline PairConstants constantsFor (const TriodeStage& first, const TriodeStage& second, float drive, float gain,
                                       float ra1, float ra2, float cin, float cmid, float cout, float ck1,
                                       float ck2, float rk1, float rk2, float rin, float rg1, float rg2, float rg3) noexcept
    {
        PairConstants k;
        k.drive = drive;
        k.gain = gain;
        k.ra1 = ra1;
        k.ra2 = ra2;
        k.cin = cin;
        k.cmid = cmid;
        k.ck1 = ck1;
        k.ck2 = ck2;
        k.rk1 = rk1;
        k.rk2 = rk2;
        k.rin = rin;
        k.rg1 = rg1;
        k.rg2 = rg2;

        k.fs1 = first.sampleRate;
        k.T1 = first.samplePeriod;
        k.a1 = first.plateFactor;
        k.G1 = first.gridCurrentCoefficient;
        k.yFactor1 = k.G1 * 3.0f * rg1 * rin;
        k.twoRg1 = 2.0f * rg1;
        k.twoGRg1 = 2.0f * k.G1 * rg1;
        k.twoRgRsrc1 = 2.0f * (rg1 + rin);
        k.alpha1 = k.T1 / (ck1 * rk1);

        k.fs2 = second.sampleRate;
        k.T2 = second.samplePeriod;
        k.a2 = second.plateFactor;
        k.G2 = second.gridCurrentCoefficient;
        k.g3Rg2 = k.G2 * 3.0f * rg2;
        k.twoRg2 = 2.0f * rg2;
        k.twoGRg2 = 2.0f * k.G2 * rg2;
        k.alpha2 = k.T2 / (ck2 * rk2);

        k.threeA1 = k.a1 * 3.0f;
        k.couplingFactor = second.samplePeriod / (cout * rg3);
        return k;
    }

    inline PairConstants constantsFor (const TriodeStage& first, const TriodeStage& second, const ParameterReading& r) noexcept
    {
        return constantsFor (first, second, r.drive, r.gain, r.ra1, r.ra2, r.cin, r.cmid, r.cout, r.ck1, r.ck2,
                             r.rk1, r.rk2, r.rin, r.rg1, r.rg2, r.rg3);
    }

    inline PairConstants constantsFor (const TriodeStage& first, const TriodeStage& second, const CircuitValues& v) noexcept
    {
        return constantsFor (first, second, v.drive, v.gain, v.ra1, v.ra2, v.cin, v.cmid, v.cout, v.ck1, v.ck2,
                             v.rk1, v.rk2, v.rin, v.rg1, v.rg2, v.rg3);
    }

    /** solvePlateVoltage for two lanes, with e = K(b) already known. */
    inline void solvePair (const float (&a)[pair], const float (&b)[pair], const float (&c)[pair],
                           const float (&d)[pair], const float (&e)[pair], float (&x)[pair]) noexcept
    {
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

        // All four logarithms, then all four exponentials: four independent chains at once.
        float logs[2 * pair];
        for (int i = 0; i < 2 * pair; ++i)
            logs[i] = r[i] == 0.0f ? 0.0f : std::log (std::fabs (r[i]));

        float root[2 * pair];
        for (int i = 0; i < 2 * pair; ++i)
            root[i] = signedCubeRoot (r[i], logs[i]);

        for (int l = 0; l < pair; ++l)
        {
            const double root1 = root[l];
            const double root2 = root[pair + l];
            x[l] = static_cast<float> ((0.5 * root1 + 0.5 * root2) - h[l] / g3[l]);
        }
    }

    /** One sample of both lanes: PreampCircuit::processSample, lane by lane. The current
        coefficient K(vgk) of the first stage is formed once, for its plate solve and its
        output resistance alike: the same function of the same value. */
    inline void processPair (TriodeStage* const (&first)[pair], TriodeStage* const (&second)[pair],
                             const PairConstants* const (&k)[pair], const float (&ubSmoothed)[pair],
                             const float (&ra1Smoothed)[pair], const float (&ra2Smoothed)[pair],
                             float* const (&x)[pair]) noexcept
    {
        float Vk[pair], vgk[pair], e[pair], gL[pair], Vs[pair], a[pair], vpk[pair], va1[pair];

        // First stage: grid network.
        for (int l = 0; l < pair; ++l)
        {
            const PairConstants& c = *k[l];
            TriodeStage& s = *first[l];
            const float sample = std::isfinite (*x[l]) ? *x[l] : 0.0f;
            const float vin = sample * c.drive;

            Vk[l] = s.cathodeVoltage;
            const float Vg = s.gridVoltage;
            const float dVk = (Vk[l] - s.lastCathodeVoltage) * c.fs1;
            const float dVin = (vin - s.lastInputVoltage) * c.fs1;

            const float gridAboveCathode = Vg - Vk[l];
            const float sq = gridAboveCathode >= 0.0f ? std::sqrt (gridAboveCathode) : 0.0f;

            const float Y = c.yFactor1 * sq;
            const float N = (c.twoRg1 * dVin + dVk * Y) * c.cin - c.twoGRg1 * sq * sq * sq - 2.0f * Vg;
            const float D = (c.twoRgRsrc1 + Y) * c.cin;
            const float newGridVoltage = (N / D) * c.T1 + Vg;

            s.lastCathodeVoltage = Vk[l];
            s.lastInputVoltage = vin;
            s.gridVoltage = newGridVoltage;

            vgk[l] = newGridVoltage - Vk[l];
            a[l] = c.a1;
            gL[l] = 1.0f / ra1Smoothed[l];
            Vs[l] = ubSmoothed[l] - Vk[l];
        }

        for (int l = 0; l < pair; ++l)
            e[l] = currentCoefficient (vgk[l]);

        solvePair (a, vgk, gL, Vs, e, vpk);

        float Rs[pair];
        for (int l = 0; l < pair; ++l)
        {
            const PairConstants& c = *k[l];
            TriodeStage& s = *first[l];
            const float sg = vgk[l] >= 0.0f ? std::sqrt (vgk[l]) : 0.0f;
            const float cathodeCurrent = ((ubSmoothed[l] - Vk[l]) - vpk[l]) / c.ra1 + c.G1 * sg * sg * sg;
            va1[l] = Vk[l] + vpk[l];

            const float newCathodeVoltage = (s.cathodeTarget - s.cathodeState) * c.alpha1 + s.cathodeState;
            s.cathodeState = newCathodeVoltage;
            s.cathodeTarget = c.rk1 * cathodeCurrent;
            s.cathodeVoltage = newCathodeVoltage;

            // Output resistance: Ra in parallel with ten plate resistances.
            const float w = c.a1 * vpk[l] + vgk[l];
            const float plateConductance = c.threeA1 * e[l] * w * w;
            const float tenPlateResistances = 10.0f / plateConductance;
            Rs[l] = (tenPlateResistances * c.ra1) / (tenPlateResistances + c.ra1);
        }

        // Second stage: grid network, driven by the first stage's plate.
        for (int l = 0; l < pair; ++l)
        {
            const PairConstants& c = *k[l];
            TriodeStage& s = *second[l];
            const float vin = va1[l];

            Vk[l] = s.cathodeVoltage;
            const float Vg = s.gridVoltage;
            const float dVk = (Vk[l] - s.lastCathodeVoltage) * c.fs2;
            const float dVin = (vin - s.lastInputVoltage) * c.fs2;

            const float gridAboveCathode = Vg - Vk[l];
            const float sq = gridAboveCathode >= 0.0f ? std::sqrt (gridAboveCathode) : 0.0f;

            const float Y = c.g3Rg2 * Rs[l] * sq;
            const float N = (c.twoRg2 * dVin + dVk * Y) * c.cmid - c.twoGRg2 * sq * sq * sq - 2.0f * Vg;
            const float D = (2.0f * (c.rg2 + Rs[l]) + Y) * c.cmid;
            const float newGridVoltage = (N / D) * c.T2 + Vg;

            s.lastCathodeVoltage = Vk[l];
            s.lastInputVoltage = vin;
            s.gridVoltage = newGridVoltage;

            vgk[l] = newGridVoltage - Vk[l];
            a[l] = c.a2;
            gL[l] = 1.0f / ra2Smoothed[l];
            Vs[l] = ubSmoothed[l] - Vk[l];
        }

        for (int l = 0; l < pair; ++l)
            e[l] = currentCoefficient (vgk[l]);

        solvePair (a, vgk, gL, Vs, e, vpk);

        for (int l = 0; l < pair; ++l)
        {
            const PairConstants& c = *k[l];
            TriodeStage& s = *second[l];
            const float sg = vgk[l] >= 0.0f ? std::sqrt (vgk[l]) : 0.0f;
            const float cathodeCurrent = ((ubSmoothed[l] - Vk[l]) - vpk[l]) / c.ra2 + c.G2 * sg * sg * sg;
            const float va2 = Vk[l] + vpk[l];

            const float newCathodeVoltage = (s.cathodeTarget - s.cathodeState) * c.alpha2 + s.cathodeState;
            s.cathodeState = newCathodeVoltage;
            s.cathodeTarget = c.rk2 * cathodeCurrent;
            s.cathodeVoltage = newCathodeVoltage;

            // Output coupling network.
            const float vo = ((va2 - s.lastPlateVoltage) + s.outputVoltage) - c.couplingFactor * s.outputVoltage;
            s.outputVoltage = vo;
            s.lastPlateVoltage = va2;

            if (! PreampCircuit::isHealthy (*first[l], s))
            {
                PreampCircuit::rebuild (*first[l], s);
                *x[l] = 0.0f;
            }
            else
            {
                *x[l] = (vo / c.drive) * c.gain;
            }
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

    inline void readStep (ParameterSource& source, ParameterReading& r, Smoothers& s) noexcept
    {
        source.read (r);
        s.ub.advance (r.ub);
        s.ra1.advance (r.ra1);
        s.ra2.advance (r.ra2);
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
            readStep (source, reading, smoothers);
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
            readStep (source, reading, smoothers);
            runStep (channels[c], reading, smoothers, n, processed[c]);
        }

        if (c == 0)
        {
            reading = {};
            for (int n = 0; n < numSamples; ++n)
            {
                readStep (source, reading, smoothers);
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
    const PairConstants k0 = constantsFor (first0, second0, p0);
    const PairConstants k1 = constantsFor (first1, second1, p1);
    TriodeStage* const first[pair] = { &first0, &first1 };
    TriodeStage* const second[pair] = { &second0, &second1 };
    const PairConstants* const k[pair] = { &k0, &k1 };
    const float ub[pair] = { p0.ub, p1.ub };
    const float ra1[pair] = { p0.ra1Smoothed, p1.ra1Smoothed };
    const float ra2[pair] = { p0.ra2Smoothed, p1.ra2Smoothed };
    float* const x[pair] = { &x0, &x1 };
    processPair (first, second, k, ub, ra1, ra2, x);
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
            const PairConstants k0 = constantsFor (*lane0->first, *lane0->second, r0);
            const PairConstants k1 = constantsFor (*lane1->first, *lane1->second, r1);
            const PairConstants* const k[pair] = { &k0, &k1 };
            TriodeStage* const first[pair] = { lane0->first, lane1->first };
            TriodeStage* const second[pair] = { lane0->second, lane1->second };

            for (int i = n; i < end; ++i)
            {
                const float ub[pair] = { lane0->ubSmoother.advance (r0.ub), lane1->ubSmoother.advance (r1.ub) };
                const float ra1[pair] = { lane0->ra1Smoother.advance (r0.ra1), lane1->ra1Smoother.advance (r1.ra1) };
                const float ra2[pair] = { lane0->ra2Smoother.advance (r0.ra2), lane1->ra2Smoother.advance (r1.ra2) };
                float* const x[pair] = { lane0->samples + i, lane1->samples + i };
                processPair (first, second, k, ub, ra1, ra2, x);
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
