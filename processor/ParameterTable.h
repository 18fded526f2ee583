#pragma once

#include <array>

namespace glowstage
{

/** How a parameter is constructed; the difference is visible to the host. */
enum class ParameterKind
{
    toggle,   // AudioParameterBool
    range,    // AudioParameterFloat with an explicit range, interval 0 (continuous)
    minMax    // AudioParameterFloat from minimum and maximum: interval 0.01
};

struct ParameterSpec
{
    const char* identifier;  // also the display name
    const char* attribute;   // attribute name in the settings chunk
    ParameterKind kind;
    float start;
    float end;
    float interval;
    float defaultValue;
};

/** The seventeen parameters in host order: the processor, the settings code, the editor's
    mapping and the tests all read this one table. */
inline constexpr std::array<ParameterSpec, 17> parameterTable { {
    { "bypassState", "BypassState", ParameterKind::toggle, 0.0f,    1.0f,       0.0f,  1.0f },
    { "drive",       "Drive",       ParameterKind::range,  1.0f,    5.6234f,    0.0f,  1.0f },
    { "gain",        "Gain",        ParameterKind::range,  0.001f,  1.0f,       0.0f,  0.0316228f },
    { "ub",          "Ub",          ParameterKind::minMax, 100.0f,  300.0f,     0.01f, 250.0f },
    { "ra1",         "Ra1",         ParameterKind::minMax, 1000.0f, 100000.0f,  0.01f, 10000.0f },
    { "ra2",         "Ra2",         ParameterKind::minMax, 1000.0f, 100000.0f,  0.01f, 10000.0f },
    { "cin",         "Cin",         ParameterKind::range,  1e-10f,  2e-8f,      0.0f,  1e-8f },
    { "cmid",        "Cmid",        ParameterKind::range,  1e-10f,  2e-8f,      0.0f,  1e-8f },
    { "cout",        "Cout",        ParameterKind::range,  1e-10f,  2e-8f,      0.0f,  1e-8f },
    { "ck1",         "Ck1",         ParameterKind::range,  1e-6f,   3e-4f,      0.0f,  1.26e-4f },
    { "ck2",         "Ck2",         ParameterKind::range,  1e-6f,   3e-4f,      0.0f,  6.53e-5f },
    { "rk1",         "Rk1",         ParameterKind::minMax, 50.0f,   20000.0f,   0.01f, 630.0f },
    { "rk2",         "Rk2",         ParameterKind::minMax, 50.0f,   20000.0f,   0.01f, 1220.0f },
    { "rin",         "Rin",         ParameterKind::minMax, 10000.0f, 200000.0f, 0.01f, 100000.0f },
    { "rg1",         "Rg1",         ParameterKind::minMax, 500000.0f, 1000000.0f, 0.01f, 1000000.0f },
    { "rg2",         "Rg2",         ParameterKind::minMax, 500000.0f, 1000000.0f, 0.01f, 1000000.0f },
    { "rg3",         "Rg3",         ParameterKind::minMax, 500000.0f, 1000000.0f, 0.01f, 1000000.0f },
} };

/** Host index of each parameter, in table order. */
enum ParameterIndex
{
    bypassStateIndex, driveIndex, gainIndex, ubIndex, ra1Index, ra2Index, cinIndex, cmidIndex,
    coutIndex, ck1Index, ck2Index, rk1Index, rk2Index, rinIndex, rg1Index, rg2Index, rg3Index
};

} // namespace glowstage
