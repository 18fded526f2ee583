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

    // The stages of a scalar round, always inlined into it: the round's state stays in its own
    // locals, one small array each, as the compiler keeps them best (gathered in one record, they
    // cost a mono block about 15 %, measured).

    /** The grid networks of the channel's first stages at steps n and n + 1; returns how many
        it took (known to the compiler in a full round). */
    template <bool full>
    [[gnu::always_inline]] inline int firstStageGridNetworks (ChannelPipeline& p, const StepInput* (&in)[2],
                                                              StageStep (&st)[2]) noexcept
    {
        const int n = p.n;
        const int count = full ? 2 : p.firstStageSteps();
        p.any = p.any || count > 0;
        const StepInput* const steps = p.stretch->steps;
        in[0] = &steps[count > 0 ? n : 0];
        in[1] = &steps[count > 1 ? n + 1 : (count > 0 ? n : 0)];
        float vin[2] = {}, none[2] = {};
        for (int i = 0; i < count; ++i)
        {
            const float x = p.samples[n + i];
            vin[i] = StageArithmetic::finiteOrZero (x) * in[i]->k->drive;
        }
        if (count > 0)
            gridNetworks<true> (*p.first, count, vin, none, in, st);
        return count;
    }

    /** The grid networks of the channel's second stages at its pending steps; returns how many. */
    template <bool full>
    [[gnu::always_inline]] inline int secondStageGridNetworks (ChannelPipeline& p, const StepInput* (&in)[2],
                                                               StageStep (&st)[2]) noexcept
    {
        const int count = full ? 2 : p.pendingCount;
        const StepInput* const steps = p.stretch->steps;
        in[0] = &steps[p.pending[0].step];
        in[1] = &steps[p.pending[count > 1 ? 1 : 0].step];
        const float vin[2] = { p.pending[0].plateVoltage, p.pending[1].plateVoltage };
        const float rs[2] = { p.pending[0].sourceResistance, p.pending[1].sourceResistance };
        if (count > 0)
            gridNetworks<false> (*p.second, count, vin, rs, in, st);
        return count;
    }

    /** A plate solve's arguments as chain i. */
    template <int chains>
    [[gnu::always_inline]] inline void setChain (float (&a)[chains], float (&b)[chains], float (&c)[chains],
                                                 float (&d)[chains], int i, float plateFactor, const StageStep& o) noexcept
    {
        a[i] = plateFactor;
        b[i] = o.vgk;
        c[i] = o.gL;
        d[i] = o.Vs;
    }

    /** All plate solves at once, the unused chains repeating the first one. The next round's
        steps are read during the solves' logarithms, so that their reading overlaps this round's
        chains instead of waiting in front of the next round's grid networks (in a mono round that
        place measured 2 % faster than before the solves; a pair round reads before its solves,
        where it measured fastest). */
    template <int channels, bool full, int chains>
    [[gnu::always_inline]] inline void solveChains (ChannelPipeline* const (&pipe)[channels], float (&a)[chains],
                                                    float (&b)[chains], float (&c)[chains], float (&d)[chains], int used,
                                                    float (&e)[chains], float (&vpk)[chains]) noexcept
    {
        for (int i = used; i < chains; ++i)
        {
            a[i] = a[0];
            b[i] = b[0];
            c[i] = c[0];
            d[i] = d[0];
        }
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

    /** First stages after their solves (from chain e, vpk on): what they hand over, and their
        share of the checks. */
    [[gnu::always_inline]] inline void finishFirstStages (ChannelPipeline& p, int count, const StepInput* const (&in)[2],
                                                          StageStep (&st)[2], const float* e, const float* vpk,
                                                          PendingStep (&next)[2]) noexcept
    {
        float target[2], va[2];
        cathodeNetworks<true> (*p.first, count, in, st, vpk, target, va);
        for (int i = 0; i < count; ++i)
        {
            const StageStep& o = st[i];
            next[i].step = p.n + i;
            next[i].plateVoltage = va[i];
            next[i].sourceResistance = outputResistanceFrom (*in[i]->k, e[i], o.vgk, vpk[i]);
            next[i].firstStageSum = StageArithmetic::firstStageSum (o.cathodeState, target[i], o.gridVoltage, o.vin);
        }
    }

    /** Second stages after their solves, output coupling and checks, in step order; false when
        a check failed (the channel then starts again after that step). */
    [[gnu::always_inline]] inline bool finishSecondStages (ChannelPipeline& p, int count, const StepInput* const (&in)[2],
                                                           StageStep (&st)[2], const float* vpk) noexcept
    {
        float target[2], va[2];
        cathodeNetworks<false> (*p.second, count, in, st, vpk, target, va);
        for (int i = 0; i < count; ++i)
        {
            const RunConstants& k = *in[i]->k;
            const float vo = couplingStep (*p.second, va[i], k.couplingFactor);
            const int step = p.pending[i].step;
            // PreampCircuit::isHealthy on the second record's fields as the step left them.
            if (StageArithmetic::isHealthy (p.pending[i].firstStageSum, st[i].cathodeState, target[i], st[i].gridVoltage,
                                            st[i].vin, vo, va[i], PreampCircuit::divergedOutputVoltage)) [[likely]]
            {
                p.samples[step] = (vo / k.drive) * k.gain;
                continue;
            }

            p.restartAfterFault (step);
            return false;
        }
        return true;
    }

    /** One round for each channel: the first stages of its next two steps and the second stages
        of the two before, all plate solves of all channels at once (a pair's full rounds go
        through PairRounds). A failed check gives the step 0, rebuilds that channel's records and
        starts its schedule again after it. */
    template <int channels, bool full>
    void takeScalarRound (ChannelPipeline* const (&pipe)[channels]) noexcept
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
            count1[ch] = firstStageGridNetworks<full> (*pipe[ch], in1[ch], st1[ch]);
            count2[ch] = secondStageGridNetworks<full> (*pipe[ch], in2[ch], st2[ch]);
            firstChain[ch] = used;
            for (int i = 0; i < count1[ch]; ++i, ++used)
                setChain (a, b, c, d, used, in1[ch][i]->k->a1, st1[ch][i]);
            for (int i = 0; i < count2[ch]; ++i, ++used)
                setChain (a, b, c, d, used, in2[ch][i]->k->a2, st2[ch][i]);
        }

        solveChains<channels, full> (pipe, a, b, c, d, used, e, vpk);

        for (int ch = 0; ch < channels; ++ch)
        {
            ChannelPipeline& p = *pipe[ch];
            const int chain = firstChain[ch];
            PendingStep next[2];
            if (count1[ch] > 0)
                finishFirstStages (p, count1[ch], in1[ch], st1[ch], e + chain, vpk + chain, next);
            if (count2[ch] > 0 && ! finishSecondStages (p, count2[ch], in2[ch], st2[ch], vpk + chain + count1[ch]))
                continue;
            for (int i = 0; i < count1[ch]; ++i)
                p.pending[i] = next[i];
            p.pendingCount = count1[ch];
            p.n += count1[ch];
        }
    }

} // namespace

} // namespace glowstage
