#pragma once

#include "engine/ParameterSource.h"
#include "processor/GlowstageAudioProcessor.h"

/** The processor's host parameters as the engine's step-by-step source of values. */
class ParameterReader final : public glowstage::ParameterSource
{
public:
    explicit ParameterReader (const GlowstageAudioProcessor& p) noexcept : processor (p) {}

    void read (glowstage::ParameterReading& reading) noexcept override;

    int record (glowstage::ParameterTrack& track, glowstage::ParameterReading& reading, glowstage::ParameterSmoother& ub,
                glowstage::ParameterSmoother& ra1, glowstage::ParameterSmoother& ra2, int count) noexcept override;

    glowstage::TwoStepSchedule::Feed feed() const noexcept override;

    const GlowstageAudioProcessor& processorOf() const noexcept { return processor; }

    /** The host parameters one step of a channel reads, in the order it reads them, into the
        previous step's reading: every path of the processor reads through here. Each plate
        resistor is read once, for its smoother and for the plate current: two reads a moment
        apart may always have seen the same value. */
    [[gnu::always_inline]] static void readParameters (const GlowstageAudioProcessor& p, glowstage::ParameterReading& r) noexcept
    {
        r.ub = p.ub->get();
        r.ra1 = p.ra1->get();
        r.ra2 = p.ra2->get();

        const bool on = p.bypassState->get();
        r.circuitOn = on ? 1.0f : 0.0f;

        // With the switch off nothing else is read; the previous values stand in, unused, so
        // that the run of equal readings goes on.
        if (on)
            readSwitchedValues (p, r);
    }

    /** The values only a step with the switch on reads: all but ub, ra1, ra2 and the switch. */
    [[gnu::always_inline]] static void readSwitchedValues (const GlowstageAudioProcessor& p, glowstage::ParameterReading& r) noexcept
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

private:
    const GlowstageAudioProcessor& processor;
};
