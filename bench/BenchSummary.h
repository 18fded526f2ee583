#pragma once

#include "bench/Workload.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace glowstage_bench
{
/** Console reporter that also keeps each workload's time per run, then prints every
    workload's cost per sample (the median of its repetitions), its real-time factor and
    the ratios between them, all from this one run. */
class BenchSummary final : public benchmark::ConsoleReporter
{
public:
    explicit BenchSummary (std::vector<WorkloadSpec> workloads);

    void ReportRuns (const std::vector<Run>& runs) override;

    /** Prints the table and ratios to stdout; returns false if a ratio target is missed. */
    bool printSummary() const;

private:
    double secondsPerRun (const std::string& name) const; // < 0 when not measured

    std::vector<WorkloadSpec> specs;
    std::map<std::string, std::vector<double>> repetitions; // seconds per run, every repetition
};
} // namespace glowstage_bench
