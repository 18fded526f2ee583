#pragma once

#include "engine/rounds/ChannelPipeline.h"
#include "engine/rounds/RoundsInstructionSet.h"

#include "engine/StageRecordUpdate.h"

namespace glowstage
{

// Only the per-build files in this folder include these headers, once each: the unnamed
// namespace keeps every build's copy of the rounds inside its own object.
namespace
{
    // ---- Full rounds with the stages in the lanes of vectors ----
    //
    // While every stage of a round takes two steps, the four stages of a pair (each channel's
    // first and second) are four independent records: their grid and cathode networks, output
    // coupling and checks run as element-wise vector arithmetic, one lane per stage, giving each
    // lane the bits the scalar steps above give. Lanes 0 and 1 are channel 0's first and second
    // stages, 2 and 3 channel 1's. (A lone channel has two independent records only: its
    // scalar rounds are faster than lanes half used.)

    /** Lanes 0 and 2 from first, 1 and 3 from second. */
    inline Floats firstAndSecond (Floats first, Floats second) noexcept
    {
        return __builtin_shufflevector (first, second, 0, 5, 2, 7);
    }

    /** A first stage's value moved to its channel's second-stage lane. */
    inline Floats toSecondStages (Floats v) noexcept
    {
        return __builtin_shufflevector (v, v, 0, 0, 2, 2);
    }

    /** A step's run constants, by lane. */
    struct LaneConstants
    {
        Floats fs, T, cc, twoRg, twoGRg, g3Rg, rg, a, G, ra, rk, alpha, threeA, couplingFactor, drive, gain, rin;

        void set (int lane, const RunConstants& k) noexcept
        {
            const bool first = lane % 2 == 0;
            fs[lane] = first ? k.fs1 : k.fs2;
            T[lane] = first ? k.T1 : k.T2;
            cc[lane] = first ? k.cin : k.cmid;
            twoRg[lane] = first ? k.twoRg1 : k.twoRg2;
            twoGRg[lane] = first ? k.twoGRg1 : k.twoGRg2;
            // Both stages' Y factors are G 3 Rg times the source resistance (Rin for the first).
            g3Rg[lane] = first ? k.g3Rg1 : k.g3Rg2;
            rg[lane] = first ? k.rg1 : k.rg2;
            a[lane] = first ? k.a1 : k.a2;
            G[lane] = first ? k.G1 : k.G2;
            ra[lane] = first ? k.ra1 : k.ra2;
            rk[lane] = first ? k.rk1 : k.rk2;
            alpha[lane] = first ? k.alpha1 : k.alpha2;
            threeA[lane] = k.threeA1;
            couplingFactor[lane] = k.couplingFactor;
            drive[lane] = k.drive;
            gain[lane] = k.gain;
            rin[lane] = k.rin;
        }
    };

    /** The records' fields of the four stages, and what the last round's first stages hand to
        their second stages (in the first-stage lanes), per step. */
    struct LaneRecords
    {
        Floats gridVoltage, cathodeVoltage, lastCathodeVoltage, lastInputVoltage, cathodeState, cathodeTarget,
            outputVoltage, lastPlateVoltage;
        Floats plateVoltage[2], sourceResistance[2], firstStageSum[2];
    };

    struct PairRounds
    {
        static constexpr int channels = 2;
        ChannelPipeline* const (&pipe)[channels];
        TriodeStage* records[4];
        LaneRecords r;
        const RunConstants* key[2][4] {}; // whose constants lanes[i] holds
        LaneConstants lanes[2];

        explicit PairRounds (ChannelPipeline* const (&p)[channels]) noexcept : pipe (p)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                ChannelPipeline& q = *pipe[channelOf (lane)];
                TriodeStage& s = *(lane % 2 == 0 ? q.first : q.second);
                records[lane] = &s;
                r.gridVoltage[lane] = s.gridVoltage;
                r.cathodeVoltage[lane] = s.cathodeVoltage;
                r.lastCathodeVoltage[lane] = s.lastCathodeVoltage;
                r.lastInputVoltage[lane] = s.lastInputVoltage;
                r.cathodeState[lane] = s.cathodeState;
                r.cathodeTarget[lane] = s.cathodeTarget;
                r.outputVoltage[lane] = s.outputVoltage;
                r.lastPlateVoltage[lane] = s.lastPlateVoltage;
                for (int i = 0; i < 2; ++i)
                {
                    r.plateVoltage[i][lane] = q.pending[i].plateVoltage;
                    r.sourceResistance[i][lane] = q.pending[i].sourceResistance;
                    r.firstStageSum[i][lane] = q.pending[i].firstStageSum;
                }
            }
        }

        static int channelOf (int lane) noexcept { return lane / 2; }

        /** The records' fields, and the values the pending steps hand over, back from the lanes
            of the channels' own stages. */
        void store() noexcept
        {
            for (int lane = 0; lane < 2 * channels; ++lane)
            {
                TriodeStage& s = *records[lane];
                s.gridVoltage = r.gridVoltage[lane];
                s.cathodeVoltage = r.cathodeVoltage[lane];
                s.lastCathodeVoltage = r.lastCathodeVoltage[lane];
                s.lastInputVoltage = r.lastInputVoltage[lane];
                s.cathodeState = r.cathodeState[lane];
                s.cathodeTarget = r.cathodeTarget[lane];
                if (lane % 2 == 1)
                {
                    s.outputVoltage = r.outputVoltage[lane];
                    s.lastPlateVoltage = r.lastPlateVoltage[lane];
                    continue;
                }
                PendingStep* const pending = pipe[channelOf (lane)]->pending;
                for (int i = 0; i < 2; ++i)
                {
                    pending[i].plateVoltage = r.plateVoltage[i][lane];
                    pending[i].sourceResistance = r.sourceResistance[i][lane];
                    pending[i].firstStageSum = r.firstStageSum[i][lane];
                }
            }
        }

        /** The step each lane takes as its i-th of the round. */
        int stepOf (int lane, int i) const noexcept
        {
            const ChannelPipeline& q = *pipe[channelOf (lane)];
            return lane % 2 == 0 ? q.n + i : q.pending[i].step;
        }

        const StepInput& inputOf (int lane, int i) const noexcept
        {
            return pipe[channelOf (lane)]->stretch->steps[stepOf (lane, i)];
        }

        /** The lane constants of the round's i-th steps, from the lanes' step inputs. */
        const LaneConstants& constantsOf (int i, const StepInput* const (&in)[4]) noexcept
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                const RunConstants* k = in[lane]->k;
                if (key[i][lane] != k) [[unlikely]]
                {
                    key[i][lane] = k;
                    lanes[i].set (lane, *k);
                }
            }
            return lanes[i];
        }

        /** Rounds while both channels' next rounds are full, the records back in place after
            the last; a failed check ends them, leaving the pipelines as the scalar round does. */
        void takeWhileFull() noexcept
        {
            do
            {
                if (! round())
                    return;
            } while (allFull());
            store();
        }

        bool allFull() noexcept
        {
            for (int ch = 0; ch < channels; ++ch)
                if (! pipe[ch]->isFull())
                    return false;
            return true;
        }

        /** One full round of both channels; false when a check failed. Its stages are always
            inlined: the round's values stay in its own locals. */
        bool round() noexcept
        {
            const StepInput* inputs[2][4];
            for (int i = 0; i < 2; ++i)
                for (int lane = 0; lane < 4; ++lane)
                    inputs[i][lane] = &inputOf (lane, i);
            const LaneConstants* L[2] = { &constantsOf (0, inputs[0]), &constantsOf (1, inputs[1]) };
            Floats vin[2], Vk[2], vgk[2], gL[2], Vs[2], grid[2], cathode[2];

            // Grid networks of both steps; the cathode network of step 0 comes between them,
            // from the target the round before left.
            for (int i = 0; i < 2; ++i)
            {
                gridNetworks (i, *L[i], inputs[i], vin[i], Vk[i], vgk[i], gL[i], Vs[i], grid[i]);
                if (i == 0)
                    advanceCathodes (*L[0], cathode[0]);
            }

            for (int ch = 0; ch < channels; ++ch)
                pipe[ch]->readUpTo (pipe[ch]->n + 3);

            // All eight plate solves at once.
            Floats e[2], vpk[2];
            const Floats a[2] = { L[0]->a, L[1]->a };
            currentsAndSolves (a, vgk, gL, Vs, e, vpk);

            // Cathode networks: step 0's target, step 1's network from it, step 1's target;
            // then what the first stages hand over and the second stages' coupling and checks.
            Floats target[2], va[2], out[2];
            LaneMask healthy[2];
            for (int i = 0; i < 2; ++i)
            {
                const LaneConstants& k = *L[i];
                const Floats current = StageArithmetic::cathodeCurrent (Vs[i], vpk[i], k.ra, k.G, vgk[i]);
                if (i == 1)
                    advanceCathodes (k, cathode[1]);
                target[i] = StageRecordUpdate::cathodeTarget (r, k.rk, current);
                va[i] = Vk[i] + vpk[i];
            }
            for (int i = 0; i < 2; ++i)
                afterSolves (i, *L[i], e[i], vgk[i], vpk[i], cathode[i], target[i], grid[i], vin[i], va[i], healthy[i], out[i]);

            if (writeOutputs (laneBits (healthy[0]) & laneBits (healthy[1]), out)) [[likely]]
            {
                for (int ch = 0; ch < channels; ++ch)
                    handOver (*pipe[ch]);
                return true;
            }
            afterFailedCheck (healthy, out);
            return false;
        }

        /** The grid networks of every lane's step i, from the record's cathode voltage (Vk). */
        [[gnu::always_inline]] void gridNetworks (int i, const LaneConstants& k, const StepInput* const (&in)[4], Floats& vin,
                                                  Floats& Vk, Floats& vgk, Floats& gL, Floats& Vs, Floats& grid) noexcept
        {
            const Floats ub { in[0]->ubSmoothed, in[1]->ubSmoothed, in[2]->ubSmoothed, in[3]->ubSmoothed };
            const Floats raSmoothed { in[0]->ra1Smoothed, in[1]->ra2Smoothed, in[2]->ra1Smoothed, in[3]->ra2Smoothed };
            const Floats x { pipe[0]->samples[pipe[0]->n + i], 0.0f, pipe[1]->samples[pipe[1]->n + i], 0.0f };
            vin = firstAndSecond (StageArithmetic::finiteOrZero (x) * k.drive, toSecondStages (r.plateVoltage[i]));
            const Floats rsrc = firstAndSecond (k.rin, toSecondStages (r.sourceResistance[i]));

            Vk = r.cathodeVoltage;
            const Floats newGridVoltage = StageRecordUpdate::gridNetwork (r, vin, k.fs, k.T, k.cc, k.twoRg, k.twoGRg,
                                                                          k.g3Rg * rsrc, 2.0f * (k.rg + rsrc));
            grid = newGridVoltage;
            vgk = newGridVoltage - Vk;
            gL = 1.0f / raSmoothed;
            Vs = ub - Vk;
        }

        /** Step i after its solves: what the first stages hand over, the second stages' output
            coupling, their checks and their outputs. */
        [[gnu::always_inline]] void afterSolves (int i, const LaneConstants& k, Floats e, Floats vgk, Floats vpk,
                                                 Floats cathode, Floats target, Floats grid, Floats vin, Floats va,
                                                 LaneMask& healthy, Floats& out) noexcept
        {
            const Floats sourceResistance = StageArithmetic::outputResistance (k.a, k.threeA, e, vgk, vpk, k.ra);
            const Floats firstStageSum = StageArithmetic::firstStageSum (cathode, target, grid, vin);

            const Floats vo = StageRecordUpdate::outputCoupling (r, va, k.couplingFactor);
            healthy = StageArithmetic::isHealthy (toSecondStages (r.firstStageSum[i]), cathode, target, grid, vin, vo, va,
                                                  PreampCircuit::divergedOutputVoltage);
            out = (vo / k.drive) * k.gain;

            r.plateVoltage[i] = va;
            r.sourceResistance[i] = sourceResistance;
            r.firstStageSum[i] = firstStageSum;
        }

        /** Both steps' outputs of every channel whose checks passed (bit 2 ch + 1 of
            healthyBoth); false when some channel's failed. */
        [[gnu::always_inline]] bool writeOutputs (int healthyBoth, const Floats (&out)[2]) noexcept
        {
            bool failed = false;
            for (int ch = 0; ch < channels; ++ch)
            {
                ChannelPipeline& p = *pipe[ch];
                const int lane = 2 * ch + 1;
                p.any = true;
                if ((healthyBoth >> lane) & 1) [[likely]]
                {
                    p.samples[p.pending[0].step] = out[0][lane];
                    p.samples[p.pending[1].step] = out[1][lane];
                    continue;
                }
                failed = true;
            }
            return ! failed;
        }

        /** A failed check: the records as the steps left them, then each channel as the scalar
            round leaves it, a failed one rebuilt after its failing step. */
        [[gnu::noinline, gnu::cold]] void afterFailedCheck (const LaneMask (&healthy)[2], const Floats (&out)[2]) noexcept
        {
            store();
            for (int ch = 0; ch < channels; ++ch)
            {
                ChannelPipeline& p = *pipe[ch];
                const int lane = 2 * ch + 1;
                const int failedStep = healthy[0][lane] == 0 ? 0 : (healthy[1][lane] == 0 ? 1 : -1);
                if (failedStep < 0)
                {
                    handOver (p);
                    continue;
                }
                if (failedStep == 1)
                    p.samples[p.pending[0].step] = out[0][lane];
                p.restartAfterFault (p.pending[failedStep].step);
            }
        }

        /** One step of every lane's cathode RC network, from the target the step before left. */
        void advanceCathodes (const LaneConstants& k, Floats& after) noexcept
        {
            after = StageRecordUpdate::cathodeNetwork (r, k.alpha);
        }

        /** The channel's first stages' steps become its pending ones (their values stay in
            the lanes until store()). */
        void handOver (ChannelPipeline& p) noexcept
        {
            for (int i = 0; i < 2; ++i)
                p.pending[i].step = p.n + i;
            p.pendingCount = 2;
            p.n += 2;
        }
    };

} // namespace

} // namespace glowstage
