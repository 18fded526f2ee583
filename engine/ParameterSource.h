#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/ParameterTrack.h"
#include "engine/TwoStepSchedule.h"

namespace glowstage
{

/** Where a block's parameter values come from, one step at a time: the processor reads its
    host parameters, a test can script any sequence. */
class ParameterSource
{
public:
    virtual ~ParameterSource() = default;

    /** Reads the values of the next step into reading, which holds the previous step's
        values. While the switch is off a source may leave the values other than ub, ra1, ra2
        and the switch as they were, unread. */
    virtual void read (ParameterReading& reading) noexcept = 0;

    /** Steps 0..count-1 read one after the other, as read() reads them, each recorded in the
        track and advancing the three smoothers. Stops after the first step the track has no
        room for, with its reading in reading and the smoothers advanced for it, and returns
        that step; returns count when every step was recorded. A source whose read() can be
        inlined overrides this with recordSteps (*this, ...). */
    virtual int record (ParameterTrack& track, ParameterReading& reading, ParameterSmoother& ub,
                        ParameterSmoother& ra1, ParameterSmoother& ra2, int count) noexcept
    {
        return recordSteps (*this, track, reading, ub, ra1, ra2, count);
    }

    /** The schedule's feed for a channel read from this source as it runs (context: a
        SourceFeed): SourceFeed::read, or SourceFeed::readAs<Source> from a source whose reads
        can be inlined. */
    virtual TwoStepSchedule::Feed feed() const noexcept;

protected:
    template <class Source>
    static int recordSteps (Source& source, ParameterTrack& track, ParameterReading& reading, ParameterSmoother& ub,
                            ParameterSmoother& ra1, ParameterSmoother& ra2, int count) noexcept
    {
        // Local copies: with the reads inlined they stay in registers from step to step.
        ParameterSmoother u = ub, a1 = ra1, a2 = ra2;
        ParameterReading r = reading;
        int step = 0;
        for (; step < count; ++step)
        {
            source.read (r);
            u.advance (r.ub);
            a1.advance (r.ra1);
            a2.advance (r.ra2);
            if (! track.add (step, r))
                break;
        }
        ub = u;
        ra1 = a1;
        ra2 = a2;
        reading = r;
        return step;
    }
};

} // namespace glowstage
