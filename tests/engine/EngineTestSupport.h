#pragma once

#include "engine/ParameterTrack.h"

namespace glowstage
{
    /** The default settings as one step's reading, with the switch on. */
    inline ParameterReading defaultReading()
    {
        ParameterReading r {};
        r.ub = 250.0f;
        r.ra1 = 10000.0f;
        r.ra2 = 10000.0f;
        r.circuitOn = 1.0f;
        r.drive = 1.0f;
        r.gain = 0.0316228f;
        r.cin = 1e-8f;
        r.cmid = 1e-8f;
        r.cout = 1e-8f;
        r.ck1 = 1.26e-4f;
        r.ck2 = 6.53e-5f;
        r.rk1 = 630.0f;
        r.rk2 = 1220.0f;
        r.rin = 100000.0f;
        r.rg1 = 1000000.0f;
        r.rg2 = 1000000.0f;
        r.rg3 = 1000000.0f;
        return r;
    }
} // namespace glowstage
