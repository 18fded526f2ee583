#include "engine/TwoStepSchedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/RoundsChoice.h"

using namespace glowstage;

namespace
{
// Before any test runs: ctest runs the schedule's tests once more with each build.
const bool roundsChosen = [] {
    if (! testing_support::chooseRoundsFromEnvironment())
        std::exit (2);
    return true;
}();
} // namespace

TEST (TwoStepSchedule, RunsTheBuildAskedForAndNoneThisProcessorCannotRun)
{
    ASSERT_TRUE (roundsChosen);
    const TwoStepSchedule::Build before = TwoStepSchedule::active();
    if (const char* name = std::getenv ("GLOWSTAGE_TEST_ROUNDS"))
        EXPECT_EQ (before, std::strcmp (name, "baseline") == 0 ? TwoStepSchedule::Build::baseline : TwoStepSchedule::Build::avx2);
    else
        EXPECT_EQ (before, TwoStepSchedule::canRun (TwoStepSchedule::Build::avx2) ? TwoStepSchedule::Build::avx2
                                                                                  : TwoStepSchedule::Build::baseline);

    EXPECT_TRUE (TwoStepSchedule::canRun (TwoStepSchedule::Build::baseline));
    TwoStepSchedule::use (TwoStepSchedule::Build::avx2);
    EXPECT_EQ (TwoStepSchedule::active(), TwoStepSchedule::canRun (TwoStepSchedule::Build::avx2)
                                              ? TwoStepSchedule::Build::avx2
                                              : TwoStepSchedule::Build::baseline);
    TwoStepSchedule::use (before);
    EXPECT_EQ (TwoStepSchedule::active(), before);
}
