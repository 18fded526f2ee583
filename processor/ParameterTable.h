#pragma once

#include "engine/ParameterTrack.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace glowstage
{

/** How a parameter is constructed; the difference is visible to the host. */
enum class ParameterKind
{
    toggle, // AudioParameterBool
    range,  // AudioParameterFloat with an explicit range, interval 0 (continuous)
    minMax  // AudioParameterFloat from minimum and maximum: interval 0.01
};

/** How a parameter is shown and typed: the editor, the command line and the artwork tool read
    it here. The parameter itself holds SI units or linear factors. */
struct ParameterUnit
{
    const char* symbol;      // UTF-8; empty for the switch
    const char* quantity;    // what a value of it is, for messages
    bool decibels;           // a linear factor shown in dB
    double toPlain;          // display unit -> parameter unit, unless decibels
    double toDisplay;        // parameter unit -> display unit, unless decibels
    const char* plainSymbol; // UTF-8, the parameter unit's: empty for the switch and the factors
    const char* examples;    // UTF-8, how a value may be typed, for messages; empty if none is
};

namespace units
{
    // clang-format off
    inline constexpr ParameterUnit onOff      { "",               "no value",      false, 1.0,    1.0,   "",         "" };
    inline constexpr ParameterUnit decibel    { "dB",             "a level in dB", true,  1.0,    1.0,   "",         "e.g. 6dB, -24dB or -24" };
    inline constexpr ParameterUnit volt       { "V",              "a voltage",     false, 1.0,    1.0,   "V",        "e.g. 250, 250V or 0.25kV" };
    inline constexpr ParameterUnit kiloohm    { "k\xce\xa9",      "a resistance",  false, 1000.0, 0.001, "\xce\xa9", "e.g. 47k, 4k7, 470R, or 47 for 47 k\xce\xa9" };
    inline constexpr ParameterUnit megaohm    { "M\xce\xa9",      "a resistance",  false, 1e6,    1e-6,  "\xce\xa9", "e.g. 1M, 680k, or 1 for 1 M\xce\xa9" };
    inline constexpr ParameterUnit nanofarad  { "nF",             "a capacitance", false, 1e-9,   1e9,   "F",        "e.g. 22n, 2n2, 0.01u, or 22 for 22 nF" };
    inline constexpr ParameterUnit microfarad { "\xc2\xb5" "F",   "a capacitance", false, 1e-6,   1e6,   "F",        "e.g. 100u, 4u7, or 100 for 100 \xc2\xb5" "F" };
    inline constexpr ParameterUnit hertz      { "Hz",             "a frequency",   false, 1.0,    1.0,   "Hz",       "" };
    // clang-format on

    // ln 10 as a float, widened: it makes the two decibel conversions exact inverses on floats.
    inline constexpr double ln10 = 2.3025851249694824;
} // namespace units

/** A value in the display unit as the parameter's plain value, in double precision. */
inline double toPlainValue (const ParameterUnit& unit, double displayValue) noexcept
{
    if (unit.decibels)
        return std::exp (displayValue * 0.05 * units::ln10);

    return displayValue * unit.toPlain;
}

/** A parameter's plain value in its display unit. */
inline double toDisplayValue (const ParameterUnit& unit, double plainValue) noexcept
{
    if (unit.decibels)
        return std::log (plainValue) / units::ln10 * 20.0;

    return plainValue * unit.toDisplay;
}

/** When a step reads a parameter. */
enum class ParameterRead
{
    everyStep, // the switch, and the values whose smoothers follow them even while it is off
    whileOn    // only while the switch is on: off, the previous value stands in, unused
};

struct ParameterSpec
{
    const char* identifier; // also the display name
    const char* attribute;  // attribute name in the settings chunk
    ParameterKind kind;
    float start;
    float end;
    float interval;
    float defaultValue;
    ParameterUnit unit;
    float ParameterReading::*field; // where a step's reading holds it
    ParameterRead read;
    const char* option;      // the command line's option, without the dashes
    const char* description; // what it is, for the command line's help
};

/** The table below as an array, its length counted from its entries. */
template <size_t count>
constexpr std::array<ParameterSpec, count> tableOf (const ParameterSpec (&specs)[count]) noexcept
{
    std::array<ParameterSpec, count> table {};
    for (size_t i = 0; i < count; ++i)
        table[i] = specs[i];
    return table;
}

/** The parameters in host order: the processor, the settings code, the editor's mapping, the
    tools and the tests all read this one table. */
inline constexpr auto parameterTable = tableOf ({
    { "bypassState", "BypassState", ParameterKind::toggle, 0.0f, 1.0f, 0.0f, 1.0f, units::onOff,
      &ParameterReading::circuitOn, ParameterRead::everyStep, "bypass", "circuit switched out / in" },
    { "drive", "Drive", ParameterKind::range, 1.0f, 5.6234f, 0.0f, 1.0f, units::decibel,
      &ParameterReading::drive, ParameterRead::whileOn, "drive", "input drive" },
    { "gain", "Gain", ParameterKind::range, 0.001f, 1.0f, 0.0f, 0.0316228f, units::decibel,
      &ParameterReading::gain, ParameterRead::whileOn, "gain", "output gain" },
    { "ub", "Ub", ParameterKind::minMax, 100.0f, 300.0f, 0.01f, 250.0f, units::volt,
      &ParameterReading::ub, ParameterRead::everyStep, "ub", "supply voltage" },
    { "ra1", "Ra1", ParameterKind::minMax, 1000.0f, 100000.0f, 0.01f, 10000.0f, units::kiloohm,
      &ParameterReading::ra1, ParameterRead::everyStep, "ra1", "plate resistor, stage 1" },
    { "ra2", "Ra2", ParameterKind::minMax, 1000.0f, 100000.0f, 0.01f, 10000.0f, units::kiloohm,
      &ParameterReading::ra2, ParameterRead::everyStep, "ra2", "plate resistor, stage 2" },
    { "cin", "Cin", ParameterKind::range, 1e-10f, 2e-8f, 0.0f, 1e-8f, units::nanofarad,
      &ParameterReading::cin, ParameterRead::whileOn, "cin", "input coupling capacitor" },
    { "cmid", "Cmid", ParameterKind::range, 1e-10f, 2e-8f, 0.0f, 1e-8f, units::nanofarad,
      &ParameterReading::cmid, ParameterRead::whileOn, "cmid", "coupling capacitor between the stages" },
    { "cout", "Cout", ParameterKind::range, 1e-10f, 2e-8f, 0.0f, 1e-8f, units::nanofarad,
      &ParameterReading::cout, ParameterRead::whileOn, "cout", "output coupling capacitor" },
    { "ck1", "Ck1", ParameterKind::range, 1e-6f, 3e-4f, 0.0f, 1.26e-4f, units::microfarad,
      &ParameterReading::ck1, ParameterRead::whileOn, "ck1", "cathode bypass capacitor, stage 1" },
    { "ck2", "Ck2", ParameterKind::range, 1e-6f, 3e-4f, 0.0f, 6.53e-5f, units::microfarad,
      &ParameterReading::ck2, ParameterRead::whileOn, "ck2", "cathode bypass capacitor, stage 2" },
    { "rk1", "Rk1", ParameterKind::minMax, 50.0f, 20000.0f, 0.01f, 630.0f, units::kiloohm,
      &ParameterReading::rk1, ParameterRead::whileOn, "rk1", "cathode resistor, stage 1" },
    { "rk2", "Rk2", ParameterKind::minMax, 50.0f, 20000.0f, 0.01f, 1220.0f, units::kiloohm,
      &ParameterReading::rk2, ParameterRead::whileOn, "rk2", "cathode resistor, stage 2" },
    { "rin", "Rin", ParameterKind::minMax, 10000.0f, 200000.0f, 0.01f, 100000.0f, units::kiloohm,
      &ParameterReading::rin, ParameterRead::whileOn, "rin", "input (source) resistor" },
    { "rg1", "Rg1", ParameterKind::minMax, 500000.0f, 1000000.0f, 0.01f, 1000000.0f, units::megaohm,
      &ParameterReading::rg1, ParameterRead::whileOn, "rg1", "grid resistor, stage 1" },
    { "rg2", "Rg2", ParameterKind::minMax, 500000.0f, 1000000.0f, 0.01f, 1000000.0f, units::megaohm,
      &ParameterReading::rg2, ParameterRead::whileOn, "rg2", "grid resistor, stage 2" },
    { "rg3", "Rg3", ParameterKind::minMax, 500000.0f, 1000000.0f, 0.01f, 1000000.0f, units::megaohm,
      &ParameterReading::rg3, ParameterRead::whileOn, "rg3", "load resistor behind the output capacitor" },
});

/** How many parameters there are; all but the first, the switch, are floats. */
inline constexpr size_t parameterCount = parameterTable.size();
inline constexpr size_t floatParameterCount = parameterCount - 1;

/** Host index of each parameter, in table order. */
enum ParameterIndex
{
    // clang-format off
    bypassStateIndex, driveIndex, gainIndex, ubIndex, ra1Index, ra2Index, cinIndex, cmidIndex,
    coutIndex, ck1Index, ck2Index, rk1Index, rk2Index, rinIndex, rg1Index, rg2Index, rg3Index,
    // clang-format on
    parameterIndexEnd
};
static_assert (parameterIndexEnd == parameterCount, "an index for every parameter");

namespace detail
{
    inline constexpr ParameterReading readingProbe {};

    // Each field after the one before, and as many fields as floats: the reading's field i is
    // then the table's row i, which lets the reads store it a 16-byte word at a time.
    constexpr bool fieldsInTableOrder() noexcept
    {
        for (size_t i = 1; i < parameterCount; ++i)
            if (! (&(readingProbe.*parameterTable[i - 1].field) < &(readingProbe.*parameterTable[i].field)))
                return false;
        return true;
    }
} // namespace detail

static_assert (sizeof (ParameterReading) == parameterCount * sizeof (float), "a float field for every parameter");
static_assert (detail::fieldsInTableOrder(), "the reading's fields in the table's order");

} // namespace glowstage
