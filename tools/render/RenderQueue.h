#pragma once

#include "tools/render/ProgressBar.h"
#include "tools/render/RenderJob.h"

#include <atomic>
#include <vector>

namespace glowstage
{

/** Runs render jobs on several threads, each job with its own processor, and shows their
    combined progress. Results come back in the order of the jobs. */
class RenderQueue final
{
public:
    static std::vector<RenderResult> run (const std::vector<RenderJob>& jobs, int threads,
                                          juce::int64 totalFrames, ProgressBar& progress,
                                          const std::atomic<bool>& cancel);
};

} // namespace glowstage
