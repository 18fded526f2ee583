#include "tools/render/RenderOptions.h"

#include "processor/FactoryPresets.h"
#include "processor/ParameterTable.h"
#include "processor/QualityOversampler.h"
#include "tools/render/OversampledProcessor.h"
#include "tools/render/ParameterOption.h"

#include <cmath>
#include <cstdlib>

namespace glowstage
{

namespace
{
    bool parseWholeNumber (const juce::String& text, int low, int high, int& result)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
            return false;

        result = text.getIntValue();
        return result >= low && result <= high;
    }

    /** One decimal number and nothing else: an optional sign, digits with at most one point,
        at least one digit. */
    bool isOneNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        if (*p == '+' || *p == '-')
            ++p;
        int digits = 0, points = 0;
        for (; ! p.isEmpty(); ++p)
        {
            if (*p >= '0' && *p <= '9')
                ++digits;
            else if (*p == '.' && points++ == 0)
                continue;
            else
                return false;
        }
        return digits > 0;
    }

    bool parseRate (juce::String text, double& result)
    {
        text = text.removeCharacters (" ");
        if (text.endsWithIgnoreCase ("hz"))
            text = text.dropLastCharacters (2);

        double factor = 1.0;
        if (text.endsWithChar ('k') || text.endsWithChar ('K'))
        {
            factor = 1000.0;
            text = text.dropLastCharacters (1);
        }

        if (text.startsWithChar ('+') || text.startsWithChar ('-') || ! isOneNumber (text))
            return false;

        result = std::strtod (text.toRawUTF8(), nullptr) * factor;
        return std::isfinite (result);
    }

    juce::String readCount (const juce::String& name, const juce::String& value, int high, int& result)
    {
        if (! parseWholeNumber (value, 1, high, result))
            return name + ": '" + value + "' is not a whole number from 1 to " + juce::String (high);
        return {};
    }

    juce::String readLevelDbfs (const juce::String& name, const juce::String& value, double& result)
    {
        auto text = value.trim();
        if (text.endsWithIgnoreCase ("dbfs"))
            text = text.dropLastCharacters (4).trim();
        const double level = isOneNumber (text) ? std::strtod (text.toRawUTF8(), nullptr) : std::nan ("");
        if (! (level >= -60.0 && level <= 24.0))
            return name + ": '" + value + "' is not a level from -60 to +24 dBFS";
        result = level;
        return {};
    }

    //==============================================================================
    enum class Form
    {
        flag,        // no value; "--name=value" is refused
        lenientFlag, // no value; text after '=' is ignored
        value,       // the text after '=' or the next argument
        name,        // a value that may not be empty: a file or preset name
        endOfOptions // every later argument is an input
    };

    enum class Section
    {
        options,
        settings,
        unlisted
    };

    using Apply = juce::String (*) (const juce::String& name, const juce::String& value, RenderOptions& result);

    /** One option: how it is written, what it takes, what --help says, what it sets. Apply
        returns an empty string on success, else the message. */
    struct OptionRow
    {
        const char* names; // as --help shows them; each word starting with '-' is accepted
        const char* alias; // accepted too but not shown, or nullptr
        Form form;
        const char* valueName; // shown after the names
        Section section;
        const char* help; // lines separated by '\n'
        Apply apply;
    };

    // For "--", which the parser itself acts on.
    juce::String nothingToSet (const juce::String&, const juce::String&, RenderOptions&) { return {}; }

    // clang-format off
    const OptionRow optionRows[] = {
        { "-h, --help", nullptr, Form::lenientFlag, "", Section::unlisted, "",
          [] (const juce::String&, const juce::String&, RenderOptions& r) { r.help = true; return juce::String(); } },
        { "--version", nullptr, Form::lenientFlag, "", Section::unlisted, "",
          [] (const juce::String&, const juce::String&, RenderOptions& r) { r.version = true; return juce::String(); } },

        { "-o, --output", nullptr, Form::name, "FILE", Section::options,
          "output file for a single input (default: IN-glowstage.EXT beside it);\n"
          "- writes a WAV to standard output, its sizes left open for a pipe",
          [] (const juce::String&, const juce::String& v, RenderOptions& r) { r.output = v; return juce::String(); } },
        { "--out-dir", nullptr, Form::name, "DIR", Section::options,
          "folder for the outputs, named like the inputs",
          [] (const juce::String&, const juce::String& v, RenderOptions& r) { r.outputFolder = v; return juce::String(); } },
        { "--format", nullptr, Form::value, "F", Section::options,
          "f32, s24 or s16 (default: f32 for float input, else s24);\n"
          "the container is WAV unless the name ends in .aiff/.aif or .flac",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r)
          {
              if (v == "f32")      r.format = SampleFormat::float32;
              else if (v == "s24") r.format = SampleFormat::int24;
              else if (v == "s16") r.format = SampleFormat::int16;
              else return n + ": '" + v + "' is not f32, s24 or s16";
              return juce::String();
          } },
        { "--block", nullptr, Form::value, "N", Section::options,
          "processing block length (default 512)",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r) { return readCount (n, v, RenderOptions::maxBlockSize, r.blockSize); } },
        { "-j, --jobs", nullptr, Form::value, "N", Section::options,
          "files rendered at once (default: one per core)",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r) { return readCount (n, v, RenderOptions::maxJobs, r.jobs); } },
        { "--state", nullptr, Form::name, "FILE", Section::options,
          "load a settings chunk saved by the plug-in, before the settings below",
          [] (const juce::String&, const juce::String& v, RenderOptions& r) { r.stateFile = v; return juce::String(); } },
        { "--preset", nullptr, Form::name, "NAME", Section::options,
          "start from a factory preset (before the settings below)",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r)
          {
              if (FactoryPresets::find (v) == nullptr)
                  return n + ": no preset is named '" + v + "'; the presets are " + FactoryPresets::nameList();
              r.presetName = v;
              return juce::String();
          } },
        { "--list-presets", nullptr, Form::flag, "", Section::options,
          "the factory presets' names and descriptions",
          [] (const juce::String&, const juce::String&, RenderOptions& r) { r.listPresets = true; return juce::String(); } },
        { "--save-state", nullptr, Form::name, "FILE", Section::options,
          "write the resulting settings chunk",
          [] (const juce::String&, const juce::String& v, RenderOptions& r) { r.saveStateFile = v; return juce::String(); } },
        { "--analyze", "--analyse", Form::flag, "", Section::options,
          "measure gain, harmonics, frequency response, operating point, clip level,\n"
          "alias floor of 5 and 9 kHz tones",
          [] (const juce::String&, const juce::String&, RenderOptions& r) { r.analyze = true; return juce::String(); } },
        { "--rate", nullptr, Form::value, "HZ", Section::options,
          "sample rate of the analysis (default 48000)",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r)
          {
              if (! parseRate (v, r.analysisRate))
                  return n + ": '" + v + "' is not a sample rate (e.g. 48000 or 96k)";
              if (r.analysisRate < RenderOptions::minSampleRate || r.analysisRate > RenderOptions::maxSampleRate)
                  return n + ": " + v + " is outside 8 kHz to 768 kHz";
              r.rateGiven = true;
              return juce::String();
          } },
        { "--oversample", nullptr, Form::value, "N", Section::options,
          "run the circuit at N times the rate (1, 2, 4, 8, 16; default 1),\n"
          "between linear-phase resamplers; output aligned to the input",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r)
          {
              if (! parseWholeNumber (v, 1, 16, r.oversample) || ! OversampledProcessor::isFactor (r.oversample))
                  return n + ": '" + v + "' is not 1, 2, 4, 8 or 16";
              return juce::String();
          } },
        { "--quality", nullptr, Form::value, "Q", Section::options,
          "the plug-in's real-time quality, 1x, 2x, 4x or 8x (default: the state's,\n"
          "else 1x); the output is advanced by its latency, as a host compensates it",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r)
          {
              const auto digits = v.endsWithIgnoreCase ("x") ? v.dropLastCharacters (1) : v;
              if (! parseWholeNumber (digits, 1, 8, r.quality) || ! QualityOversampler::isFactor (r.quality))
                  return n + ": '" + v + "' is not 1x, 2x, 4x or 8x";
              return juce::String();
          } },
        { "--plot", nullptr, Form::name, "FILE.png", Section::options,
          "draw the analysis as a PNG image (with --analyze --sweep: the sweep)",
          [] (const juce::String&, const juce::String& v, RenderOptions& r) { r.plotFile = v; return juce::String(); } },
        { "--sweep", nullptr, Form::value, "NAME=FROM:TO[:STEPS]", Section::options,
          "analyse the circuit with one setting stepped across a span (default\n"
          "9 steps, logarithmic but for the supply): operating point, gain,\n"
          "clip level, THD, -3 dB points; e.g. --sweep ra1=4k7:100k:12",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r)
          {
              if (const auto why = SweepRange::parse (v, r.sweep); why.isNotEmpty())
                  return n + ": " + why;
              return juce::String();
          } },
        { "--sweep-level", nullptr, Form::value, "DBFS", Section::options,
          "input level of the sweep's THD column (default 0)",
          [] (const juce::String& n, const juce::String& v, RenderOptions& r)
          {
              r.sweepLevelGiven = true;
              return readLevelDbfs (n, v, r.sweepLevelDbfs);
          } },
        { "--force", nullptr, Form::flag, "", Section::options,
          "replace outputs that are write-protected",
          [] (const juce::String&, const juce::String&, RenderOptions& r) { r.force = true; return juce::String(); } },
        { "-q, --quiet", nullptr, Form::flag, "", Section::options,
          "print nothing but warnings and errors",
          [] (const juce::String&, const juce::String&, RenderOptions& r) { r.quiet = true; return juce::String(); } },
        { "--", nullptr, Form::endOfOptions, "", Section::options,
          "end of the options: every later argument is an input, even one\n"
          "that starts with '-'",
          nothingToSet },

        { "--bypass | --no-bypass", nullptr, Form::flag, "", Section::settings,
          ParameterOption::all()[bypassStateIndex].description,
          [] (const juce::String& n, const juce::String&, RenderOptions& r)
          {
              r.settings.push_back ({ 0, n == "--bypass" ? 0.0f : 1.0f, n });
              return juce::String();
          } },
    };

    /** Rules between options, checked in this order once every argument is read. */
    using Rule = juce::String (*) (const RenderOptions& options);

    const Rule crossOptionRules[] = {
        [] (const RenderOptions& o)
        {
            return o.output.isNotEmpty() && o.outputFolder.isNotEmpty() ? juce::String ("-o and --out-dir exclude each other") : juce::String();
        },
        [] (const RenderOptions& o)
        {
            if (o.output.isNotEmpty() && o.inputs.size() > 1)
                return "-o names one output, but " + juce::String (o.inputs.size()) + " inputs were given; use --out-dir";
            return juce::String();
        },
        [] (const RenderOptions& o)
        {
            return o.presetName.isNotEmpty() && o.stateFile.isNotEmpty() ? juce::String ("--preset and --state both give every setting; choose one") : juce::String();
        },
        [] (const RenderOptions& o)
        {
            return o.plotFile.isNotEmpty() && ! o.analyze ? juce::String ("--plot draws the analysis: give --analyze too") : juce::String();
        },
        [] (const RenderOptions& o)
        {
            return o.sweep.parameterIndex >= 0 && ! o.analyze ? juce::String ("--sweep is part of the analysis: give --analyze too") : juce::String();
        },
        [] (const RenderOptions& o)
        {
            return o.rateGiven && ! o.analyze ? juce::String ("--rate sets the rate of the analysis: give --analyze too (a render runs at the input's rate)") : juce::String();
        },
        [] (const RenderOptions& o)
        {
            return o.sweepLevelGiven && o.sweep.parameterIndex < 0 ? juce::String ("--sweep-level sets the level of the sweep's THD column: give --analyze --sweep too") : juce::String();
        },
        // Only the audio goes to standard output; anything else named "-" would be a file of that name.
        [] (const RenderOptions& o)
        {
            const std::pair<const char*, const juce::String*> names[] = {
                { "--out-dir", &o.outputFolder }, { "--plot", &o.plotFile }, { "--save-state", &o.saveStateFile }
            };
            for (const auto& [option, text] : names)
                if (*text == "-")
                    return juce::String (option) + ": '-' is standard output, which takes only the audio (-o -); write ./- for a file named '-'";
            return juce::String();
        },
        // A name ending in a slash means a folder; the framework would drop the slash and write a file.
        [] (const RenderOptions& o)
        {
            const std::pair<const char*, const juce::String*> fileNames[] = {
                { "-o", &o.output }, { "--plot", &o.plotFile }, { "--save-state", &o.saveStateFile }, { "--state", &o.stateFile }
            };
            for (const auto& [option, text] : fileNames)
                if (text->endsWithChar ('/'))
                    return juce::String (option) + ": '" + *text + "' names a folder; give a file name"
                           + (juce::String (option) == "-o" ? " (or --out-dir for a folder)" : "");
            return juce::String();
        },
    };
    // clang-format on

    //==============================================================================
    /** An argument as written: "--name=value", or a name whose value may follow. */
    struct GivenOption
    {
        juce::String name;
        juce::String inlineValue;
        bool hasInlineValue = false;
    };

    GivenOption splitArgument (const juce::String& argument)
    {
        if (argument.startsWith ("--") && argument.containsChar ('='))
            return { argument.upToFirstOccurrenceOf ("=", false, false), argument.fromFirstOccurrenceOf ("=", false, false), true };
        return { argument, {}, false };
    }

    bool rowHasName (const OptionRow& row, const juce::String& name)
    {
        if (row.alias != nullptr && name == row.alias)
            return true;
        for (const auto& word : juce::StringArray::fromTokens (row.names, ", |", ""))
            if (word.startsWithChar ('-') && word == name)
                return true;
        return false;
    }

    const OptionRow* findRow (const GivenOption& given)
    {
        for (const auto& row : optionRows)
            if (rowHasName (row, given.name) && ! (row.form == Form::endOfOptions && given.hasInlineValue))
                return &row;
        return nullptr;
    }

    /** The setting an option such as --ra1 names; the switch has its own row. */
    const ParameterOption* findSetting (const juce::String& name)
    {
        if (! name.startsWith ("--"))
            return nullptr;
        const auto* option = ParameterOption::find (name.substring (2));
        return option != nullptr && option->parameterIndex != 0 ? option : nullptr;
    }

    /** The option's value: the text after '=', else the next argument (which `index` then passes). */
    bool takeValue (const GivenOption& given, const juce::StringArray& arguments, int& index, juce::String& value)
    {
        if (given.hasInlineValue)
        {
            value = given.inlineValue;
            return true;
        }
        if (index + 1 >= arguments.size())
            return false;
        value = arguments[++index];
        return true;
    }

    juce::String missingValue (const GivenOption& given)
    {
        return given.name + " needs a value (see --help)";
    }

    juce::String applyRow (const OptionRow& row, const GivenOption& given, const juce::StringArray& arguments, int& index,
                           RenderOptions& result)
    {
        juce::String value;
        switch (row.form)
        {
            case Form::flag:
                if (given.hasInlineValue)
                    return given.name + " takes no value";
                break;
            case Form::value:
            case Form::name:
                if (! takeValue (given, arguments, index, value) || (row.form == Form::name && value.isEmpty()))
                    return missingValue (given);
                break;
            case Form::lenientFlag:
            case Form::endOfOptions:
                break;
        }
        return row.apply (given.name, value, result);
    }

    juce::String applySetting (const ParameterOption& option, const GivenOption& given, const juce::StringArray& arguments,
                               int& index, RenderOptions& result)
    {
        juce::String value;
        if (! takeValue (given, arguments, index, value))
            return missingValue (given);

        double plain = 0.0;
        juce::String why;
        if (! option.parse (value, plain, why))
            return given.name + ": " + why;

        result.settings.push_back ({ option.parameterIndex, static_cast<float> (plain), value });
        return {};
    }

    //==============================================================================
    constexpr int optionColumn = 23;  // where the help of an option starts
    constexpr int settingColumn = 30; // the same for the switch among the settings

    juce::String helpEntry (const OptionRow& row, int column)
    {
        auto synopsis = juce::String ("  ") + row.names;
        if (*row.valueName != 0)
            synopsis << " " << row.valueName;

        const auto indent = juce::String::repeatedString (" ", column);
        juce::String text = synopsis.length() < column - 1 ? synopsis.paddedRight (' ', column) : synopsis + "\n" + indent;
        text << juce::StringArray::fromLines (row.help).joinIntoString ("\n" + indent) << "\n";
        return text;
    }
} // namespace

juce::String RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& result)
{
    result = RenderOptions();
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (optionsEnded || ! argument.startsWithChar ('-') || argument == "-")
        {
            result.inputs.add (argument);
            continue;
        }

        const auto given = splitArgument (argument);
        const auto* row = findRow (given);

        if (row != nullptr && row->form == Form::endOfOptions)
        {
            optionsEnded = true;
            continue;
        }

        if (row != nullptr)
        {
            if (const auto problem = applyRow (*row, given, arguments, i, result); problem.isNotEmpty())
                return problem;
            continue;
        }

        if (const auto* setting = findSetting (given.name))
        {
            if (const auto problem = applySetting (*setting, given, arguments, i, result); problem.isNotEmpty())
                return problem;
            continue;
        }

        return "unknown option '" + argument + "' (see --help)";
    }

    for (const auto rule : crossOptionRules)
        if (const auto problem = rule (result); problem.isNotEmpty())
            return problem;

    return {};
}

juce::String SweepRange::parse (const juce::String& text, SweepRange& result)
{
    const auto name = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto* option = ParameterOption::find (name);
    if (! text.containsChar ('=') || option == nullptr || ! option->takesValue())
        return "'" + text + "' is not NAME=FROM:TO[:STEPS] with NAME a setting such as ra1 or drive";

    juce::StringArray parts;
    parts.addTokens (text.fromFirstOccurrenceOf ("=", false, false), ":", "");
    if (parts.size() < 2 || parts.size() > 3)
        return "'" + text + "' is not NAME=FROM:TO[:STEPS]";

    SweepRange range;
    range.parameterIndex = option->parameterIndex;
    range.text = text;
    range.logarithmic = ! option->measures (units::volt);
    const auto& spec = parameterTable[(size_t) option->parameterIndex];

    double* ends[] = { &range.from, &range.to };
    for (int i = 0; i < 2; ++i)
    {
        juce::String why;
        if (! option->parse (parts[i], *ends[i], why))
            return why;
        // A small margin: typed values round to the float the parameter holds.
        if (*ends[i] < spec.start * (1.0 - 1e-4) || *ends[i] > spec.end * (1.0 + 1e-4))
            return "'" + parts[i] + "' is outside " + option->formatDisplay (spec.start) + " to " + option->formatDisplay (spec.end);
    }
    if (range.from == range.to)
        return "'" + text + "' spans nothing: FROM and TO are the same";

    if (parts.size() == 3 && (! parseWholeNumber (parts[2], 2, maxSteps, range.steps)))
        return "'" + parts[2] + "' is not a step count from 2 to " + juce::String (maxSteps);

    result = range;
    return {};
}

double SweepRange::valueAt (int step) const noexcept
{
    const double t = (double) step / (double) (steps - 1);
    return logarithmic ? from * std::pow (to / from, t) : from + (to - from) * t;
}

juce::String RenderOptions::usage()
{
    juce::String text;
    text << "usage: glowstage-render [settings] [options] IN... [-o OUT | --out-dir DIR]\n"
         << "       glowstage-render [settings] --analyze [--rate HZ] [--plot FILE.png]\n"
         << "\n"
         << "Runs WAV, AIFF or FLAC files (mono or stereo) through the Glowstage two-stage triode\n"
         << "preamp, exactly as the plug-in processes them, and writes the result at the input's rate.\n"
         << "\n"
         << "options:\n";

    for (const auto& row : optionRows)
        if (row.section == Section::options)
            text << helpEntry (row, optionColumn);

    text << "\n"
         << "settings (editor units; a number with an SI prefix or unit is absolute: 47k, 4k7, 22n, 100u, 1M):\n";

    for (const auto& row : optionRows)
        if (row.section == Section::settings)
            text << helpEntry (row, settingColumn);

    for (const auto& option : ParameterOption::all())
    {
        if (! option.takesValue())
            continue;

        const auto& spec = parameterTable[(size_t) option.parameterIndex];
        auto line = juce::String ("  --") + option.name + " " + option.displaySymbol();
        text << line.paddedRight (' ', 14) << juce::String (option.description).paddedRight (' ', 43)
             << option.displayNumber (spec.start) << " .. " << option.displayNumber (spec.end) << " "
             << option.displaySymbol() << ", default " << option.displayNumber (spec.defaultValue) << "\n";
    }

    text << "\nValues are clamped to the parameter's range and snapped to its step, as the plug-in does.\n"
         << "An option given more than once takes its last value.\n";
    return text;
}

} // namespace glowstage
