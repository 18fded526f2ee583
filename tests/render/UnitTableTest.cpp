// Each command-line option is read, shown and explained in the unit of the parameter it sets.

#include "processor/ParameterTable.h"
#include "tools/render/ParameterOption.h"

#include <gtest/gtest.h>

using namespace glowstage;

// An option has no unit of its own: it reads its parameter's, through its index. So each
// option's index is its own position and names the parameter the option is called after, and
// the unit gives what the option's messages and plain values need.
TEST (UnitTable, EveryOptionsUnitIsItsParametersUnit)
{
    const auto& options = ParameterOption::all();
    for (size_t i = 0; i < options.size(); ++i)
    {
        const auto& option = options[i];
        SCOPED_TRACE (option.name);
        const auto& spec = parameterTable[static_cast<size_t> (option.parameterIndex)];
        const bool isSwitch = spec.kind == ParameterKind::toggle;

        EXPECT_EQ (static_cast<size_t> (option.parameterIndex), i);
        EXPECT_STREQ (option.name, isSwitch ? "bypass" : spec.identifier);
        EXPECT_EQ (option.takesValue(), ! isSwitch);
        EXPECT_TRUE (option.measures (spec.unit));
        EXPECT_EQ (option.displaySymbol(), juce::String::fromUTF8 (spec.unit.symbol));
        EXPECT_EQ (option.quantityName(), juce::String (spec.unit.quantity));
        if (! isSwitch)
        {
            EXPECT_STRNE (spec.unit.examples, "");
            EXPECT_EQ (spec.unit.decibels, spec.unit.plainSymbol[0] == '\0');
        }
    }
}
