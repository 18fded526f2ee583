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

    /** The values of the next step. While the switch is off a source may leave the values
        other than ub, ra1, ra2 and the switch as they were in previous, unread. */
    virtual ParameterReading read (const ParameterReading& previous) noexcept = 0;
};

} // namespace glowstage
