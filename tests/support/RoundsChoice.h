#pragma once

#include "engine/TwoStepSchedule.h"

#include <cstdlib>
#include <iostream>

namespace testing_support
{

/** What a test main exits with when GLOWSTAGE_TEST_ROUNDS names a build this processor cannot
    run: ctest counts it as skipped. */
constexpr int roundsUnavailable = 77;

/** GLOWSTAGE_TEST_ROUNDS=baseline, avx2 or avx512 runs every test with that build of the
    schedule's rounds, so that ctest checks each build this processor can run. Returns 0 when
    the build is chosen (or none is asked for), roundsUnavailable with a message when this
    processor cannot run it, and 2 with a message for a name that is no build. */
inline int chooseRoundsFromEnvironment()
{
    using glowstage::TwoStepSchedule;
    const char* name = std::getenv ("GLOWSTAGE_TEST_ROUNDS");
    if (name == nullptr)
        return 0;

    TwoStepSchedule::RoundsBuild build = TwoStepSchedule::RoundsBuild::baseline;
    if (! TwoStepSchedule::buildNamed (name, build))
    {
        std::cerr << "GLOWSTAGE_TEST_ROUNDS=" << name << " is no build of the rounds (baseline, avx2, avx512)" << std::endl;
        return 2;
    }
    if (! TwoStepSchedule::canRun (build))
    {
        std::cerr << "GLOWSTAGE_TEST_ROUNDS=" << name << ": this processor cannot run that build; skipped" << std::endl;
        return roundsUnavailable;
    }
    TwoStepSchedule::use (build);
    return 0;
}

} // namespace testing_support
