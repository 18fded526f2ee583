/*
 * Checks how a build of the schedule's rounds is chosen, by name, by preference and by what the
 * processor can run. The choice is one setting for the whole process, made before the first test
 * from the environment, so a test that switches builds has to put the earlier one back.
 */
#include "engine/TwoStepSchedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "tests/support/RoundsChoice.h"

using namespace glowstage;

namespace
{
// Before any test runs: ctest runs the schedule's tests once more with each build.
const bool roundsChosen = [] {
    // A nonzero result becomes the exit code, so a refused choice ends the program before any test
    // can pass with another build.
    if (const int refused = testing_support::chooseRoundsFromEnvironment())
        std::exit (refused);
    return true;
}();
} // namespace

TEST (TwoStepSchedule, RunsTheBuildAskedForAndNoneThisProcessorCannotRun)
{
    ASSERT_TRUE (roundsChosen);
    const TwoStepSchedule::RoundsBuild before = TwoStepSchedule::active();
    TwoStepSchedule::RoundsBuild asked = TwoStepSchedule::preferred();
    // Without the variable, asked keeps the preferred build.
    if (const char* name = std::getenv ("GLOWSTAGE_TEST_ROUNDS"))
        ASSERT_TRUE (TwoStepSchedule::buildNamed (name, asked));
    EXPECT_EQ (before, asked);

    EXPECT_TRUE (TwoStepSchedule::canRun (TwoStepSchedule::preferred()));
    if (TwoStepSchedule::canRun (TwoStepSchedule::RoundsBuild::avx2))
        EXPECT_NE (TwoStepSchedule::preferred(), TwoStepSchedule::RoundsBuild::baseline);
    EXPECT_TRUE (TwoStepSchedule::canRun (TwoStepSchedule::RoundsBuild::baseline));
    for (const TwoStepSchedule::RoundsBuild build : TwoStepSchedule::builds)
    {
        SCOPED_TRACE (TwoStepSchedule::nameOf (build));
        // Starting from baseline shows a refusal: a build that cannot run must leave baseline
        // active, not the previous pass's build.
        TwoStepSchedule::use (TwoStepSchedule::RoundsBuild::baseline);
        TwoStepSchedule::use (build);
        EXPECT_EQ (TwoStepSchedule::active(), TwoStepSchedule::canRun (build) ? build : TwoStepSchedule::RoundsBuild::baseline);
    }
    TwoStepSchedule::use (before);
    EXPECT_EQ (TwoStepSchedule::active(), before);
}

TEST (TwoStepSchedule, BuildsAreFoundByTheirNames)
{
    for (const TwoStepSchedule::RoundsBuild build : TwoStepSchedule::builds)
    {
        TwoStepSchedule::RoundsBuild found = TwoStepSchedule::RoundsBuild::baseline;
        EXPECT_TRUE (TwoStepSchedule::buildNamed (TwoStepSchedule::nameOf (build), found));
        EXPECT_EQ (found, build);
    }
    for (const char* name : { "", "AVX2", "avx", "avx5120" })
    {
        // Starts at a value other than baseline, so a failed lookup that reset its result would be
        // noticed.
        TwoStepSchedule::RoundsBuild found = TwoStepSchedule::RoundsBuild::avx2;
        EXPECT_FALSE (TwoStepSchedule::buildNamed (name, found)) << name;
        EXPECT_EQ (found, TwoStepSchedule::RoundsBuild::avx2) << name << ": left as it was";
    }
}
