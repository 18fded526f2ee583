#pragma once

#include "engine/rounds/ChannelPipeline.h"
#include "engine/rounds/RoundsInstructionSet.h"

#include "engine/StageArithmetic.h"
#include "engine/StageRecordUpdate.h"

#include <cstring>

namespace glowstage
{

// Only the per-build files in this folder include these headers, once each: the unnamed
// namespace keeps every build's copy of the rounds inside its own object.
namespace
{
    // The stage arithmetic comes from StageArithmetic, as the reference's does; the schedule
    // only orders it differently. The pair, mono and fault-position tests hold it to the same bits.

    /** Grid network of a stage, as TriodeStage::processSample runs it. The factor of s in
        Y and the doubled resistance sum of D come in formed, as the stage forms them. */
    inline float gridStep (TriodeStage& s, float vin, float fs, float T, float cc, float twoRg, float twoGRg,
                           float yFactor, float twoResistanceSum, float& Vk) noexcept
    {
        Vk = s.cathodeVoltage;
        const float newGridVoltage = StageRecordUpdate::gridNetwork (s, vin, fs, T, cc, twoRg, twoGRg, yFactor, twoResistanceSum);
        return newGridVoltage - Vk;
    }

    /** Ra in parallel with ten plate resistances, from the K(vgk) the plate solve used. */
    inline float outputResistanceFrom (const RunConstants& c, float e, float vgk, float vpk) noexcept
    {
        return StageArithmetic::outputResistance (c.a1, c.threeA1, e, vgk, vpk, c.ra1);
    }

    inline float couplingStep (TriodeStage& s, float va, float couplingFactor) noexcept
    {
        return StageRecordUpdate::outputCoupling (s, va, couplingFactor);
    }

    // ---- One channel, two steps per stage ----
    //
    // A stage's plate solve at step m needs the cathode voltage formed from its solve at step
    // m - 2, not m - 1: the cathode network is driven by the previous step's current. So each
    // stage takes two steps at once, and with the second stage two steps behind the first, one
    // channel has four independent plate solves in flight. The cheap parts (grid and cathode
    // networks) run in the plain order, step by step; every number is the plain order's.

    /** One step of one stage between its grid network and its plate solve, and the record's
        fields after the step that its check adds up. */
    struct StageStep
    {
        float vin, Vk, vgk, Vs, gL;
        float cathodeState, gridVoltage; // after the step
    };

    /** One step of the stage's cathode RC network, from the target the step before left. */
    template <bool firstStage>
    inline void advanceCathode (TriodeStage& s, const RunConstants& c, StageStep& o) noexcept
    {
        const float alpha = firstStage ? c.alpha1 : c.alpha2;
        o.cathodeState = StageRecordUpdate::cathodeNetwork (s, alpha);
    }

    /** The stage's grid networks for count (1 or 2) steps, advancing the cathode network of the
        first step, which the second step's grid network reads. */
    template <bool firstStage>
    inline void gridNetworks (TriodeStage& s, int count, const float (&vin)[2], const float (&rsrc)[2],
                              const StepInput* const (&in)[2], StageStep (&out)[2]) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const RunConstants& c = *in[i]->k;
            StageStep& o = out[i];
            o.vin = vin[i];
            if constexpr (firstStage)
                o.vgk = gridStep (s, vin[i], c.fs1, c.T1, c.cin, c.twoRg1, c.twoGRg1, c.yFactor1, c.twoRgRsrc1, o.Vk);
            else
                o.vgk = gridStep (s, vin[i], c.fs2, c.T2, c.cmid, c.twoRg2, c.twoGRg2, c.g3Rg2 * rsrc[i],
                                  2.0f * (c.rg2 + rsrc[i]), o.Vk);
            o.gridVoltage = s.gridVoltage;
            o.gL = 1.0f / (firstStage ? in[i]->ra1Smoothed : in[i]->ra2Smoothed);
            o.Vs = in[i]->ubSmoothed - o.Vk;

            // The cathode network of step 0, from the target step -1 left (the plain order does
            // this after the solve; it does not depend on it).
            if (i == 0)
                advanceCathode<firstStage> (s, c, o);
        }
    }

    /** The stage's cathode networks after the solves: step 0's target, then step 1's cathode
        network from it and step 1's target. Returns the plate voltages in va. */
    template <bool firstStage>
    inline void cathodeNetworks (TriodeStage& s, int count, const StepInput* const (&in)[2], StageStep (&st)[2],
                                 const float* vpk, float (&cathodeTarget)[2], float (&va)[2]) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const RunConstants& c = *in[i]->k;
            StageStep& o = st[i];
            const float cathodeCurrent = StageArithmetic::cathodeCurrent (o.Vs, vpk[i], firstStage ? c.ra1 : c.ra2,
                                                                          firstStage ? c.G1 : c.G2, o.vgk);

            if (i == 1)
                advanceCathode<firstStage> (s, c, o);
            cathodeTarget[i] = StageRecordUpdate::cathodeTarget (s, firstStage ? c.rk1 : c.rk2, cathodeCurrent);
            va[i] = o.Vk + vpk[i];
        }
    }

    /** One round for each channel: the first stages of its next two steps and the second stages
        of the two before, all plate solves of all channels at once (a pair's full rounds go
        through PairRounds). A failed check gives the step 0, rebuilds that channel's records and
        starts its schedule again after it. */
    template <int channels, bool full>
    void runRound (ChannelPipeline* const (&pipe)[channels]) noexcept
    {
        constexpr int chains = 4 * channels;
        int count1[channels], count2[channels];
        const StepInput* in1[channels][2];
        const StepInput* in2[channels][2];
        StageStep st1[channels][2], st2[channels][2];
        float a[chains], b[chains], c[chains], d[chains], e[chains], vpk[chains];
        int firstChain[channels];
        int used = 0;

        for (int ch = 0; ch < channels; ++ch)
        {
            ChannelPipeline& p = *pipe[ch];
            const int n = p.n;
            // A full round (every stage two steps) has its counts known to the compiler.
            count1[ch] = full ? 2 : p.firstStageSteps();
            p.any = p.any || count1[ch] > 0;
            count2[ch] = full ? 2 : p.pendingCount;

            // First stages of steps n, n + 1.
            const StepInput* const steps = p.stretch->steps;
            in1[ch][0] = &steps[count1[ch] > 0 ? n : 0];
            in1[ch][1] = &steps[count1[ch] > 1 ? n + 1 : (count1[ch] > 0 ? n : 0)];
            float vin1[2] = {}, none[2] = {};
            for (int i = 0; i < count1[ch]; ++i)
            {
                const float x = p.samples[n + i];
                vin1[i] = StageArithmetic::finiteOrZero (x) * in1[ch][i]->k->drive;
            }
            if (count1[ch] > 0)
                gridNetworks<true> (*p.first, count1[ch], vin1, none, in1[ch], st1[ch]);

            // Second stages of the two steps before.
            in2[ch][0] = &steps[p.pending[0].step];
            in2[ch][1] = &steps[p.pending[count2[ch] > 1 ? 1 : 0].step];
            const float vin2[2] = { p.pending[0].plateVoltage, p.pending[1].plateVoltage };
            const float rs2[2] = { p.pending[0].sourceResistance, p.pending[1].sourceResistance };
            if (count2[ch] > 0)
                gridNetworks<false> (*p.second, count2[ch], vin2, rs2, in2[ch], st2[ch]);

            firstChain[ch] = used;
            for (int i = 0; i < count1[ch]; ++i, ++used)
            {
                a[used] = in1[ch][i]->k->a1;
                b[used] = st1[ch][i].vgk;
                c[used] = st1[ch][i].gL;
                d[used] = st1[ch][i].Vs;
            }
            for (int i = 0; i < count2[ch]; ++i, ++used)
            {
                a[used] = in2[ch][i]->k->a2;
                b[used] = st2[ch][i].vgk;
                c[used] = st2[ch][i].gL;
                d[used] = st2[ch][i].Vs;
            }
        }

        // Unused chains repeat the first one.
        for (int i = used; i < chains; ++i)
        {
            a[i] = a[0];
            b[i] = b[0];
            c[i] = c[0];
            d[i] = d[0];
        }
        // The next round's steps are read during the solves' logarithms, so that their reading
        // overlaps this round's chains instead of waiting in front of the next round's grid
        // networks (in a mono round that place measured 2 % faster than before the solves; a
        // pair round reads before its solves, where it measured fastest).
        {
            constexpr int groups = chains / 4;
            Floats av[groups], bv[groups], cv[groups], dv[groups], ev[groups], xv[groups];
            std::memcpy (av, a, sizeof av);
            std::memcpy (bv, b, sizeof bv);
            std::memcpy (cv, c, sizeof cv);
            std::memcpy (dv, d, sizeof dv);
            currentCoefficientGroups (bv, ev);
            solveGroups (av, bv, cv, dv, ev, xv, [&]() noexcept {
                if constexpr (full)
                    for (int ch = 0; ch < channels; ++ch)
                        pipe[ch]->readUpTo (pipe[ch]->n + 3);
            });
            std::memcpy (e, ev, sizeof ev);
            std::memcpy (vpk, xv, sizeof xv);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            ChannelPipeline& p = *pipe[ch];
            const int chain = firstChain[ch];

            // First stages after their solves: what they hand over, and their share of the checks.
            PendingStep next[2];
            if (count1[ch] > 0)
            {
                float target[2], va[2];
                cathodeNetworks<true> (*p.first, count1[ch], in1[ch], st1[ch], vpk + chain, target, va);
                for (int i = 0; i < count1[ch]; ++i)
                {
                    const StageStep& o = st1[ch][i];
                    next[i].step = p.n + i;
                    next[i].plateVoltage = va[i];
                    next[i].sourceResistance = outputResistanceFrom (*in1[ch][i]->k, e[chain + i], o.vgk, vpk[chain + i]);
                    next[i].firstStageSum = StageArithmetic::firstStageSum (o.cathodeState, target[i], o.gridVoltage, o.vin);
                }
            }

            // Second stages after their solves, output coupling and checks, in step order.
            bool failed = false;
            if (count2[ch] > 0)
            {
                float target[2], va[2];
                cathodeNetworks<false> (*p.second, count2[ch], in2[ch], st2[ch], vpk + chain + count1[ch], target, va);
                for (int i = 0; i < count2[ch] && ! failed; ++i)
                {
                    const RunConstants& k = *in2[ch][i]->k;
                    const float vo = couplingStep (*p.second, va[i], k.couplingFactor);
                    const int step = p.pending[i].step;
                    // PreampCircuit::isHealthy on the second record's fields as the step left them.
                    if (StageArithmetic::isHealthy (p.pending[i].firstStageSum, st2[ch][i].cathodeState, target[i],
                                                    st2[ch][i].gridVoltage, st2[ch][i].vin, vo, va[i],
                                                    PreampCircuit::divergedOutputVoltage)) [[likely]]
                    {
                        p.samples[step] = (vo / k.drive) * k.gain;
                        continue;
                    }

                    p.restartAfterFault (step);
                    failed = true;
                }
            }

            if (failed)
                continue;
            for (int i = 0; i < count1[ch]; ++i)
                p.pending[i] = next[i];
            p.pendingCount = count1[ch];
            p.n += count1[ch];
        }
    }

} // namespace

} // namespace glowstage
