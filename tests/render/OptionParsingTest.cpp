// Settings are typed in the editor's units with SI suffixes; the parameter clamps and snaps
// them exactly as it does for a host. Each case names what it shows.

#include "tests/render/RenderHarness.h"

#include "processor/ParameterTable.h"
#include "tools/render/CircuitSettings.h"
#include "tools/render/ParameterOption.h"
#include "tools/render/RenderOptions.h"

using namespace glowstage;

namespace
{
struct ValueCase
{
    const char* option;
    const char* text;
    float expected;   // the parameter's plain value afterwards
    bool exact;       // snapped parameters land exactly; continuous ones within float rounding
    const char* echo; // part of the echoed line
};

void PrintTo (const ValueCase& c, std::ostream* os)
{
    *os << c.option << " " << c.text;
}

const ValueCase valueCases[] = {
    // decibels, with and without the unit, the editor's ln 10
    { "drive", "6dB", 1.9952624f, false, "6.00 dB" },
    { "drive", "6", 1.9952624f, false, "6.00 dB" },
    { "drive", "+6 dB", 1.9952624f, false, "6.00 dB" },
    { "drive", "0", 1.0f, true, "0.00 dB" },
    { "drive", "20dB", 5.6234f, false, "clamped to the range end" },
    { "drive", "-3dB", 1.0f, true, "clamped to the range start" },
    { "gain", "-24dB", 0.063095734f, false, "-24.00 dB" },
    { "gain", "-80", 0.001f, false, "clamped to the range start" },
    // volts: bare, with unit, with a prefix; snapped to 0.01
    { "ub", "250", 250.0f, true, "250 V" },
    { "ub", "123.456", 123.46f, true, "snapped to the 0.01 step" },
    { "ub", "0.25kV", 250.0f, true, "250 V" },
    { "ub", "50", 100.0f, true, "clamped to the range start" },
    // kilohms: a bare number is kilohms, a prefix or unit is absolute, resistor code
    { "ra1", "47", 47000.0f, true, "47 k\xce\xa9" },
    { "ra1", "47k", 47000.0f, true, "(47000 \xce\xa9)" },
    { "ra1", "4k7", 4700.0f, true, "4.7 k\xce\xa9" },
    { "ra1", "47000ohm", 47000.0f, true, "47 k\xce\xa9" },
    { "ra1", "47000\xce\xa9", 47000.0f, true, "47 k\xce\xa9" },
    { "ra1", "4700R", 4700.0f, true, "4.7 k\xce\xa9" },
    { "ra2", "0.1M", 100000.0f, true, "100 k\xce\xa9" },
    { "ra2", "500", 100000.0f, true, "clamped to the range end" },
    { "rk1", "10R", 50.0f, true, "clamped to the range start" },
    { "rk1", "0.630004", 630.0f, true, "snapped to the 0.01 step" },
    { "rk2", "1k22", 1220.0f, true, "1.22 k\xce\xa9" },
    { "rin", "68k", 68000.0f, true, "68 k\xce\xa9" },
    // megohms
    { "rg1", "1M", 1000000.0f, true, "1 M\xce\xa9" },
    { "rg1", "680k", 680000.0f, true, "0.68 M\xce\xa9" },
    { "rg2", "0.75", 750000.0f, true, "0.75 M\xce\xa9" },
    { "rg3", "2M", 1000000.0f, true, "clamped to the range end" },
    // nanofarads and microfarads: continuous, not snapped
    { "cin", "22", 2e-8f, false, "clamped to the range end" },
    { "cin", "3.3n", 3.3e-9f, false, "3.3 nF" },
    { "cmid", "2n2", 2.2e-9f, false, "2.2 nF" },
    { "cout", "0.0047u", 4.7e-9f, false, "4.7 nF" },
    { "cout", "4700pF", 4.7e-9f, false, "4.7 nF" },
    // clang-format off
    { "ck1", "100", 1e-4f, false, "100 \xc2\xb5" "F" },
    { "ck1", "100u", 1e-4f, false, "100 \xc2\xb5" "F" },
    { "ck1", "100\xc2\xb5" "F", 1e-4f, false, "100 \xc2\xb5" "F" },
    { "ck2", "4u7", 4.7e-6f, false, "4.7 \xc2\xb5" "F" },
    // clang-format on
    { "ck2", "1e-3F", 3e-4f, false, "clamped to the range end" },
};

class ValueParsing : public ::testing::TestWithParam<ValueCase>
{};

float parameterValue (const GlowstageAudioProcessor& p, const char* option)
{
    const auto* o = ParameterOption::find (option);
    return dynamic_cast<const juce::AudioParameterFloat*> (p.getParameters()[o->parameterIndex])->get();
}
} // namespace

TEST_P (ValueParsing, TextBecomesThePlainValueTheParameterHolds)
{
    const auto& c = GetParam();
    const juce::String text (juce::CharPointer_UTF8 (c.text));
    const auto label = std::string ("--") + c.option + " " + c.text;

    RenderOptions options;
    ASSERT_EQ (RenderOptions::parse ({ juce::String ("--") + c.option, text }, options), juce::String()) << label;
    ASSERT_EQ (options.settings.size(), 1u) << label;

    const CircuitSettings settings ({}, options.settings);
    GlowstageAudioProcessor p;
    settings.applyTo (p);
    const float stored = parameterValue (p, c.option);

    if (c.exact)
        EXPECT_EQ (stored, c.expected) << label;
    else
        EXPECT_NEAR (stored, c.expected, std::abs (c.expected) * 2e-6f) << label;

    // The echo says what the parameter made of it.
    const auto lines = settings.describe (p);
    ASSERT_EQ (lines.size(), 1) << label;
    EXPECT_TRUE (lines[0].contains (juce::String (juce::CharPointer_UTF8 (c.echo)))) << label << " echoed: " << lines[0];

    // --name=value reads the same.
    RenderOptions inlineForm;
    ASSERT_EQ (RenderOptions::parse ({ juce::String ("--") + c.option + "=" + text }, inlineForm), juce::String()) << label;
    EXPECT_EQ (inlineForm.settings[0].plainValue, options.settings[0].plainValue) << label;
}

INSTANTIATE_TEST_SUITE_P (Cases, ValueParsing, ::testing::ValuesIn (valueCases),
                          [] (const auto& info) {
                              std::string name = std::string (info.param.option) + "_" + std::to_string (info.index);
                              return name;
                          });

TEST (ValueParsing, EveryParameterHasAnOptionInTableOrder)
{
    ASSERT_EQ (ParameterOption::all().size(), parameterTable.size());
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        EXPECT_EQ (ParameterOption::all()[i].parameterIndex, (int) i);
        if (i > 0)
            EXPECT_STREQ (ParameterOption::all()[i].name, parameterTable[i].identifier);
    }

    // Defaults shown in the display units read back to the defaults.
    for (const auto& option : ParameterOption::all())
    {
        if (! option.takesValue())
            continue;
        const float x = parameterTable[(size_t) option.parameterIndex].defaultValue;
        double back = 0.0;
        juce::String error;
        ASSERT_TRUE (option.parse (juce::String (option.toDisplay (x), 9), back, error)) << option.name << ": " << error;
        EXPECT_EQ ((float) back, x) << option.name;
    }
}

TEST (ValueParsing, SwitchAndLaterSettingsWin)
{
    RenderOptions options;
    ASSERT_EQ (RenderOptions::parse ({ "--bypass", "--ra1", "22k", "--ra1", "33k" }, options), juce::String());
    GlowstageAudioProcessor p;
    CircuitSettings ({}, options.settings).applyTo (p);
    EXPECT_FALSE (p.bypassState->get());
    EXPECT_EQ (p.floatParameter (ra1Index)->get(), 33000.0f);

    ASSERT_EQ (RenderOptions::parse ({ "--bypass", "--no-bypass" }, options), juce::String());
    GlowstageAudioProcessor q;
    CircuitSettings ({}, options.settings).applyTo (q);
    EXPECT_TRUE (q.bypassState->get());
}

//==============================================================================
namespace
{
struct ErrorCase
{
    const char* name;
    std::vector<const char*> arguments;
    const char* message;
};

void PrintTo (const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

const ErrorCase errorCases[] = {
    { "letters_in_a_resistance", { "--ra1", "4x7" }, "--ra1: '4x7' is not a resistance" },
    { "capacitance_for_a_resistor", { "--ra1", "22nF" }, "'22nF' is a capacitance, but --ra1 takes a resistance" },
    { "resistance_for_a_capacitor", { "--cin", "22k\xce\xa9" }, "is a resistance, but --cin takes a capacitance" },
    { "voltage_for_a_level", { "--drive", "6V" }, "is a voltage, but --drive takes a level in dB" },
    { "prefix_on_decibels", { "--drive", "6kdB" }, "--drive: '6kdB' is not a level in dB" },
    { "word_for_a_level", { "--gain", "loud" }, "--gain: 'loud' is not a level in dB" },
    { "not_a_number", { "--ub", "nan" }, "--ub: 'nan' is not a voltage" },
    { "infinite", { "--ub", "inf" }, "--ub: 'inf' is not a voltage" },
    { "overflow", { "--ub", "1e999" }, "--ub: '1e999' is out of any range" },
    { "empty_value", { "--ck1", "" }, "--ck1: '' is not a capacitance" },
    { "trailing_garbage", { "--rk1", "1k5x" }, "--rk1: '1k5x' is not a resistance" },
    { "two_points", { "--rk1", "1.2.3" }, "--rk1: '1.2.3' is not a resistance" },
    { "missing_value", { "--ra2" }, "--ra2 needs a value" },
    { "unknown_option", { "--tone", "5" }, "unknown option '--tone'" },
    { "unknown_short_option", { "-x" }, "unknown option '-x'" },
    { "switch_with_value", { "--bypass=1" }, "--bypass takes no value" },
    { "bad_format", { "--format", "f64", "a.wav" }, "--format: 'f64' is not f32, s24 or s16" },
    { "zero_block", { "--block", "0" }, "--block: '0' is not a whole number from 1 to 65536" },
    { "block_not_a_number", { "--block", "big" }, "--block: 'big' is not a whole number" },
    { "zero_jobs", { "--jobs", "0" }, "--jobs: '0' is not a whole number from 1 to 256" },
    { "oversample_not_a_power_of_two", { "--oversample", "3" }, "--oversample: '3' is not 1, 2, 4, 8 or 16" },
    { "oversample_zero", { "--oversample", "0" }, "--oversample: '0' is not 1, 2, 4, 8 or 16" },
    { "oversample_too_high", { "--oversample", "32" }, "--oversample: '32' is not 1, 2, 4, 8 or 16" },
    { "oversample_word", { "--oversample=x8" }, "--oversample: 'x8' is not 1, 2, 4, 8 or 16" },
    { "sweep_without_analysis", { "--sweep", "ra1=10k:20k" }, "--sweep is part of the analysis: give --analyze too" },
    { "sweep_of_the_switch", { "--analyze", "--sweep", "bypass=0:1" }, "--sweep: 'bypass=0:1' is not NAME=FROM:TO[:STEPS]" },
    { "sweep_of_no_setting", { "--analyze", "--sweep", "tone=1:2" }, "--sweep: 'tone=1:2' is not NAME=FROM:TO[:STEPS]" },
    { "sweep_one_end", { "--analyze", "--sweep", "ra1=10k" }, "--sweep: 'ra1=10k' is not NAME=FROM:TO[:STEPS]" },
    { "sweep_empty_span", { "--analyze", "--sweep", "ck1=10u:10u" }, "--sweep: 'ck1=10u:10u' spans nothing" },
    { "sweep_one_step", { "--analyze", "--sweep", "ra1=10k:20k:1" }, "--sweep: '1' is not a step count from 2 to 64" },
    { "sweep_outside_range", { "--analyze", "--sweep", "ra1=500:20k" }, "--sweep: '500' is outside 1 k" },
    { "sweep_wrong_quantity", { "--analyze", "--sweep", "cin=1n:22k\xce\xa9" }, "is a resistance, but --cin takes a capacitance" },
    { "sweep_level_too_high", { "--analyze", "--sweep-level", "30" }, "--sweep-level: '30' is not a level from -60 to +24 dBFS" },
    { "oversampled_rate_too_high", { "--analyze", "--rate", "96k", "--oversample", "16" }, "--oversample 16 would run the circuit at 1536000 Hz, above its 768 kHz; at 96000 Hz the largest factor is 8" },
    { "oversampled_rate_far_too_high", { "--analyze", "--rate", "384k", "--oversample", "16" }, "at 384000 Hz the largest factor is 2" },
    { "sweep_level_without_sweep", { "a.wav", "--sweep-level", "-6" }, "--sweep-level sets the level of the sweep's THD column: give --analyze --sweep too" },
    { "sweep_level_without_sweep_in_an_analysis", { "--analyze", "--sweep-level", "-6" }, "--sweep-level sets the level of the sweep's THD column" },
    { "rate_too_low", { "--analyze", "--rate", "4k" }, "--rate: 4k is outside 8 kHz to 768 kHz" },
    { "rate_not_a_number", { "--analyze", "--rate", "fast" }, "--rate: 'fast' is not a sample rate" },
    { "output_and_folder", { "a.wav", "-o", "b.wav", "--out-dir", "c" }, "-o and --out-dir exclude each other" },
    { "one_output_two_inputs", { "a.wav", "b.wav", "-o", "c.wav" }, "-o names one output, but 2 inputs were given" },
    { "plot_without_analysis", { "--plot", "p.png" }, "--plot draws the analysis: give --analyze too" },
    { "rate_without_analysis", { "a.wav", "--rate", "96k" }, "--rate sets the rate of the analysis: give --analyze too" },
    { "output_ending_in_a_slash", { "a.wav", "-o", "newdir/" }, "-o: 'newdir/' names a folder; give a file name" },
    { "plot_ending_in_a_slash", { "--analyze", "--plot", "plots/" }, "--plot: 'plots/' names a folder" },
    { "settings_file_ending_in_a_slash", { "--save-state", "presets/" }, "--save-state: 'presets/' names a folder" },
    { "nothing_to_do", { "--drive", "3dB" }, "no input files" },
    // Standard output takes the audio alone.
    { "plot_to_standard_output", { "--analyze", "--plot", "-" }, "--plot: '-' is standard output, which takes only the audio (-o -); write ./- for a file named '-'" },
    { "settings_to_standard_output", { "--save-state", "-" }, "--save-state: '-' is standard output, which takes only the audio" },
    { "folder_named_standard_output", { "a.wav", "--out-dir", "-" }, "--out-dir: '-' is standard output, which takes only the audio" },
    { "audio_to_standard_output_and_a_folder", { "a.wav", "-o", "-", "--out-dir", "x" }, "-o and --out-dir exclude each other" },
};

class OptionErrors : public ::testing::TestWithParam<ErrorCase>
{};
} // namespace

TEST_P (OptionErrors, OneLineNamingTheArgumentAndUsageExit)
{
    const auto& c = GetParam();
    const auto result = testing_support::runLibrary (testing_support::argumentsOf (c.arguments));
    EXPECT_EQ (result.exitCode, RenderCommand::exitUsage) << c.name;
    EXPECT_EQ (testing_support::lineCount (result.err), 1) << c.name << ": " << result.err;
    EXPECT_EQ (result.err.rfind ("glowstage-render: ", 0), 0u) << c.name << ": " << result.err;
    EXPECT_NE (result.err.find (c.message), std::string::npos) << c.name << ": " << result.err;
    EXPECT_TRUE (result.out.empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, OptionErrors, ::testing::ValuesIn (errorCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (OptionHelp, ListsEverySettingWithItsRange)
{
    const auto result = testing_support::runLibrary ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    for (const auto& option : ParameterOption::all())
        EXPECT_NE (result.out.find (std::string ("--") + option.name), std::string::npos) << option.name;
    EXPECT_NE (result.out.find ("1 .. 100 k\xce\xa9, default 10\n"), std::string::npos) << result.out;
    EXPECT_NE (result.out.find ("-60 .. 0 dB, default -30\n"), std::string::npos) << result.out;
}

TEST (OptionHelp, SaysWhatThePlotNeeds)
{
    const auto result = testing_support::runLibrary ({ "--help" });
    EXPECT_NE (result.out.find ("draw the analysis as a PNG image (with --analyze --sweep: the sweep)"), std::string::npos) << result.out;
}

TEST (OptionHelp, SaysHowToNameAnInputThatStartsWithADash)
{
    const auto result = testing_support::runLibrary ({ "--help" });
    EXPECT_NE (result.out.find ("\n  --                   end of the options"), std::string::npos) << result.out;
    EXPECT_NE (result.out.find ("An option given more than once takes its last value."), std::string::npos) << result.out;
}

//==============================================================================
namespace
{
struct RepeatCase
{
    const char* option;
    const char* first;
    const char* last;
    std::function<juce::String (const RenderOptions&)> value;
};

void PrintTo (const RepeatCase& c, std::ostream* os) { *os << c.option; }

const RepeatCase repeatCases[] = {
    { "-o", "a.wav", "b.wav", [] (const RenderOptions& o) { return o.output; } },
    { "--out-dir", "a", "b", [] (const RenderOptions& o) { return o.outputFolder; } },
    { "--state", "a.chunk", "b.chunk", [] (const RenderOptions& o) { return o.stateFile; } },
    { "--save-state", "a.chunk", "b.chunk", [] (const RenderOptions& o) { return o.saveStateFile; } },
    { "--plot", "a.png", "b.png", [] (const RenderOptions& o) { return o.plotFile; } },
    { "--format", "s16", "f32", [] (const RenderOptions& o) { return juce::String (o.format == SampleFormat::float32 ? "f32" : "other"); } },
    { "--block", "64", "128", [] (const RenderOptions& o) { return juce::String (o.blockSize); } },
    { "--jobs", "2", "3", [] (const RenderOptions& o) { return juce::String (o.jobs); } },
    { "--rate", "44100", "96000", [] (const RenderOptions& o) { return juce::String ((int) o.analysisRate); } },
};

class RepeatedOption : public ::testing::TestWithParam<RepeatCase>
{};
} // namespace

// One rule for every option, as for the settings: the last value counts.
TEST_P (RepeatedOption, TakesItsLastValue)
{
    const auto& c = GetParam();
    juce::StringArray arguments { c.option, c.first, c.option, c.last };
    if (juce::String (c.option) == "--plot" || juce::String (c.option) == "--rate")
        arguments.add ("--analyze");
    if (juce::String (c.option) == "-o")
        arguments.add ("in.wav");

    RenderOptions options;
    ASSERT_EQ (RenderOptions::parse (arguments, options), juce::String()) << c.option;
    EXPECT_EQ (c.value (options), juce::String (c.last)) << c.option;
}

INSTANTIATE_TEST_SUITE_P (Cases, RepeatedOption, ::testing::ValuesIn (repeatCases),
                          [] (const auto& info) {
                              return juce::String (info.param.option).removeCharacters ("-").toStdString();
                          });

//==============================================================================
namespace
{
struct EchoCase
{
    const char* name;
    std::vector<const char*> arguments;
    std::vector<const char*> lines; // the echo, line by line, each line containing its text
    const char* absent;             // in no line
};

void PrintTo (const EchoCase& c, std::ostream* os) { *os << c.name; }

const EchoCase echoCases[] = {
    { "repeated_setting_echoes_the_value_that_counts", { "--ub", "250", "--ub", "120" }, { "ub     120 -> 120 V" }, "250" },
    { "switch_given_both_ways", { "--bypass", "--no-bypass" }, { "bypass" }, nullptr },
    { "gain_at_its_range_start", { "--gain", "-60" }, { "-60 -> -60.00 dB" }, "clamped" },
    { "gain_at_its_range_end", { "--gain", "0dB" }, { "0dB -> 0.00 dB" }, "clamped" },
    { "drive_at_its_range_end", { "--drive", "15" }, { "15 -> 15.00 dB" }, "clamped" },
    { "drive_at_its_range_start", { "--drive", "0" }, { "0 -> 0.00 dB" }, "clamped" },
    { "drive_beyond_its_range_end", { "--drive", "15.1" }, { "clamped to the range end" }, nullptr },
    { "gain_beyond_its_range_start", { "--gain", "-60.1" }, { "clamped to the range start" }, nullptr },
};

class SettingEcho : public ::testing::TestWithParam<EchoCase>
{};
} // namespace

TEST_P (SettingEcho, SaysWhatTheParameterHolds)
{
    const auto& c = GetParam();
    RenderOptions options;
    ASSERT_EQ (RenderOptions::parse (testing_support::argumentsOf (c.arguments), options), juce::String()) << c.name;
    const CircuitSettings settings ({}, options.settings);
    GlowstageAudioProcessor p;
    settings.applyTo (p);
    const auto lines = settings.describe (p);

    ASSERT_EQ (lines.size(), (int) c.lines.size()) << c.name << ": " << lines.joinIntoString (" | ");
    for (size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_TRUE (lines[(int) i].contains (c.lines[i])) << c.name << ": " << lines[(int) i];
    if (c.absent != nullptr)
        for (const auto& line : lines)
            EXPECT_FALSE (line.contains (c.absent)) << c.name << ": " << line;
}

INSTANTIATE_TEST_SUITE_P (Cases, SettingEcho, ::testing::ValuesIn (echoCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
/** Every option that takes one number, with what makes its value valid around it. */
struct NumberOption
{
    const char* name;
    std::vector<const char*> context; // other arguments, so that only the value can be wrong
};

std::vector<NumberOption> numberOptions()
{
    std::vector<NumberOption> all = {
        { "--block", {} },
        { "--jobs", {} },
        { "--rate", { "--analyze" } },
        { "--oversample", {} },
        { "--sweep-level", { "--analyze", "--sweep", "ra1=10k:20k" } },
    };
    for (const auto& option : ParameterOption::all())
        if (option.takesValue())
            all.push_back ({ option.name, {} });
    return all;
}

// Texts that hold no number or more than one: signs doubled or trailing, a bare point or sign,
// two points, two numbers joined by a sign.
const char* const notOneNumber[] = { "--5", "+-3", "3-", ".", "1.2.3", "-6-3", "+", "-", "", "0x10", "1e", "nan" };
} // namespace

TEST (NumberOptions, RefuseAnythingButOneNumber)
{
    for (auto option : numberOptions())
    {
        const auto name = option.name[0] == '-' ? juce::String (option.name) : "--" + juce::String (option.name);
        for (const auto* text : notOneNumber)
        {
            auto arguments = testing_support::argumentsOf (option.context);
            arguments.addArray ({ name, text });

            RenderOptions options;
            const auto problem = RenderOptions::parse (arguments, options);
            EXPECT_TRUE (problem.startsWith (name + ": ") || problem.startsWith (name + " needs a value"))
                << name << " '" << text << "': " << (problem.isEmpty() ? "accepted" : problem);
        }
    }
}
