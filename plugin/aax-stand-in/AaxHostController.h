#pragma once

#include <cstdint>

/** What an effect instance asks of, and reports to, its host. */
class AaxHostController
{
public:
    virtual ~AaxHostController() = default;

    virtual double getSampleRate() const = 0;
    virtual uint32_t getInputStemFormat() const = 0;
    virtual uint32_t getOutputStemFormat() const = 0;
    virtual void setSignalLatency (int samples) = 0;
};
