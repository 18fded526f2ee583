#pragma once

#include "engine/CircuitStepLimit.h"
#include "engine/ParameterSmoother.h"
#include "engine/ParameterSource.h"
#include "engine/ParameterTrack.h"
#include "engine/PreampCircuit.h"
#include "engine/TriodeStage.h"
#include "processor/ParameterTable.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support
{
using namespace glowstage;

/** Whether two values hold the same bytes: NaNs and signed zeros compared as stored. */
template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The default settings as one step's reading, from the one parameter table. */
inline ParameterReading defaultReading()
{
    const auto d = [] (ParameterIndex i) { return parameterTable[i].defaultValue; };
    ParameterReading r {};
    r.ub = d (ubIndex);
    r.ra1 = d (ra1Index);
    r.ra2 = d (ra2Index);
    r.circuitOn = d (bypassStateIndex);
    r.drive = d (driveIndex);
    r.gain = d (gainIndex);
    r.cin = d (cinIndex);
    r.cmid = d (cmidIndex);
    r.cout = d (coutIndex);
    r.ck1 = d (ck1Index);
    r.ck2 = d (ck2Index);
    r.rk1 = d (rk1Index);
    r.rk2 = d (rk2Index);
    r.rin = d (rinIndex);
    r.rg1 = d (rg1Index);
    r.rg2 = d (rg2Index);
    r.rg3 = d (rg3Index);
    return r;
}

struct Engine
{
    TriodeStage first[2] = { TriodeStage::create (48000.0f, 5.0f), TriodeStage::create (48000.0f, 5.0f) };
    TriodeStage second[2] = { TriodeStage::create (48000.0f, 7.0f), TriodeStage::create (48000.0f, 7.0f) };
    ParameterSmoother ub = ParameterSmoother::create (48000.0f, 250.0f);
    ParameterSmoother ra1 = ParameterSmoother::create (48000.0f, 10000.0f);
    ParameterSmoother ra2 = ParameterSmoother::create (48000.0f, 10000.0f);
};

/** The reference: channel after channel, one step at a time, in sub-steps wherever one step of
    the rate would not be stable (as the processor's plain order takes them). */
inline void processInOrder (Engine& e, std::vector<float>* samples, int channels, ParameterSource& source, bool* processed)
{
    for (int c = 0; c < channels; ++c)
    {
        processed[c] = false;
        ParameterReading r {};
        for (auto& x : samples[c])
        {
            source.read (r);
            const float ub = e.ub.advance (r.ub);
            const float ra1 = e.ra1.advance (r.ra1);
            const float ra2 = e.ra2.advance (r.ra2);
            if (r.circuitOn == 0.0f)
                continue;

            const StepValues v { r, ub, ra1, ra2 };
            const int subSteps = CircuitStepLimit::subStepsFor (v, e.first[c].sampleRate, e.first[c].plateFactor);
            x = subSteps == 1 ? PreampCircuit::processSample (e.first[c], e.second[c], v, x)
                              : PreampCircuit::processSubSteps (e.first[c], e.second[c], v, x, subSteps);
            processed[c] = true;
        }
    }
}
} // namespace testing_support
