#pragma once

#include "tests/support/Noise.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glowstage_bench
{
constexpr double benchRate = 48000.0;

/** One repeatable operation, set up once; run() is what is timed or counted. */
class Workload
{
public:
    virtual ~Workload() = default;
    virtual void run() = 0;
};

struct WorkloadSpec
{
    std::string name;
    double frames;                                     // sample frames of audio one run stands for (48 kHz)
    int channels;                                      // channels processed per frame
    std::function<std::unique_ptr<Workload>()> create; // null when the workload is unavailable
    std::string unavailableReason;
};

std::vector<WorkloadSpec> engineWorkloads();
std::vector<WorkloadSpec> processorWorkloads();

/** The tests' deterministic noise, so that a workload's input is the one a test checks. */
using testing_support::Noise;
} // namespace glowstage_bench
