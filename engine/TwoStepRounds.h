#pragma once

#include "engine/TwoStepSchedule.h"

namespace glowstage
{

/** The schedule's rounds in one instruction set: the same source is built once for every
    x86-64 processor, once more for those with AVX2, where each vector of four doubles takes
    one instruction instead of two, and once more for those with AVX-512, where the exp and log
    tables are read from registers instead of gathered from memory. Every build gives the same
    bits (no operation is fused). */
template <TwoStepSchedule::RoundsBuild build>
struct TwoStepRounds final
{
    static void takeStretches (TwoStepSchedule::ChannelBlock* block0, TwoStepSchedule::ChannelBlock* block1, int length) noexcept;
};

template <>
void TwoStepRounds<TwoStepSchedule::RoundsBuild::baseline>::takeStretches (TwoStepSchedule::ChannelBlock*, TwoStepSchedule::ChannelBlock*,
                                                                           int) noexcept;
template <>
void TwoStepRounds<TwoStepSchedule::RoundsBuild::avx2>::takeStretches (TwoStepSchedule::ChannelBlock*, TwoStepSchedule::ChannelBlock*,
                                                                       int) noexcept;
template <>
void TwoStepRounds<TwoStepSchedule::RoundsBuild::avx512>::takeStretches (TwoStepSchedule::ChannelBlock*, TwoStepSchedule::ChannelBlock*,
                                                                         int) noexcept;

} // namespace glowstage
