#pragma once

#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/TwoStepSchedule.h"

namespace glowstage
{

/** A channel's steps read from the source as the schedule reaches them, in order, each once,
    the smoothers (copies, read back by the kernel) advanced with every reading. */
struct SourceFeed
{
    ParameterSource& source;
    ParameterReading reading; // the last step's; a source may leave values unread while off
    ParameterSmoother ub, ra1, ra2;

    /** Reads through the source's read(). */
    struct VirtualReads
    {
        static void read (ParameterSource& source, ParameterReading& r) noexcept { source.read (r); }
    };

    /** The feed of a source of any kind: one virtual read per step. */
    static void read (void* context, int step, TwoStepSchedule::StepReading& out) noexcept
    {
        readAs<VirtualReads> (context, step, out);
    }

    /** The feed with the reads of Reads::read (source, reading), which a source can inline
        into it. */
    template <class Reads>
    static void readAs (void* context, int, TwoStepSchedule::StepReading& out) noexcept
    {
        auto& feed = *static_cast<SourceFeed*> (context);
        Reads::read (feed.source, feed.reading);
        out.reading = &feed.reading;
        out.ubSmoothed = feed.ub.advance (feed.reading.ub);
        out.ra1Smoothed = feed.ra1.advance (feed.reading.ra1);
        out.ra2Smoothed = feed.ra2.advance (feed.reading.ra2);
        out.change = TwoStepSchedule::RunChange::unknown;
    }
};

} // namespace glowstage
