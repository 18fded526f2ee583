#include "bench/BenchSummary.h"

#include "engine/TwoStepSchedule.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace glowstage_bench
{

BenchSummary::BenchSummary (std::vector<WorkloadSpec> workloads) : specs (std::move (workloads))
{
}

void BenchSummary::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;

        const double seconds = run.real_accumulated_time / static_cast<double> (run.iterations);
        repetitions[run.run_name.function_name].push_back (seconds);
    }
}

double BenchSummary::secondsPerRun (const std::string& name) const
{
    const auto found = repetitions.find (name);
    if (found == repetitions.end() || found->second.empty())
        return -1.0;

    // The median repetition: a neighbour's burst on a shared machine moves it least.
    auto times = found->second;
    std::sort (times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle] : 0.5 * (times[middle - 1] + times[middle]);
}

bool BenchSummary::printSummary() const
{
    std::printf ("\nGlowstage at %.0f Hz, one thread (this machine has %u cores), exp/log: %s, rounds: %s\n", benchRate,
                 std::thread::hardware_concurrency(), glowstage::VectorMath::nameOf (glowstage::VectorMath::active().build),
                 glowstage::TwoStepSchedule::nameOf (glowstage::TwoStepSchedule::active()));
    std::printf ("%-36s %12s %12s %14s %14s\n", "workload", "us per run", "ns per frame", "ns per ch-sample", "real-time x");

    for (const auto& spec : specs)
    {
        const double seconds = secondsPerRun (spec.name);
        if (seconds < 0.0)
        {
            if (! spec.unavailableReason.empty())
                std::printf ("%-36s skipped: %s\n", spec.name.c_str(), spec.unavailableReason.c_str());
            continue;
        }

        const double perFrame = seconds / spec.frames;
        std::printf ("%-36s %12.3f %12.2f %14.2f %14.1f\n", spec.name.c_str(), seconds * 1e6, perFrame * 1e9,
                     perFrame * 1e9 / spec.channels, (spec.frames / benchRate) / seconds);
    }

    const auto perFrame = [this] (const std::string& name, double frames) {
        const double s = secondsPerRun (name);
        return s < 0.0 ? -1.0 : s / frames;
    };

    bool met = true;
    const auto ratio = [&met] (const char* what, double numerator, double denominator, double target) {
        if (numerator < 0.0 || denominator <= 0.0)
            return;
        const double r = numerator / denominator;
        const bool ok = target <= 0.0 || r <= target;
        met = met && ok;
        if (target > 0.0)
            std::printf ("  %-58s %6.3f  (target <= %.2f: %s)\n", what, r, target, ok ? "met" : "MISSED");
        else
            std::printf ("  %-58s %6.3f\n", what, r);
    };

    std::printf ("\nRatios, per frame, from this run:\n");
    const double stagePair = perFrame ("engine/stage-pair", 512);
    const double circuit = perFrame ("engine/circuit", 512);
    const double circuitPair = perFrame ("engine/circuit-pair", 512);

    for (int block : { 32, 64, 512, 4096 })
    {
        const auto b = std::to_string (block);
        const double mono = perFrame ("processBlock/mono/" + b, block);
        const double stereo = perFrame ("processBlock/stereo/" + b, block);
        const double inOrder = perFrame ("processBlock/stereo-in-order/" + b, block);
        const double target = block == 512 ? 1.0 : 0.0;

        // Both against the bare stage pair in the plain order, the stereo one per channel-sample.
        ratio (("mono processBlock / bare stage pair, block " + b).c_str(), mono, stagePair, 0.45 * target);
        ratio (("stereo processBlock per channel / bare stage pair, block " + b).c_str(), stereo / 2.0, stagePair,
               0.28 * target);
        ratio (("stereo processBlock / (2 x mono), block " + b).c_str(), stereo, 2.0 * mono, 0.0);
        ratio (("stereo one channel after the other / (2 x mono), block " + b).c_str(), inOrder, 2.0 * mono, 0.0);
    }

    // The quality's filters against the circuit they surround, at the same factor, and what a
    // factor costs against 1x.
    for (const int factor : { 2, 4, 8 })
    {
        for (const char* layout : { "mono", "stereo" })
        {
            const auto suffix = std::string (layout) + "-" + std::to_string (factor) + "x/512";
            const auto x = std::to_string (factor) + "x " + layout;
            const double whole = perFrame ("quality/" + suffix, 512);
            ratio (("filters / circuit at the inner rate, " + x).c_str(), perFrame ("quality-filters/" + suffix, 512),
                   perFrame ("quality-circuit/" + suffix, 512), 0.25);
            ratio (("processBlock / processBlock at 1x, " + x).c_str(), whole,
                   perFrame (std::string ("processBlock/") + layout + "/512", 512), 0.0);
        }
    }

    ratio ("circuit with fault containment / bare stage pair", circuit, stagePair, 0.0);
    ratio ("expf, vector build / library, per value", perFrame ("maths/expf-vector", 512), perFrame ("maths/expf-library", 512), 0.0);
    ratio ("logf, vector build / library, per value", perFrame ("maths/logf-vector", 512), perFrame ("maths/logf-library", 512), 0.0);
    ratio ("circuit pair side by side / (2 x circuit)", circuitPair, 2.0 * circuit, 0.0);
    ratio ("stereo prepareToPlay / one channel after the other",
           secondsPerRun ("prepareToPlay/stereo"), secondsPerRun ("prepareToPlay/stereo-in-order"), 0.0);
    return met;
}

} // namespace glowstage_bench
