#pragma once

#include <exception>

/** What the plug-in's entry points accept from a host, and the guard around each of them: no
    exception (an allocation refused by the system, say) may cross into a host, which would abort. */
class HostEntryGuard final
{
public:
    /** The sample rates a host may prepare for: every audio rate there is, with room to spare.
        Outside (NaN, zero, negative, a rate the circuit's single-precision step cannot hold)
        preparation is refused. */
    static constexpr double lowestSampleRate = 1.0;
    static constexpr double highestSampleRate = 10'000'000.0;

    /** The longest block the buffers are prepared for; a longer announcement is prepared for
        this, and longer blocks come in pieces. */
    static constexpr int largestBlock = 1 << 16;

    static bool isUsableSampleRate (double rate) noexcept { return rate >= lowestSampleRate && rate <= highestSampleRate; }

    /** call(), or failed should it throw. */
    template <typename Result, typename Call>
    static Result call (Result failed, Call&& body) noexcept
    {
        try
        {
            return body();
        }
        catch (...)
        {
            return failed;
        }
    }
};
