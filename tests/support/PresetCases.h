#pragma once

#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The factory presets as the cases of a parameterised test: a failure names the preset.
namespace glowstage
{
inline void PrintTo (const FactoryPreset& preset, std::ostream* os) { *os << preset.name; }
} // namespace glowstage

namespace testing_support
{
/** Every factory preset, in the table's order. */
inline auto presetCases() { return ::testing::ValuesIn (glowstage::FactoryPresets::all()); }

/** A preset case's name: its identifier, with '_' for '-' ("edge_of_break_up"). */
inline std::string presetCaseName (const ::testing::TestParamInfo<glowstage::FactoryPreset>& info)
{
    return glowstage::FactoryPresets::identifier (info.param).replaceCharacter ('-', '_').toStdString();
}
} // namespace testing_support
