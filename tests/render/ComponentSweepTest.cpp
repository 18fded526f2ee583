// --analyze --sweep: the analysis repeated with one setting stepped across a span. Each step
// must be the plain analysis of the circuit with that value, and only that value may move.

#include "tests/render/RenderHarness.h"

#include "tools/render/ComponentSweep.h"
#include "tools/render/SweepPlot.h"

using namespace glowstage;
using namespace testing_support;

TEST (ComponentSweep, EachStepIsTheAnalysisWithThatValueAndMovesOnlyItsStage)
{
    SweepRange range;
    ASSERT_EQ (SweepRange::parse ("rk1=630R:2k52:3", range), "");
    const CircuitSettings settings ({}, { { 2, 1.0f, "0dB" } });

    std::ostringstream quiet;
    ProgressBar progress (quiet, false);
    const std::atomic<bool> cancel { false };
    const auto report = ComponentSweep (settings, range, 48000.0, 1, -12.0, 2).run (progress, cancel);
    ASSERT_EQ (report.points.size(), 3u);

    // Logarithmic steps, snapped as the parameter snaps them.
    const double expected[] = { 630.0, 1260.0, 2520.0 };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (report.points[i].value, expected[i], 0.01) << "step " << i;

    // The first step is the default circuit: the same numbers as the plain analysis.
    const CircuitAnalyzer plain (settings, 48000.0, 2);
    const auto reference = plain.run();
    const auto& first = report.points[0];
    for (size_t s = 0; s < 2; ++s)
    {
        EXPECT_EQ (first.stages[s].cathodeVoltage, reference.stages[s].cathodeVoltage) << "stage " << s + 1;
        EXPECT_EQ (first.stages[s].plateVoltage, reference.stages[s].plateVoltage) << "stage " << s + 1;
    }
    EXPECT_EQ (first.smallSignalGainDb, reference.smallSignalGainDb);
    EXPECT_EQ (first.clipInputDbfs, reference.clipInputDbfs);
    EXPECT_EQ (first.lowCornerHz, reference.lowCornerHz);
    EXPECT_EQ (first.thdPercent, plain.measureTone (1000.0, -12.0).thdPercent);

    // More cathode resistance: less current, a higher cathode and plate in stage 1, and a
    // second stage that does not notice at DC.
    for (size_t i = 1; i < 3; ++i)
    {
        const auto& a = report.points[i - 1];
        const auto& b = report.points[i];
        EXPECT_GT (b.stages[0].cathodeVoltage, a.stages[0].cathodeVoltage) << "step " << i;
        EXPECT_GT (b.stages[0].plateVoltage, a.stages[0].plateVoltage) << "step " << i;
        EXPECT_NEAR (b.stages[1].cathodeVoltage, a.stages[1].cathodeVoltage, 1e-3) << "step " << i;
        EXPECT_NEAR (b.stages[1].plateVoltage, a.stages[1].plateVoltage, 1e-2) << "step " << i;
    }
}

TEST (ComponentSweep, TableAndPlotFromTheCommandLine)
{
    const auto folder = freshFolder ("sweep");
    const auto plot = folder.getChildFile ("sweep.png");
    const auto result = runLibrary ({ "--analyze", "--sweep", "ub=150:300:2", "--plot", plot.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    EXPECT_NE (result.out.find ("sweep of ub from 150 V to 300 V in 2 even steps at 48000 Hz"), std::string::npos) << result.out;
    juce::StringArray rows;
    rows.addLines (juce::String (result.out));
    int dataRows = 0;
    for (const auto& row : rows)
        if (row.trim().startsWith ("150") || row.trim().startsWith ("300"))
            ++dataRows;
    EXPECT_EQ (dataRows, 2) << result.out;

    const auto loaded = juce::ImageFileFormat::loadFrom (plot);
    ASSERT_TRUE (loaded.isValid()) << plot.getFullPathName();
    EXPECT_EQ (loaded.getWidth(), SweepPlot::width);
}

// Ctrl-C during a sweep: every step is a whole analysis, and each looks at the flag before every
// block of the circuit, as the plain analysis does, so that a cancel stops within a block per
// thread. Each question stands for at most one block run: an uninterrupted step asks it
// thousands of times, an interrupted sweep hardly more after the answer turns to yes.
TEST (ComponentSweep, LooksAtTheCancelFlagBeforeEveryBlock)
{
    SweepRange range;
    ASSERT_EQ (SweepRange::parse ("ub=150:300:2", range), "");
    const CircuitSettings settings;
    std::ostringstream quiet;
    ProgressBar progress (quiet, false);

    std::atomic<int> asked { 0 };
    const auto whole = ComponentSweep (settings, range, 48000.0, 1, 0.0, 2).run (progress, [&asked] {
        ++asked;
        return false;
    });
    ASSERT_EQ (whole.points.size(), 2u);
    // 0.6 s of circuit per tone in blocks of 512, a few dozen tones per step.
    EXPECT_GT (asked.load(), 2 * 1000) << "blocks run without looking at the flag";

    constexpr int yesFrom = 20;
    std::atomic<int> askedThenStopped { 0 };
    ComponentSweep (settings, range, 48000.0, 1, 0.0, 2).run (progress, [&askedThenStopped] { return ++askedThenStopped > yesFrom; });
    EXPECT_LT (askedThenStopped.load(), yesFrom + 200) << "the sweep ran on after the flag was set";
}
