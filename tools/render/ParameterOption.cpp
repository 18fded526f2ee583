#include "tools/render/ParameterOption.h"

#include "processor/ParameterTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace glowstage
{

namespace
{
    // Units alike in what they measure share the table's quantity name.
    bool sameQuantity (const ParameterUnit& a, const ParameterUnit& b) noexcept
    {
        return std::strcmp (a.quantity, b.quantity) == 0;
    }

    bool endsWithIgnoringCase (const std::string& s, const std::string& suffix)
    {
        if (s.size() < suffix.size())
            return false;

        for (size_t i = 0; i < suffix.size(); ++i)
            if (std::tolower ((unsigned char) s[s.size() - suffix.size() + i]) != std::tolower ((unsigned char) suffix[i]))
                return false;

        return true;
    }

    bool endsWith (const std::string& s, const std::string& suffix)
    {
        return s.size() >= suffix.size() && s.compare (s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    /** Strips a trailing unit symbol and gives a table unit of the quantity it names, or
        nullptr where there is none. */
    const ParameterUnit* stripUnit (std::string& s)
    {
        const auto strip = [&s] (size_t n) { s.erase (s.size() - n); };

        // clang-format off
        if (endsWithIgnoringCase (s, "db"))    { strip (2); return &units::decibel; }
        if (endsWithIgnoringCase (s, "ohms"))  { strip (4); return &units::kiloohm; }
        if (endsWithIgnoringCase (s, "ohm"))   { strip (3); return &units::kiloohm; }
        if (endsWith (s, "\xce\xa9"))          { strip (2); return &units::kiloohm; } // Ω
        if (endsWith (s, "\xe2\x84\xa6"))      { strip (3); return &units::kiloohm; } // Ohm sign
        if (endsWith (s, "V") || endsWith (s, "v")) { strip (1); return &units::volt; }
        if (endsWith (s, "F") || endsWith (s, "f")) { strip (1); return &units::nanofarad; }
        // clang-format on
        return nullptr;
    }

    /** An SI prefix at the start of `s` (or R, the resistor code's decimal mark): its factor and length. */
    bool readPrefix (const std::string& s, size_t pos, double& factor, size_t& length, bool allowR)
    {
        if (pos >= s.size())
            return false;

        length = 1;
        switch (s[pos])
        {
            case 'p': factor = 1e-12; return true;
            case 'n': factor = 1e-9; return true;
            case 'u': factor = 1e-6; return true;
            case 'm': factor = 1e-3; return true;
            case 'k':
            case 'K': factor = 1e3; return true;
            case 'M': factor = 1e6; return true;
            case 'G': factor = 1e9; return true;
            case 'R':
            case 'r':
                factor = 1.0;
                return allowR;
            default: break;
        }

        length = 2;
        if (s.compare (pos, 2, "\xc2\xb5") == 0 || s.compare (pos, 2, "\xce\xbc") == 0) // micro sign, Greek mu
        {
            factor = 1e-6;
            return true;
        }

        return false;
    }

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** A plain decimal number: optional sign, digits with an optional point, optional exponent. */
    bool readNumber (const std::string& s, size_t& pos, std::string& number, bool& hasPointOrExponent)
    {
        const size_t start = pos;
        hasPointOrExponent = false;

        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
            ++pos;

        size_t digits = 0;
        // clang-format off
        while (pos < s.size() && isDigit (s[pos])) { ++pos; ++digits; }
        // clang-format on

        if (pos < s.size() && s[pos] == '.')
        {
            hasPointOrExponent = true;
            ++pos;
            // clang-format off
            while (pos < s.size() && isDigit (s[pos])) { ++pos; ++digits; }
            // clang-format on
        }

        if (digits == 0)
            return false;

        if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E'))
        {
            size_t e = pos + 1;
            if (e < s.size() && (s[e] == '+' || s[e] == '-'))
                ++e;
            if (e < s.size() && isDigit (s[e]))
            {
                while (e < s.size() && isDigit (s[e]))
                    ++e;
                pos = e;
                hasPointOrExponent = true;
            }
        }

        number = s.substr (start, pos - start);
        return true;
    }

    // "1e-08" reads better as "1e-8".
    juce::String withShortExponent (juce::String s)
    {
        const int e = s.indexOfChar ('e');
        if (e >= 0)
        {
            auto mantissa = s.substring (0, e);
            auto exponent = s.substring (e + 1);
            const bool negative = exponent.startsWithChar ('-');
            exponent = exponent.trimCharactersAtStart ("+-").trimCharactersAtStart ("0");
            s = mantissa + "e" + (negative ? "-" : "") + (exponent.isEmpty() ? "0" : exponent);
        }
        return s;
    }

    juce::String trimmedNumber (double value, int significantDigits)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*g", significantDigits, value);
        return withShortExponent (text);
    }
} // namespace

//==============================================================================
const std::array<ParameterOption, parameterCount>& ParameterOption::all()
{
    // The names and descriptions are the table's.
    static const auto options = [] {
        std::array<ParameterOption, parameterCount> made {};
        for (size_t i = 0; i < parameterCount; ++i)
            made[i] = { parameterTable[i].option, static_cast<int> (i), parameterTable[i].description };
        return made;
    }();
    return options;
}

const ParameterOption* ParameterOption::find (const juce::String& name)
{
    for (const auto& option : all())
        if (name == option.name)
            return &option;

    return nullptr;
}

//==============================================================================
// The conversions, symbols and quantity names are the parameter table's, which the editor reads too.
const ParameterUnit& ParameterOption::displayUnit() const noexcept
{
    return parameterTable[static_cast<size_t> (parameterIndex)].unit;
}

double ParameterOption::toPlain (double displayValue) const noexcept
{
    return toPlainValue (displayUnit(), displayValue);
}

double ParameterOption::toDisplay (double plainValue) const noexcept
{
    return toDisplayValue (displayUnit(), plainValue);
}

juce::String ParameterOption::displaySymbol() const
{
    return juce::String::fromUTF8 (displayUnit().symbol);
}

juce::String ParameterOption::quantityName() const
{
    return displayUnit().quantity;
}

bool ParameterOption::takesValue() const noexcept
{
    return parameterTable[static_cast<size_t> (parameterIndex)].kind != ParameterKind::toggle;
}

bool ParameterOption::measures (const ParameterUnit& unit) const noexcept
{
    return sameQuantity (displayUnit(), unit);
}

//==============================================================================
bool ParameterOption::parse (const juce::String& text, double& plainValue, juce::String& error) const
{
    const auto& expected = displayUnit();
    const auto examples = [&expected] { return juce::String::fromUTF8 (expected.examples); };

    const auto fail = [&] (const juce::String& why) {
        error = "'" + text + "' " + why;
        return false;
    };

    if (! takesValue())
        return fail ("given, but --" + juce::String (name) + " takes no value");

    std::string s = text.removeCharacters (" \t").toStdString();
    if (s.empty())
        return fail ("is not " + quantityName() + " (" + examples() + ")");

    const auto* written = stripUnit (s);
    const auto wrongQuantity = [&] {
        return fail (juce::String ("is ") + written->quantity + ", but --" + name + " takes " + quantityName());
    };

    size_t pos = 0;
    std::string number;
    bool hasPointOrExponent = false;
    if (! readNumber (s, pos, number, hasPointOrExponent))
        return fail ("is not " + quantityName() + " (" + examples() + ")");

    double factor = 1.0;
    bool hasPrefix = false;

    if (pos < s.size())
    {
        size_t length = 0;
        const auto& quantity = written != nullptr ? *written : expected;
        if (quantity.decibels || ! readPrefix (s, pos, factor, length, sameQuantity (quantity, units::kiloohm)))
            return fail ("is not " + quantityName() + " (" + examples() + ")");

        hasPrefix = true;
        pos += length;

        // Resistor code: the prefix stands for the decimal point, as in 4k7 or 2n2.
        if (pos < s.size() && ! hasPointOrExponent && isDigit (s[pos]))
        {
            number += '.';
            while (pos < s.size() && isDigit (s[pos]))
                number += s[pos++];
        }

        if (pos < s.size())
            return fail ("is not " + quantityName() + " (" + examples() + ")");
    }

    // A well-formed value of another quantity ("22nF" for a resistor) says which it is.
    if (written != nullptr && ! sameQuantity (*written, expected))
        return wrongQuantity();

    const double value = std::strtod (number.c_str(), nullptr);
    const bool absolute = hasPrefix || written != nullptr;

    if (expected.decibels)
        plainValue = toPlain (value);
    else
        plainValue = absolute ? value * factor : toPlain (value);

    if (! std::isfinite (plainValue) || std::abs (plainValue) > 3.0e38)
        return fail ("is out of any range");

    return true;
}

//==============================================================================
juce::String ParameterOption::formatDisplay (double plainValue) const
{
    if (! takesValue())
        return plainValue >= 0.5 ? "on" : "off (bypassed)";

    const double v = toDisplay (plainValue);

    if (displayUnit().decibels)
        return juce::String (v, 2) + " dB";

    return trimmedNumber (v, 6) + " " + displaySymbol();
}

juce::String ParameterOption::displayNumber (double plainValue) const
{
    return trimmedNumber (toDisplay (plainValue), 6);
}

juce::String ParameterOption::formatPlain (float plainValue) const
{
    const auto& unit = displayUnit();
    if (unit.decibels)
        return "x" + shortestText (plainValue);
    if (takesValue())
        return shortestText (plainValue) + " " + juce::String::fromUTF8 (unit.plainSymbol);
    return plainValue >= 0.5f ? "1" : "0";
}

juce::String ParameterOption::shortestText (float value)
{
    // Plain notation for the magnitudes of resistances and voltages, exponents for capacitances.
    const bool plainNotation = std::abs (value) >= 1e-3f && std::abs (value) < 1e9f;

    char text[64];
    // clang-format off
    const auto end = std::to_chars (text, text + sizeof (text), value,
                                    plainNotation ? std::chars_format::fixed : std::chars_format::general).ptr;
    // clang-format on
    return withShortExponent (juce::String (text, (size_t) (end - text)));
}

} // namespace glowstage
