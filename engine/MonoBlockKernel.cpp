#include "engine/MonoBlockKernel.h"

#include "engine/SourceFeed.h"

namespace glowstage
{

void MonoBlockKernel::processBlock (const Channel& channel, ParameterSmoother& ubSmoother,
                                    ParameterSmoother& ra1Smoother, ParameterSmoother& ra2Smoother,
                                    ParameterSource& source, int numSamples, bool& processed) noexcept
{
    // The records and smoothers are worked on as copies, written back at the end.
    TriodeStage first = *channel.first;
    TriodeStage second = *channel.second;
    SourceFeed feed { source, {}, ubSmoother, ra1Smoother, ra2Smoother };
    TwoStepSchedule::ChannelBlock block { { &first, &second, channel.samples }, source.feed(), &feed };
    TwoStepSchedule::process (&block, nullptr, numSamples);

    *channel.first = first;
    *channel.second = second;
    ubSmoother = feed.ub;
    ra1Smoother = feed.ra1;
    ra2Smoother = feed.ra2;
    processed = block.processedAny;
}

} // namespace glowstage
