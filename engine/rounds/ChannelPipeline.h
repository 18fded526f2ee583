#pragma once

#include "engine/rounds/RunConstants.h"

#include "engine/CircuitStepLimit.h"
#include "engine/PreampCircuit.h"
#include "engine/TwoStepSchedule.h"

#include <algorithm>

namespace glowstage
{

// Only the per-build files in this folder include these headers, once each: the unnamed
// namespace keeps every build's copy of the rounds inside its own object.
namespace
{
    /** What a step needs from outside the circuit: its sample, smoothed values and run constants. */
    struct StepInput
    {
        float ubSmoothed, ra1Smoothed, ra2Smoothed;
        const RunConstants* k;
    };

    /** A step whose first stage is done: what it hands to its second stage. */
    struct PendingStep
    {
        int step;
        float plateVoltage, sourceResistance, firstStageSum;
    };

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

        /** Adds step i from what its feed read; false, marking it off, where its reading starts
            a run that needs sub-steps, which the schedule leaves to the plain order. */
        bool add (int i, const TwoStepSchedule::StepReading& s, const TriodeStage& first, const TriodeStage& second) noexcept
        {
            steps[i].ubSmoothed = s.ubSmoothed;
            steps[i].ra1Smoothed = s.ra1Smoothed;
            steps[i].ra2Smoothed = s.ra2Smoothed;
            const ParameterReading& reading = *s.reading;
            on[i] = reading.circuitOn != 0.0f;
            if (! on[i])
                return true;

            const bool sameRun = runs > 0
                                 && (s.change == TwoStepSchedule::RunChange::unknown
                                         ? ParameterTrack::sameBits (reading, runReadings[runs - 1])
                                         : s.change == TwoStepSchedule::RunChange::same);
            if (! sameRun) [[unlikely]]
            {
                if (CircuitStepLimit::runNeedsSubSteps (reading, s.ubSmoothed, s.ra1Smoothed, s.ra2Smoothed,
                                                        first.sampleRate, first.plateFactor))
                {
                    on[i] = false;
                    return false;
                }
                runReadings[runs] = reading;
                constants[runs] = constantsFor (first, second, reading);
                ++runs;
            }
            steps[i].k = &constants[runs - 1];
            return true;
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

        // The step, relative to the stretch, whose run needs sub-steps (Stretch::add): nothing
        // from it on is read or run here; the steps before drain as before a step with the
        // circuit off.
        int plainFrom = -1;
        TwoStepSchedule::StepReading plainReading {};

        /** Reads the steps up to the given one, in order, each once; false when a run that needs
            sub-steps stopped the reading before it (that step is not the rounds' to take). */
        [[gnu::always_inline]] bool readThrough (int step) noexcept
        {
            while (filled <= step)
            {
                if (plainFrom >= 0) [[unlikely]]
                    return false;
                TwoStepSchedule::StepReading s;
                if (recorded != nullptr)
                    recorded->read (start + filled, s);
                else
                    feed (context, start + filled, s);
                if (! stretch->add (filled, s, *first, *second)) [[unlikely]]
                {
                    plainFrom = filled;
                    plainReading = s;
                }
                ++filled;
            }
            return true;
        }

        /** Whether the circuit is on at a step already read. */
        [[gnu::always_inline]] bool isOn (int step) const noexcept { return stretch->on[step]; }

        /** Reads the steps up to the given one, or to the stretch's end. */
        void readUpTo (int step) noexcept
        {
            readThrough (std::min (step, length - 1));
        }

        /** The steps from n with the circuit on, up to two, that the next round's first stages
            take (reading them first). */
        [[gnu::always_inline]] int firstStageSteps() noexcept
        {
            if (n >= length || ! readThrough (n) || ! isOn (n))
                return 0;
            return n + 1 < length && readThrough (n + 1) && isOn (n + 1) ? 2 : 1;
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
            while (n < length && ! (readThrough (n) && isOn (n)))
                ++n;
            return n < length;
        }
    };

} // namespace

} // namespace glowstage
