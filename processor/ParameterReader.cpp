#include "processor/ParameterReader.h"

#include "processor/GlowstageAudioProcessor.h"

void ParameterReader::read (glowstage::ParameterReading& r) noexcept
{
    // The values one step of a channel reads, in the order it reads them. Each plate resistor
    // is read once, for its smoother and for the plate current: two reads a moment apart may
    // always have seen the same value.
    const auto& p = processor;
    r.ub = p.ub->get();
    r.ra1 = p.ra1->get();
    r.ra2 = p.ra2->get();

    const bool on = p.bypassState->get();
    r.circuitOn = on ? 1.0f : 0.0f;

    // With the switch off nothing else is read; the previous values stand in, unused, so that
    // the run of equal readings goes on.
    if (on)
    {
        r.drive = p.drive->get();
        r.gain = p.gain->get();
        r.cin = p.cin->get();
        r.cmid = p.cmid->get();
        r.cout = p.cout->get();
        r.ck1 = p.ck1->get();
        r.ck2 = p.ck2->get();
        r.rk1 = p.rk1->get();
        r.rk2 = p.rk2->get();
        r.rin = p.rin->get();
        r.rg1 = p.rg1->get();
        r.rg2 = p.rg2->get();
        r.rg3 = p.rg3->get();
    }
}
