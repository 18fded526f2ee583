#pragma once

#include "engine/ParameterSource.h"

class GlowstageAudioProcessor;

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

private:
    const GlowstageAudioProcessor& processor;
};
