#pragma once

#include "engine/TwoStepSchedule.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace testing_support
{

/** GLOWSTAGE_TEST_ROUNDS=baseline or avx2 runs every test with that build of the schedule's
    rounds, so that ctest checks each build this processor can run. False, with a message, for a
    name that is no build or one this processor cannot run. */
inline bool chooseRoundsFromEnvironment()
{
    using glowstage::TwoStepSchedule;
    const char* name = std::getenv ("GLOWSTAGE_TEST_ROUNDS");
    if (name == nullptr)
        return true;

    const bool baseline = std::strcmp (name, "baseline") == 0;
    const TwoStepSchedule::Build build = baseline ? TwoStepSchedule::Build::baseline : TwoStepSchedule::Build::avx2;
    if ((! baseline && std::strcmp (name, "avx2") != 0) || ! TwoStepSchedule::canRun (build))
    {
        std::cerr << "GLOWSTAGE_TEST_ROUNDS=" << name << " is not a build this processor runs (baseline, avx2)" << std::endl;
        return false;
    }
    TwoStepSchedule::use (build);
    return true;
}

} // namespace testing_support
