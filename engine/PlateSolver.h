#pragma once

namespace glowstage
{

/** Current coefficient K(v) of the triode law in A/V^3, for a grid-to-cathode voltage v.
    The exponential is single precision; scaling and offset are applied in double. */
float triodeCurrentCoefficient (float gridCathodeVoltage) noexcept;

/** Plate-to-cathode voltage at which the tube current K(b) * (a*x + b)^3 equals the current
    c * (d - x) through the plate resistor; closed form (Cardano), no iteration.
    a = plate factor, b = grid-to-cathode voltage, c = plate-load conductance, d = Ub - Vk. */
float solvePlateVoltage (float a, float b, float c, float d) noexcept;

} // namespace glowstage
