#include "engine/ChannelPairKernel.h"

#include "engine/CircuitStepLimit.h"
#include "engine/SourceFeed.h"

namespace glowstage
{

namespace
{
    constexpr int pair = 2;

    /** Channel 0 as the pair runs it: its records, its samples (processed in place), and its
        steps from the readings of its block, with running copies of the three smoothers. */
    struct RecordedChannel
    {
        TriodeStage* first = nullptr;
        TriodeStage* second = nullptr;
        float* samples = nullptr;
        TwoStepSchedule::RecordedSteps steps {};
        bool processedAny = false; // some step ran the circuit
    };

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

    /** One step of one channel from a reading, with the smoothers already advanced for it, in
        sub-steps where its values need them. */
    inline void stepInPlainOrder (const ChannelPairKernel::Channel& channel, const ParameterReading& r, const Smoothers& s,
                                  int n, bool& processed) noexcept
    {
        if (r.circuitOn == 0.0f)
            return;

        TriodeStage& first = *channel.first;
        const StepValues values { r, s.ub.current, s.ra1.current, s.ra2.current };
        const int subSteps = CircuitStepLimit::subStepsFor (values, first.sampleRate, first.plateFactor);
        float& x = channel.samples[n];
        x = subSteps == 1 ? PreampCircuit::processSample (first, *channel.second, values, x)
                          : PreampCircuit::processSubSteps (first, *channel.second, values, x, subSteps);
        processed = true;
    }

    /** Channel 0's steps 0..to-1 from its recorded track and smoother copies, through the
        schedule, as the channel's own step-by-step processing would run them. */
    void scheduleRecorded (RecordedChannel& recorded, int to) noexcept
    {
        TwoStepSchedule::ChannelBlock block { { recorded.first, recorded.second, recorded.samples }, nullptr, nullptr, &recorded.steps };
        TwoStepSchedule::process (&block, nullptr, to);
        recorded.processedAny = block.processedAny;
    }

    /** One step of given values: the sample pair's feed. */
    struct ValuesFeed
    {
        ParameterReading reading;
        float ubSmoothed, ra1Smoothed, ra2Smoothed;

        static ValuesFeed of (const StepValues& v) noexcept
        {
            ValuesFeed feed;
            feed.reading = v;
            feed.reading.circuitOn = 1.0f;
            feed.ubSmoothed = v.ubSmoothed;
            feed.ra1Smoothed = v.ra1Smoothed;
            feed.ra2Smoothed = v.ra2Smoothed;
            return feed;
        }

        static void read (void* context, int, TwoStepSchedule::StepReading& out) noexcept
        {
            const auto& feed = *static_cast<const ValuesFeed*> (context);
            out = { &feed.reading, feed.ubSmoothed, feed.ra1Smoothed, feed.ra2Smoothed, TwoStepSchedule::RunChange::changed };
        }
    };

    /** More changes than the track holds: channel 0's steps read so far go through the
        schedule, the rest one step after the other, reading as they go, and then channel 1's.
        Always inlined, so that the smoothers' copies stay out of memory (see processBlock). */
    [[gnu::always_inline]] inline void finishAfterFullTrack (const ChannelPairKernel::Channel (&channels)[2],
                                                             ParameterSource& source, RecordedChannel& recorded,
                                                             ParameterReading& reading, Smoothers& smoothers, int stoppedStep,
                                                             int numSamples, bool (&processed)[2]) noexcept
    {
        scheduleRecorded (recorded, stoppedStep);
        stepInPlainOrder (channels[0], reading, smoothers, stoppedStep, processed[0]);
        for (int n = stoppedStep + 1; n < numSamples; ++n)
        {
            readStep (source, reading, smoothers);
            stepInPlainOrder (channels[0], reading, smoothers, n, processed[0]);
        }

        reading = {};
        for (int n = 0; n < numSamples; ++n)
        {
            readStep (source, reading, smoothers);
            stepInPlainOrder (channels[1], reading, smoothers, n, processed[1]);
        }
        processed[0] = processed[0] || recorded.processedAny;
    }
} // namespace

void ChannelPairKernel::processBlock (const Channel (&channels)[2], ParameterTrack& track0,
                                      ParameterSmoother& ubSmoother, ParameterSmoother& ra1Smoother,
                                      ParameterSmoother& ra2Smoother, ParameterSource& source, int numSamples,
                                      bool (&processed)[2]) noexcept
{
    // The smoothers advance in local copies, written back at the end: the source's calls
    // cannot reach them, so they stay out of memory.
    ParameterSmoother ub = ubSmoother, ra1 = ra1Smoother, ra2 = ra2Smoother;
    Smoothers smoothers { ub, ra1, ra2 };

    // Channel 0's readings first, recorded, advancing the smoothers as its steps do; its steps
    // are read again from a copy of the smoothers as the block starts.
    RecordedChannel recorded;
    recorded.first = channels[0].first;
    recorded.second = channels[0].second;
    recorded.samples = channels[0].samples;
    recorded.steps.track = &track0;
    recorded.steps.ub = ub;
    recorded.steps.ra1 = ra1;
    recorded.steps.ra2 = ra2;
    track0.clear();

    ParameterReading reading {};
    const int recordedSteps = source.record (track0, reading, ub, ra1, ra2, numSamples);
    const int stoppedStep = recordedSteps < numSamples ? recordedSteps : -1;

    processed[0] = processed[1] = false;

    if (stoppedStep < 0)
    {
        // Channel 1's steps come after all of channel 0's in the reading order, so they are
        // read from the source as the schedule reaches them, beside channel 0's recorded ones.
        SourceFeed live { source, {}, ub, ra1, ra2 };
        TwoStepSchedule::ChannelBlock blocks[pair] = { { channels[0], nullptr, nullptr, &recorded.steps },
                                                       { channels[1], source.feed(), &live } };
        TwoStepSchedule::process (&blocks[0], &blocks[1], numSamples);
        processed[0] = blocks[0].processedAny;
        processed[1] = blocks[1].processedAny;
        ub = live.ub;
        ra1 = live.ra1;
        ra2 = live.ra2;
    }
    else
    {
        finishAfterFullTrack (channels, source, recorded, reading, smoothers, stoppedStep, numSamples, processed);
    }

    ubSmoother = ub;
    ra1Smoother = ra1;
    ra2Smoother = ra2;
}

void ChannelPairKernel::processSamplePair (TriodeStage& first0, TriodeStage& second0, const StepValues& p0, float& x0,
                                           TriodeStage& first1, TriodeStage& second1, const StepValues& p1, float& x1) noexcept
{
    // One step of each channel through the same schedule as the blocks.
    ValuesFeed feeds[pair] = { ValuesFeed::of (p0), ValuesFeed::of (p1) };
    TwoStepSchedule::ChannelBlock blocks[pair] = { { { &first0, &second0, &x0 }, ValuesFeed::read, &feeds[0] },
                                                   { { &first1, &second1, &x1 }, ValuesFeed::read, &feeds[1] } };
    TwoStepSchedule::process (&blocks[0], &blocks[1], 1);
}

} // namespace glowstage
