/*
 * Converts between LV2 control port values, in display units, and the plain values the parameters
 * hold, taking unit, kind and range from the parameter table. The default and limits go through
 * the same portValue() conversion, so they agree with it. The other functions help to find a port
 * value that converts back exactly, write a float as short text and put the meter level in
 * decibels.
 */
#include "processor/Lv2PortLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace glowstage
{

// clang-format off
const std::array<Lv2ReadOut, Lv2PortLayout::numReadOuts> Lv2PortLayout::readOuts { {
    { "vk1",   "Cathode voltage 1",   0.0f,   300.0f,  5.0f },
    { "vk2",   "Cathode voltage 2",   0.0f,   300.0f,  7.0f },
    { "fk1",   "Cathode corner 1",    0.0f,   5000.0f,  0.0f },
    { "fk2",   "Cathode corner 2",    0.0f,   5000.0f,  0.0f },
    { "level", "Output level",        silenceLevel, 20.0f, silenceLevel },
} };

// clang-format on

// The settings chunk's attribute names, but "On" for the switch.
const std::array<const char*, parameterTable.size()> Lv2PortLayout::parameterNames = [] {
    std::array<const char*, parameterTable.size()> names {};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = parameterTable[i].kind == ParameterKind::toggle ? "On" : parameterTable[i].attribute;
    return names;
}();

float Lv2PortLayout::plainValue (size_t parameterIndex, float value) noexcept
{
    const auto& spec = parameterTable[parameterIndex];
    if (spec.kind == ParameterKind::toggle)
        return value >= 0.5f ? 1.0f : 0.0f;

    // A kiloohm port at 47 gives 47 * 1000 = 47000 ohms, narrowed to float only at the end.
    return static_cast<float> (toPlainValue (spec.unit, static_cast<double> (value)));
}

float Lv2PortLayout::portValue (size_t parameterIndex, float plain) noexcept
{
    const auto& spec = parameterTable[parameterIndex];
    if (spec.kind == ParameterKind::toggle)
        return plain >= 0.5f ? 1.0f : 0.0f;

    return static_cast<float> (toDisplayValue (spec.unit, static_cast<double> (plain)));
}

float Lv2PortLayout::defaultPortValue (size_t parameterIndex) noexcept
{
    return portValue (parameterIndex, parameterTable[parameterIndex].defaultValue);
}

float Lv2PortLayout::minimumPortValue (size_t parameterIndex) noexcept
{
    // The conversion rises with the value, so the table's start stays the minimum: 0.001 becomes
    // -60 dB.
    return portValue (parameterIndex, parameterTable[parameterIndex].start);
}

float Lv2PortLayout::maximumPortValue (size_t parameterIndex) noexcept
{
    return portValue (parameterIndex, parameterTable[parameterIndex].end);
}

float Lv2PortLayout::stepped (float value, int steps) noexcept
{
    // Each step moves to the adjacent float, so portValueHolding() tries the nearest neighbours
    // first.
    const float towards = steps < 0 ? -HUGE_VALF : HUGE_VALF;
    for (int i = 0; i < std::abs (steps); ++i)
        value = std::nextafter (value, towards);
    return value;
}

std::string Lv2PortLayout::number (float value)
{
    char text[48] = "0";
    // Nine significant digits identify any finite float; 0.1f already reads back equal with one.
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, static_cast<double> (value));
        if (static_cast<float> (std::strtod (text, nullptr)) == value)
            break;
    }
    return text;
}

float Lv2PortLayout::levelPortValue (float level) noexcept
{
    // The negated comparison also catches NaN, which would pass a plain level <= 0 test.
    if (! (level > 0.0f) || ! std::isfinite (level))
        return silenceLevel;

    const auto decibels = 20.0f * std::log10 (level);
    return decibels < silenceLevel ? silenceLevel : decibels;
}

} // namespace glowstage
