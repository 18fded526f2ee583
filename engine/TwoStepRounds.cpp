#include "engine/TwoStepRounds.h"

#include "engine/PlateSolver.h"
#include "engine/PreampCircuit.h"
#include "engine/StageArithmetic.h"
#include "engine/VectorMath.h"
#include "engine/VectorMathLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glowstage
{

namespace
{
    // The stage arithmetic comes from StageArithmetic, as the reference's does; the schedule
    // only orders it differently. The pair, mono and fault-position tests hold it to the same bits.

    /** What stays fixed over a run of steps with equal readings: component values, and the
        products and quotients the stage updates form from them alone, computed once with the
        same operations in the same order. */
    struct RunConstants
    {
        float drive, gain, ra1, ra2, cin, cmid, ck1, ck2, rk1, rk2, rin, rg1, rg2;

        // Stage 1, source resistance rin: Y = yFactor1 * s, yFactor1 = g3Rg1 * rin; N and D as in
        // TriodeStage.
        float fs1, T1, a1, G1, g3Rg1, yFactor1, twoRg1, twoGRg1, twoRgRsrc1, alpha1;
        // Stage 2: the source resistance changes every sample, so only G * 3 * Rg is fixed.
        float fs2, T2, a2, G2, g3Rg2, twoRg2, twoGRg2, alpha2;
        float threeA1;        // a * 3 of the first stage's output resistance
        float couplingFactor; // T / (Cout * Rload)
    };

    inline RunConstants constantsFor (const TriodeStage& first, const TriodeStage& second, const ParameterReading& r) noexcept
    {
        RunConstants k;
        k.drive = r.drive;
        k.gain = r.gain;
        k.ra1 = r.ra1;
        k.ra2 = r.ra2;
        k.cin = r.cin;
        k.cmid = r.cmid;
        k.ck1 = r.ck1;
        k.ck2 = r.ck2;
        k.rk1 = r.rk1;
        k.rk2 = r.rk2;
        k.rin = r.rin;
        k.rg1 = r.rg1;
        k.rg2 = r.rg2;

        k.fs1 = first.sampleRate;
        k.T1 = first.samplePeriod;
        k.a1 = first.plateFactor;
        k.G1 = first.gridCurrentCoefficient;
        k.g3Rg1 = k.G1 * 3.0f * r.rg1;
        k.yFactor1 = k.g3Rg1 * r.rin;
        k.twoRg1 = 2.0f * r.rg1;
        k.twoGRg1 = 2.0f * k.G1 * r.rg1;
        k.twoRgRsrc1 = 2.0f * (r.rg1 + r.rin);
        k.alpha1 = k.T1 / (r.ck1 * r.rk1);

        k.fs2 = second.sampleRate;
        k.T2 = second.samplePeriod;
        k.a2 = second.plateFactor;
        k.G2 = second.gridCurrentCoefficient;
        k.g3Rg2 = k.G2 * 3.0f * r.rg2;
        k.twoRg2 = 2.0f * r.rg2;
        k.twoGRg2 = 2.0f * k.G2 * r.rg2;
        k.alpha2 = k.T2 / (r.ck2 * r.rk2);

        k.threeA1 = k.a1 * 3.0f;
        k.couplingFactor = second.samplePeriod / (r.cout * r.rg3);
        return k;
    }

    /** Grid network of a stage (TriodeStage::processSample, steps 1 to 9). The factor of s in
        Y and the doubled resistance sum of D come in formed, as the stage forms them. */
    inline float gridStep (TriodeStage& s, float vin, float fs, float T, float cc, float twoRg, float twoGRg,
                           float yFactor, float twoResistanceSum, float& Vk) noexcept
    {
        Vk = s.cathodeVoltage;
        const float Vg = s.gridVoltage;
        const float newGridVoltage = StageArithmetic::nextGridVoltage (Vg, Vk, s.lastCathodeVoltage, vin, s.lastInputVoltage, fs,
                                                                       T, cc, twoRg, twoGRg, yFactor, twoResistanceSum,
                                                                       StageArithmetic::rootOrZero (Vg - Vk));

        s.lastCathodeVoltage = Vk;
        s.lastInputVoltage = vin;
        s.gridVoltage = newGridVoltage;
        return newGridVoltage - Vk;
    }

    /** Ra in parallel with ten plate resistances, from the K(vgk) the plate solve used. */
    inline float outputResistanceFrom (const RunConstants& c, float e, float vgk, float vpk) noexcept
    {
        return StageArithmetic::outputResistance (c.a1, c.threeA1, e, vgk, vpk, c.ra1);
    }

    inline float couplingStep (TriodeStage& s, float va, float couplingFactor) noexcept
    {
        const float vo = StageArithmetic::nextOutputVoltage (va, s.lastPlateVoltage, s.outputVoltage, couplingFactor);
        s.outputVoltage = vo;
        s.lastPlateVoltage = va;
        return vo;
    }

    // Plate solves in the lanes of vectors. Every lane does what solvePlateVoltage does,
    // operation for operation: element-wise IEEE arithmetic, conversions and square roots give
    // the same bits as their scalar forms, and the exponentials and logarithms come from
    // VectorMath, which gives glibc's bits.
    typedef LaneFloats Floats;

    enum class Function
    {
        exp,
        log
    };

#if defined(__AVX512F__)
    /** Two vectors of four lanes as one of eight, and back. */
    inline WideFloats joined (Floats low, Floats high) noexcept
    {
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    inline Floats lowerHalf (WideFloats v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
    inline Floats upperHalf (WideFloats v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
#endif

    /** The library's exp or log of every lane of n vectors. The AVX2 and AVX-512 builds inline
        VectorMath's own evaluation when that is the build VectorMath chose; otherwise one call
        for all. */
    template <Function function, int n, class V>
    inline void libraryLanes (const V (&x)[n], V (&y)[n]) noexcept
    {
        const VectorMath::Kernels& kernels = VectorMath::active();
#if defined(__AVX512F__)
        if (kernels.build == VectorMath::Build::avx2Fma) [[likely]]
        {
            const auto eightLanes = [] (WideFloats v) noexcept {
                return (WideFloats) (function == Function::exp ? VectorMathLanes::expFma8 ((__m256) v)
                                                               : VectorMathLanes::logFma8 ((__m256) v));
            };
            if constexpr (sizeof (V) == sizeof (WideFloats))
            {
                for (int i = 0; i < n; ++i)
                    y[i] = eightLanes (x[i]);
            }
            else
            {
                // Four-lane vectors two at a time as eight lanes (half the evaluations), a last
                // one beside itself.
                for (int i = 0; i < n; i += 2)
                {
                    const WideFloats out = eightLanes (joined (x[i], x[i + 1 < n ? i + 1 : i]));
                    y[i] = lowerHalf (out);
                    if (i + 1 < n)
                        y[i + 1] = upperHalf (out);
                }
            }
            return;
        }
#elif defined(__AVX2__) && defined(__FMA__)
        if (kernels.build == VectorMath::Build::avx2Fma) [[likely]]
        {
            for (int i = 0; i < n; ++i)
                y[i] = (V) (function == Function::exp ? VectorMathLanes::expFma ((__m128) x[i])
                                                      : VectorMathLanes::logFma ((__m128) x[i]));
            return;
        }
#endif
        constexpr int count = n * static_cast<int> (sizeof (V) / sizeof (float));
        float in[count], out[count];
        std::memcpy (in, x, sizeof in);
        (function == Function::exp ? kernels.exp : kernels.log) (in, out, count);
        std::memcpy (y, out, sizeof out);
    }

    /** exp (ln|r| / 3) with r's sign, 0 for 0, in every lane: the logarithm of a zero is never
        taken (its lane computes ln 1 and is discarded). between() runs while the logarithms are
        under way: work placed there waits on nothing and fills the time. */
    template <int n, class V, class Between>
    inline void signedCubeRoots (const V (&r)[n], V (&root)[n], Between&& between) noexcept
    {
        V magnitudes[n], logs[n];
        for (int i = 0; i < n; ++i)
            magnitudes[i] = StageArithmetic::select (r[i] == V {}, V {} + 1.0f, StageArithmetic::magnitude (r[i]));
        libraryLanes<Function::log> (magnitudes, logs);
        between();
        V thirds[n], powers[n];
        for (int i = 0; i < n; ++i)
            thirds[i] = logs[i] * TriodeLaw::cubeRootExponent;
        libraryLanes<Function::exp> (thirds, powers);
        for (int i = 0; i < n; ++i)
            root[i] = StageArithmetic::select (r[i] == V {}, V {}, StageArithmetic::select (r[i] < V {}, -powers[i], powers[i]));
    }

    /** solvePlateVoltage in every lane of groups vectors, with e = K(b) already known; the
        cube roots of all of them in one go, with between() among them (see signedCubeRoots).
        Always inlined: left to itself the AVX2 build calls it, and the call costs the rounds 4
        to 6 % (its arguments go through memory, and nothing is scheduled across it). */
    template <int groups, class V, class Between = void (*)() noexcept>
    [[gnu::always_inline]] inline void solveGroups (
        const V (&a)[groups], const V (&b)[groups], const V (&c)[groups], const V (&d)[groups],
        const V (&e)[groups], V (&x)[groups], Between&& between = []() noexcept {}) noexcept
    {
        using Parts = decltype (StageArithmetic::plateSolveArguments (a[0], b[0], c[0], d[0], e[0]));
        Parts parts[groups];
        V r[2 * groups]; // per group: its r1, then its r2
        for (int k = 0; k < groups; ++k)
        {
            parts[k] = StageArithmetic::plateSolveArguments (a[k], b[k], c[k], d[k], e[k]);
            r[2 * k] = parts[k].r1;
            r[2 * k + 1] = parts[k].r2;
        }

        V roots[2 * groups];
        signedCubeRoots (r, roots, between);

        for (int k = 0; k < groups; ++k)
            x[k] = StageArithmetic::plateSolveResult (parts[k], roots[2 * k], roots[2 * k + 1]);
    }

    /** K(v) in every lane of groups vectors, the exponentials in one go. */
    template <int groups, class V>
    inline void currentCoefficientGroups (const V (&v)[groups], V (&k)[groups]) noexcept
    {
        V products[groups], exponentials[groups];
        for (int g = 0; g < groups; ++g)
            products[g] = TriodeLaw::exponentFactor * v[g];
        libraryLanes<Function::exp> (products, exponentials);
        for (int g = 0; g < groups; ++g)
            k[g] = StageArithmetic::currentCoefficient (exponentials[g]);
    }

    /** K(v) and the plate solves of two vectors of lanes; with AVX-512 as one vector of eight:
        half the instructions and divisions, though the rounds, waiting on their chains, gained
        under 1 % from it here (measured). */
    inline void currentsAndSolves (const Floats (&a)[2], const Floats (&b)[2], const Floats (&c)[2],
                                   const Floats (&d)[2], Floats (&e)[2], Floats (&x)[2]) noexcept
    {
#if defined(__AVX512F__)
        const WideFloats wa[1] = { joined (a[0], a[1]) }, wb[1] = { joined (b[0], b[1]) },
                         wc[1] = { joined (c[0], c[1]) }, wd[1] = { joined (d[0], d[1]) };
        WideFloats we[1], wx[1];
        currentCoefficientGroups (wb, we);
        solveGroups (wa, wb, wc, wd, we, wx);
        e[0] = lowerHalf (we[0]);
        e[1] = upperHalf (we[0]);
        x[0] = lowerHalf (wx[0]);
        x[1] = upperHalf (wx[0]);
#else
        currentCoefficientGroups (b, e);
        solveGroups (a, b, c, d, e, x);
#endif
    }

    // ---- One channel, two steps per stage ----
    //
    // A stage's plate solve at step m needs the cathode voltage formed from its solve at step
    // m - 2, not m - 1: the cathode network is driven by the previous step's current. So each
    // stage takes two steps at once, and with the second stage two steps behind the first, one
    // channel has four independent plate solves in flight. The cheap parts (grid and cathode
    // networks) run in the plain order, step by step; every number is the plain order's.

    /** What a step needs from outside the circuit: its sample, smoothed values and run constants. */
    struct StepInput
    {
        float ubSmoothed, ra1Smoothed, ra2Smoothed;
        const RunConstants* k;
    };

    /** One step of one stage between its grid network and its plate solve, and the record's
        fields after the step that its check adds up. */
    struct StageStep
    {
        float vin, Vk, vgk, Vs, gL;
        float cathodeState, gridVoltage; // after the step
    };

    /** A step whose first stage is done: what it hands to its second stage. */
    struct PendingStep
    {
        int step;
        float plateVoltage, sourceResistance, firstStageSum;
    };

    /** One step of the stage's cathode RC network, from the target the step before left. */
    template <bool firstStage>
    inline void advanceCathode (TriodeStage& s, const RunConstants& c, StageStep& o) noexcept
    {
        const float alpha = firstStage ? c.alpha1 : c.alpha2;
        const float newCathodeVoltage = StageArithmetic::nextCathodeVoltage (s.cathodeTarget, s.cathodeState, alpha);
        s.cathodeState = newCathodeVoltage;
        s.cathodeVoltage = newCathodeVoltage;
        o.cathodeState = newCathodeVoltage;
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
            s.cathodeTarget = (firstStage ? c.rk1 : c.rk2) * cathodeCurrent;
            cathodeTarget[i] = s.cathodeTarget;
            va[i] = o.Vk + vpk[i];
        }
    }

    // Each stretch begins and ends with a partial round, as long as a full one: 128 steps keep
    // that near 3 % (64 cost 3 % more time, measured; 512 gained under 1 % more) for about 30 KB
    // of stack per channel.
    constexpr int stretchLength = 128;

    /** One channel's stretch of steps: their smoothed values and run constants, formed once per
        run of equal readings, filled in as the schedule reaches them. */
    struct Stretch
    {
        ParameterReading runReadings[stretchLength];
        RunConstants constants[stretchLength];
        StepInput steps[stretchLength];
        bool on[stretchLength];
        int runs = 0;

        /** Adds step i from what its feed read. */
        void add (int i, const TwoStepSchedule::StepReading& s, const TriodeStage& first, const TriodeStage& second) noexcept
        {
            steps[i].ubSmoothed = s.ubSmoothed;
            steps[i].ra1Smoothed = s.ra1Smoothed;
            steps[i].ra2Smoothed = s.ra2Smoothed;
            const ParameterReading& reading = *s.reading;
            on[i] = reading.circuitOn != 0.0f;
            if (! on[i])
                return;

            const bool sameRun = runs > 0
                                 && (s.change == TwoStepSchedule::RunChange::unknown
                                         ? ParameterTrack::sameBits (reading, runReadings[runs - 1])
                                         : s.change == TwoStepSchedule::RunChange::same);
            if (! sameRun) [[unlikely]]
            {
                runReadings[runs] = reading;
                constants[runs] = constantsFor (first, second, reading);
                ++runs;
            }
            steps[i].k = &constants[runs - 1];
        }
    };

    /** One channel's stretch on its way through the two-steps-per-stage schedule. Steps are
        read through the feed a round ahead of the first stage, so that reading and smoothing
        overlap the circuit's long chains; they are read in order, each once. */
    struct ChannelPipeline
    {
        TriodeStage* first = nullptr;
        TriodeStage* second = nullptr;
        float* samples = nullptr; // the stretch's samples, processed in place
        Stretch* stretch = nullptr;
        int length = 0;
        int start = 0; // the stretch's first step in its run
        TwoStepSchedule::Feed feed = nullptr;
        void* context = nullptr;
        TwoStepSchedule::RecordedSteps* recorded = nullptr;
        int filled = 0;

        int n = 0; // the next step whose first stage runs
        PendingStep pending[2] {};
        int pendingCount = 0;
        bool any = false;

        [[gnu::always_inline]] bool isOn (int step) noexcept
        {
            while (filled <= step)
            {
                TwoStepSchedule::StepReading s;
                if (recorded != nullptr)
                    recorded->read (start + filled, s);
                else
                    feed (context, start + filled, s);
                stretch->add (filled++, s, *first, *second);
            }
            return stretch->on[step];
        }

        /** Reads the steps up to the given one, or to the stretch's end. */
        void readUpTo (int step) noexcept
        {
            isOn (std::min (step, length - 1));
        }

        /** The steps from n with the circuit on, up to two, that the next round's first stages take. */
        [[gnu::always_inline]] int firstStageSteps() noexcept
        {
            if (n >= length || ! isOn (n))
                return 0;
            return n + 1 < length && isOn (n + 1) ? 2 : 1;
        }

        /** True when the next round takes two steps in each stage. */
        bool isFull() noexcept
        {
            return pendingCount == 2 && firstStageSteps() == 2;
        }

        /** A failed check at step: its output is 0 and everything after it ran on records the
            plain order rebuilds here, so the schedule starts again after it. */
        void restartAfterFault (int step) noexcept
        {
            samples[step] = 0.0f;
            PreampCircuit::rebuild (*first, *second);
            for (int r = 0; r < stretch->runs; ++r)
                stretch->constants[r] = constantsFor (*first, *second, stretch->runReadings[r]);
            n = step + 1;
            pendingCount = 0;
        }

        /** True while there is work; skips (reading them) the steps with the circuit off. */
        bool ready() noexcept
        {
            if (pendingCount > 0)
                return true;
            while (n < length && ! isOn (n))
                ++n;
            return n < length;
        }
    };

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

    /** Bit i set where lane i of m is set. */
    inline int laneBits (LaneMask m) noexcept
    {
#if defined(__SSE__)
        return _mm_movemask_ps ((__m128) m);
#else
        return (m[0] != 0 ? 1 : 0) | (m[1] != 0 ? 2 : 0) | (m[2] != 0 ? 4 : 0) | (m[3] != 0 ? 8 : 0);
#endif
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
        void run() noexcept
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

        /** One full round of both channels; false when a check failed. */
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
                const LaneConstants& k = *L[i];
                const StepInput* const(&in)[4] = inputs[i];
                const Floats ub { in[0]->ubSmoothed, in[1]->ubSmoothed, in[2]->ubSmoothed, in[3]->ubSmoothed };
                const Floats raSmoothed { in[0]->ra1Smoothed, in[1]->ra2Smoothed, in[2]->ra1Smoothed, in[3]->ra2Smoothed };
                const Floats x { pipe[0]->samples[pipe[0]->n + i], 0.0f, pipe[1]->samples[pipe[1]->n + i],
                                 0.0f };
                vin[i] = firstAndSecond (StageArithmetic::finiteOrZero (x) * k.drive, toSecondStages (r.plateVoltage[i]));
                const Floats rsrc = firstAndSecond (k.rin, toSecondStages (r.sourceResistance[i]));

                Vk[i] = r.cathodeVoltage;
                const Floats Vg = r.gridVoltage;
                const Floats newGridVoltage = StageArithmetic::nextGridVoltage (
                    Vg, Vk[i], r.lastCathodeVoltage, vin[i], r.lastInputVoltage, k.fs, k.T, k.cc, k.twoRg, k.twoGRg,
                    k.g3Rg * rsrc, 2.0f * (k.rg + rsrc), StageArithmetic::rootOrZero (Vg - Vk[i]));
                r.lastCathodeVoltage = Vk[i];
                r.lastInputVoltage = vin[i];
                r.gridVoltage = newGridVoltage;
                grid[i] = newGridVoltage;
                vgk[i] = newGridVoltage - Vk[i];
                gL[i] = 1.0f / raSmoothed;
                Vs[i] = ub - Vk[i];
                if (i == 0)
                    advanceCathodes (k, cathode[0]);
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
                r.cathodeTarget = k.rk * current;
                target[i] = r.cathodeTarget;
                va[i] = Vk[i] + vpk[i];
            }
            for (int i = 0; i < 2; ++i)
            {
                const LaneConstants& k = *L[i];
                const Floats sourceResistance = StageArithmetic::outputResistance (k.a, k.threeA, e[i], vgk[i], vpk[i], k.ra);
                const Floats firstStageSum = StageArithmetic::firstStageSum (cathode[i], target[i], grid[i], vin[i]);

                const Floats vo = StageArithmetic::nextOutputVoltage (va[i], r.lastPlateVoltage, r.outputVoltage,
                                                                      k.couplingFactor);
                r.outputVoltage = vo;
                r.lastPlateVoltage = va[i];
                healthy[i] = StageArithmetic::isHealthy (toSecondStages (r.firstStageSum[i]), cathode[i], target[i], grid[i],
                                                         vin[i], vo, va[i], PreampCircuit::divergedOutputVoltage);
                out[i] = (vo / k.drive) * k.gain;

                r.plateVoltage[i] = va[i];
                r.sourceResistance[i] = sourceResistance;
                r.firstStageSum[i] = firstStageSum;
            }

            bool failed = false;
            const int healthyBoth = laneBits (healthy[0]) & laneBits (healthy[1]);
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

            if (! failed) [[likely]]
            {
                for (int ch = 0; ch < channels; ++ch)
                    handOver (*pipe[ch]);
                return true;
            }

            // A failed check: the records as the steps left them, then each channel as the
            // scalar round leaves it, a failed one rebuilt after its failing step.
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
            return false;
        }

        /** One step of every lane's cathode RC network, from the target the step before left. */
        void advanceCathodes (const LaneConstants& k, Floats& after) noexcept
        {
            const Floats newCathodeVoltage = StageArithmetic::nextCathodeVoltage (r.cathodeTarget, r.cathodeState, k.alpha);
            r.cathodeState = newCathodeVoltage;
            r.cathodeVoltage = newCathodeVoltage;
            after = newCathodeVoltage;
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

    /** The stretches of both channels (either may be null) to their ends, side by side while
        both have work. */
    // Kept out of line, with the step reading inlined into it: the compiler otherwise folds the
    // whole schedule into one function and spends more instructions per step (callgrind).
    [[gnu::noinline]] void runPipelines (ChannelPipeline* p0, ChannelPipeline* p1) noexcept
    {
        for (;;)
        {
            const bool ready0 = p0 != nullptr && p0->ready();
            const bool ready1 = p1 != nullptr && p1->ready();
            if (ready0 && ready1)
            {
                ChannelPipeline* const both[2] = { p0, p1 };
                if (p0->isFull() && p1->isFull()) [[likely]]
                    PairRounds (both).run();
                else
                    runRound<2, false> (both);
            }
            else if (ready0 || ready1)
            {
                ChannelPipeline* const one[1] = { ready0 ? p0 : p1 };
                if (one[0]->isFull()) [[likely]]
                    runRound<1, true> (one);
                else
                    runRound<1, false> (one);
            }
            else
            {
                return;
            }
        }
    }

} // namespace

#if defined(__AVX512F__)
constexpr auto thisBuild = TwoStepSchedule::Build::avx512;
#elif defined(__AVX2__)
constexpr auto thisBuild = TwoStepSchedule::Build::avx2;
#else
constexpr auto thisBuild = TwoStepSchedule::Build::baseline;
#endif

/** A stretch at a time: its readings and run constants are held in fixed scratch. */
template <>
void TwoStepRounds<thisBuild>::run (TwoStepSchedule::ChannelRun* run0, TwoStepSchedule::ChannelRun* run1, int length) noexcept
{
    using ChannelRun = TwoStepSchedule::ChannelRun;
    using Channel = TwoStepSchedule::Channel;
    ChannelRun* const runs[2] = { run0, run1 };
    Stretch stretches[2];
    for (int start = 0; start < length; start += stretchLength)
    {
        ChannelPipeline pipelines[2];
        for (int c = 0; c < 2; ++c)
        {
            if (runs[c] == nullptr)
                continue;
            ChannelPipeline& p = pipelines[c];
            const Channel& channel = runs[c]->channel;
            stretches[c].runs = 0;
            p.first = channel.first;
            p.second = channel.second;
            p.samples = channel.samples + start;
            p.stretch = &stretches[c];
            p.length = std::min (stretchLength, length - start);
            p.start = start;
            p.feed = runs[c]->feed;
            p.context = runs[c]->context;
            p.recorded = runs[c]->recorded;
        }

        runPipelines (run0 != nullptr ? &pipelines[0] : nullptr, run1 != nullptr ? &pipelines[1] : nullptr);
        for (int c = 0; c < 2; ++c)
            if (runs[c] != nullptr)
                runs[c]->processedAny = runs[c]->processedAny || pipelines[c].any;
    }
}

} // namespace glowstage
