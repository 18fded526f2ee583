#include "engine/ParameterTrack.h"

#include <cstring>

namespace glowstage
{

bool ParameterTrack::add (int step, const ParameterReading& reading) noexcept
{
    // Bitwise, so that a change between -0 and +0 or to a NaN starts a run like any other.
    if (count > 0 && std::memcmp (&readings[count - 1], &reading, sizeof (ParameterReading)) == 0)
        return true;

    if (count == capacity)
        return false;

    starts[count] = step;
    readings[count] = reading;
    ++count;
    return true;
}

} // namespace glowstage
