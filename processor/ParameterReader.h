#pragma once

#include "engine/ParameterSource.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"

#include <utility>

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
        readFloatValues<glowstage::ParameterRead::everyStep> (p, r);

        const bool on = p.bypassState->get();
        r.circuitOn = on ? 1.0f : 0.0f;

        // With the switch off nothing else is read; the previous values stand in, unused, so
        // that the run of equal readings goes on.
        if (on)
            readFloatValues<glowstage::ParameterRead::whileOn> (p, r);
    }

    /** The float parameters the table reads `when`, in table order, into their fields. */
    template <glowstage::ParameterRead when>
    [[gnu::always_inline]] static void readFloatValues (const GlowstageAudioProcessor& p, glowstage::ParameterReading& r) noexcept
    {
        readFloatValuesAt<when> (p, r, std::make_index_sequence<glowstage::parameterCount>());
    }

private:
    template <glowstage::ParameterRead when, size_t... index>
    [[gnu::always_inline]] static void readFloatValuesAt (const GlowstageAudioProcessor& p, glowstage::ParameterReading& r,
                                                          std::index_sequence<index...>) noexcept
    {
        (readFloatValue<when, index> (p, r), ...);
    }

    template <glowstage::ParameterRead when, size_t index>
    [[gnu::always_inline]] static void readFloatValue (const GlowstageAudioProcessor& p, glowstage::ParameterReading& r) noexcept
    {
        constexpr auto& spec = glowstage::parameterTable[index];
        if constexpr (spec.kind != glowstage::ParameterKind::toggle && spec.read == when)
            r.*spec.field = p.floatParameters[index - 1]->get();
    }

    const GlowstageAudioProcessor& processor;
};
