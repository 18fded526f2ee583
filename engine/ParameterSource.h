#pragma once

#include "engine/ParameterTrack.h"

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
};

} // namespace glowstage
