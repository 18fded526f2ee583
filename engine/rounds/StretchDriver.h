#pragma once

#include "engine/rounds/PairRounds.h"
#include "engine/rounds/ScalarRound.h"

#include <algorithm>

namespace glowstage
{

// Only the per-build files in this folder include these headers, once each: the unnamed
// namespace keeps every build's copy of the rounds inside its own object.
namespace
{
    /** The stretches of both channels (either may be null) to their ends, side by side while
        both have work. */
    // Kept out of line, with the step reading inlined into it: the compiler otherwise folds the
    // whole schedule into one function and spends more instructions per step (callgrind).
    [[gnu::noinline]] void takeRounds (ChannelPipeline* p0, ChannelPipeline* p1) noexcept
    {
        for (;;)
        {
            const bool ready0 = p0 != nullptr && p0->ready();
            const bool ready1 = p1 != nullptr && p1->ready();
            if (ready0 && ready1)
            {
                ChannelPipeline* const both[2] = { p0, p1 };
                if (p0->isFull() && p1->isFull()) [[likely]]
                    PairRounds (both).takeWhileFull();
                else
                    takeScalarRound<2, false> (both);
            }
            else if (ready0 || ready1)
            {
                ChannelPipeline* const one[1] = { ready0 ? p0 : p1 };
                if (one[0]->isFull()) [[likely]]
                    takeScalarRound<1, true> (one);
                else
                    takeScalarRound<1, false> (one);
            }
            else
            {
                return;
            }
        }
    }

    /** A stretch at a time: its readings and run constants are held in fixed scratch. */
    inline void roundsOfStretches (TwoStepSchedule::ChannelBlock* block0, TwoStepSchedule::ChannelBlock* block1, int length) noexcept
    {
        using ChannelBlock = TwoStepSchedule::ChannelBlock;
        using Channel = TwoStepSchedule::Channel;
        ChannelBlock* blocks[2] = { block0, block1 };
        Stretch stretches[2];
        for (int start = 0; start < length && (blocks[0] != nullptr || blocks[1] != nullptr); start += stretchLength)
        {
            ChannelPipeline pipelines[2];
            for (int c = 0; c < 2; ++c)
            {
                if (blocks[c] == nullptr)
                    continue;
                ChannelPipeline& p = pipelines[c];
                const Channel& channel = blocks[c]->channel;
                stretches[c].runs = 0;
                p.first = channel.first;
                p.second = channel.second;
                p.samples = channel.samples + start;
                p.stretch = &stretches[c];
                p.length = std::min (stretchLength, length - start);
                p.start = start;
                p.feed = blocks[c]->feed;
                p.context = blocks[c]->context;
                p.recorded = blocks[c]->recorded;
            }

            takeRounds (blocks[0] != nullptr ? &pipelines[0] : nullptr, blocks[1] != nullptr ? &pipelines[1] : nullptr);
            for (int c = 0; c < 2; ++c)
            {
                if (blocks[c] == nullptr)
                    continue;
                blocks[c]->processedAny = blocks[c]->processedAny || pipelines[c].any;
                if (pipelines[c].plainFrom >= 0) [[unlikely]]
                {
                    // The rest of this channel's block is TwoStepSchedule::process's, in the plain order.
                    blocks[c]->plainFrom = start + pipelines[c].plainFrom;
                    blocks[c]->plainReading = pipelines[c].plainReading;
                    blocks[c] = nullptr;
                }
            }
        }
    }

} // namespace

} // namespace glowstage
