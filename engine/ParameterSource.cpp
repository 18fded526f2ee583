#include "engine/ParameterSource.h"

#include "engine/SourceFeed.h"

namespace glowstage
{

TwoStepSchedule::Feed ParameterSource::feed() const noexcept
{
    return SourceFeed::read;
}

} // namespace glowstage
