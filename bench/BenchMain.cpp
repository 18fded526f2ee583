#include "bench/BenchSummary.h"
#include "bench/Workload.h"
#include "engine/TwoStepSchedule.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#if GLOWSTAGE_HAVE_CALLGRIND
 #include <valgrind/callgrind.h>
#endif

using namespace glowstage_bench;

namespace
{
std::vector<WorkloadSpec> allWorkloads()
{
    auto specs = engineWorkloads();
    for (auto& spec : processorWorkloads())
        specs.push_back (std::move (spec));
    return specs;
}

/** Runs every workload whose name contains the filter a fixed number of times inside a
    callgrind collection region and dumps one profile per workload; the script
    scripts/bench-instructions.sh divides the counts by the frames printed here. */
int countInstructions (const std::vector<WorkloadSpec>& specs, const char* filter)
{
#if GLOWSTAGE_HAVE_CALLGRIND
    if (! RUNNING_ON_VALGRIND)
        std::fprintf (stderr, "glowstage_bench: --instructions counts nothing outside callgrind (see scripts/bench-instructions.sh)\n");

    for (const auto& spec : specs)
    {
        if (spec.create == nullptr || (filter != nullptr && spec.name.find (filter) == std::string::npos))
            continue;

        auto workload = spec.create();
        workload->run(); // first touch outside the count
        const int runs = static_cast<int> (std::ceil (24000.0 / spec.frames));

        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < runs; ++i)
            workload->run();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT (spec.name.c_str());

        std::printf ("workload %s frames %.0f channels %d\n", spec.name.c_str(), spec.frames * runs, spec.channels);
        std::fflush (stdout);
    }
    return 0;
#else
    (void) specs;
    (void) filter;
    std::fprintf (stderr, "glowstage_bench: built without valgrind/callgrind.h, --instructions is unavailable\n");
    return 1;
#endif
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto specs = allWorkloads();

    // --rounds=baseline, avx2 or avx512 measures that build of the schedule instead of the one
    // this processor prefers.
    if (argc > 1 && std::strncmp (argv[1], "--rounds=", 9) == 0)
    {
        const char* const name = argv[1] + 9;
        glowstage::TwoStepSchedule::RoundsBuild build = glowstage::TwoStepSchedule::RoundsBuild::baseline;
        if (! glowstage::TwoStepSchedule::buildNamed (name, build))
        {
            std::fprintf (stderr, "glowstage_bench: --rounds takes baseline, avx2 or avx512, not '%s'\n", name);
            return 1;
        }
        if (! glowstage::TwoStepSchedule::canRun (build))
        {
            std::fprintf (stderr, "glowstage_bench: this processor cannot run the %s rounds\n", name);
            return 1;
        }
        glowstage::TwoStepSchedule::use (build);
        argv[1] = argv[0];
        --argc;
        ++argv;
    }

    if (argc > 1 && std::strcmp (argv[1], "--instructions") == 0)
        return countInstructions (specs, argc > 2 ? argv[2] : nullptr);

    for (const auto& spec : specs)
    {
        if (spec.create == nullptr)
            continue;

        benchmark::RegisterBenchmark (spec.name.c_str(), [&spec] (benchmark::State& state) {
            auto workload = spec.create();
            for (auto _ : state)
                workload->run();
            state.SetItemsProcessed (static_cast<int64_t> (state.iterations() * spec.frames));
        })->Unit (benchmark::kMicrosecond);
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    BenchSummary summary (specs);
    benchmark::RunSpecifiedBenchmarks (&summary);
    benchmark::Shutdown();
    summary.printSummary();
    return 0;
}
