#pragma once

#include "processor/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <array>

namespace glowstage
{

/** One command-line option per parameter: its name, the unit it is read and shown in, and
    the conversion between that text and the parameter's plain value (SI units, linear factors). */
class ParameterOption final
{
public:
    /** Option name without the dashes, e.g. "ra1"; the switch is "bypass". */
    const char* name;
    /** Position in the processor's parameter list; the parameter table gives the unit. */
    int parameterIndex;
    /** What the setting is, for --help: "supply voltage". */
    const char* description;

    /** One option per parameter, in parameter order. */
    static const std::array<ParameterOption, parameterCount>& all();

    /** The option with the given name, or nullptr. */
    static const ParameterOption* find (const juce::String& name);

    /** Reads a value typed for this option into the parameter's plain value. A bare number is
        in the display unit ("47" is 47 kΩ for a plate resistor); a number with an SI prefix or a
        unit is absolute ("47k", "4k7", "47000R", "22n", "100uF", "1M", "0.25kV", "-6dB").
        Returns false with a one-line reason in `error` when the text is no such value. */
    bool parse (const juce::String& text, double& plainValue, juce::String& error) const;

    /** The plain value in the display unit with its symbol, e.g. "47 kΩ", "6.00 dB", "22 nF". */
    juce::String formatDisplay (double plainValue) const;

    /** Only the number of formatDisplay, to six significant digits: "47", "-30", "65.3". */
    juce::String displayNumber (double plainValue) const;

    /** The plain value in SI units, shortest text that reads back to the same float, e.g. "47000 Ω". */
    juce::String formatPlain (float plainValue) const;

    /** "dB", "V", "kΩ", "MΩ", "nF" or "µF"; empty for the switch. */
    juce::String displaySymbol() const;

    /** What the option expects, for messages: "a level in dB", "a resistance", ... */
    juce::String quantityName() const;

    /** The parameter table's unit of this option's parameter. */
    const ParameterUnit& displayUnit() const noexcept;

    /** False for the switch, which is given as --bypass or --no-bypass alone. */
    bool takesValue() const noexcept;

    /** Whether this option's values are of the quantity `unit` measures, in any of its units. */
    bool measures (const ParameterUnit& unit) const noexcept;

    /** Display value to plain value, in double precision (decibels use the editor's constant). */
    double toPlain (double displayValue) const noexcept;
    /** Plain value to display value. */
    double toDisplay (double plainValue) const noexcept;

    /** Shortest decimal text that reads back to exactly this float. */
    static juce::String shortestText (float value);
};

} // namespace glowstage
