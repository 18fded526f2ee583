#pragma once

#include "engine/TwoStepSchedule.h"

namespace glowstage
{

/** The schedule's rounds in one instruction set: the same source is built once for every
    x86-64 processor, once more for those with AVX2, where each vector of four doubles takes
    one instruction instead of two, and once more for those with AVX-512, where the exp and log
    tables are read from registers instead of gathered from memory. Every build gives the same
    bits (no operation is fused). */
template <TwoStepSchedule::Build build>
struct TwoStepRounds final
{
    static void run (TwoStepSchedule::ChannelRun* run0, TwoStepSchedule::ChannelRun* run1, int length) noexcept;
};

template <>
void TwoStepRounds<TwoStepSchedule::Build::baseline>::run (TwoStepSchedule::ChannelRun*, TwoStepSchedule::ChannelRun*,
                                                           int) noexcept;
template <>
void TwoStepRounds<TwoStepSchedule::Build::avx2>::run (TwoStepSchedule::ChannelRun*, TwoStepSchedule::ChannelRun*,
                                                       int) noexcept;
template <>
void TwoStepRounds<TwoStepSchedule::Build::avx512>::run (TwoStepSchedule::ChannelRun*, TwoStepSchedule::ChannelRun*,
                                                         int) noexcept;

} // namespace glowstage
