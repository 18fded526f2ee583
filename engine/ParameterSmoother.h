#pragma once

namespace glowstage
{

/** One-pole smoother for the component values whose sudden change would click: the value
    read at one step first moves the smoothed value at the next step. */
struct ParameterSmoother
{
    static constexpr float defaultTimeConstant = 0.3183099f; // 1/pi seconds

    static ParameterSmoother create (float sampleRate, float initialValue) noexcept;

    /** Advances one step towards the previous target, then takes the new one; returns the smoothed
        value. Always inlined, for the rounds' objects built for wider instruction sets (see
        InstructionSetNamespace.h). */
    [[gnu::always_inline]] float advance (float newTarget) noexcept
    {
        current = (target - current) * coefficient + current;
        target = newTarget;
        return current;
    }

    float coefficient;
    float current;
    float target;
};

} // namespace glowstage
