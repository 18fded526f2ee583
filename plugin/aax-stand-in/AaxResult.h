#pragma once

/** Result codes the AAX layer reports to the host. Only 20700 has a meaning a host relies on. */
enum AaxResult : int
{
    aaxSuccess = 0,
    aaxChunkNotPreparedOnThisThread = 20700, // data query without a size query on the same thread
    aaxUnknownChunk = 20701,
    aaxUnknownParameter = 20702,
    aaxUnsupportedLayout = 20703,
    aaxInvalidArgument = 20704,
    aaxOutOfMemory = 20705 // the system refused memory the call needed; nothing changed
};
