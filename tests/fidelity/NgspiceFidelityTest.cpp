// The circuit model against ngspice on the circuit as drawn at the default components, with the
// triodes as behavioural sources obeying the model's own plate- and grid-current laws
// (preamp.cir.in). Drive and gain are 0 dB, so an input sample of 1.0 is 1 V at the grid
// network and the output is the voltage across the load resistor.
//
// Where the model stands, 1 kHz sine at 48 kHz (gain dB; H2, H3 dBc; THD %):
//
//   peak     ngspice                      model 1x                     model 8x
//   0.1 V    39.87  -35.4  -60.6   1.71   39.91  -35.5  -60.4   1.68   39.88  -35.5  -60.6   1.67
//   1 V      36.75  -12.5  -27.5  24.30   37.07  -13.8  -24.3  21.56   36.86  -12.9  -26.4  23.38
//   5 V      21.66   -3.1   -9.1  80.89   22.63   -3.7  -11.6  73.98   22.00   -3.3  -10.1  78.00
//
// (16x: 39.88, 36.84, 21.96 dB.) Operating point (V, cathodes then plates): ngspice 5.0152,
// 7.0091, 170.394, 192.548; model 1x 5.0147, 7.0095, 170.388, 192.553; 8x 5.0110, 7.0123,
// 170.345, 192.582; 16x 5.0068, 7.0155, 170.297, 192.615. Above 1x the cathodes stall short of
// their rest: the single-precision cathode step stops moving once its increment falls below
// half an ulp of the cathode voltage, and a shorter step reaches that sooner (at 16x the first
// cathode is 0.17 % low, so only 1x and 8x are held to 0.1 %).
//
// Alias floor of a 5 kHz tone (strongest line that is not a harmonic): 1 V in, 1x -11.4 dBc,
// 8x -53.6 dBc, 16x -62.2 dBc; 0.3 V in, 1x -79.0 dBc, 8x -97.8 dBc, 16x -110.7 dBc.
//
// GLOWSTAGE_FIDELITY_PLOT=FILE.png draws the comparison (the README's figure).

#include "tests/fidelity/FidelityPlot.h"

#include "processor/GlowstageAudioProcessor.h"
#include "tools/render/CircuitAnalyzer.h"
#include "tools/render/CircuitSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace glowstage;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr std::array<double, 3> peaks { 0.1, 1.0, 5.0 };

double toDb (double ratio) { return 20.0 * std::log10 (ratio); }
double dbfs (double peak) { return toDb (peak); }

struct Figures
{
    double gainDb = 0.0;
    std::array<double, HarmonicRow::count> harmonicDbc {}; // index 1: H2
    double thdPercent = 0.0;
};

struct SpiceRun
{
    std::map<std::string, double> operatingPoint; // "v(k1)" ...
    Figures figures;
};

Figures fromRow (const HarmonicRow& row)
{
    Figures f;
    f.gainDb = row.fundamentalDbfs - row.inputDbfs;
    f.harmonicDbc = row.harmonicDbc;
    f.thdPercent = row.thdPercent;
    return f;
}

/** Fundamental and harmonics of the last whole periods on ngspice's uniform grid. */
Figures analyse (const std::vector<double>& out, const std::vector<double>& in, int periods)
{
    const int n = (int) out.size();
    const auto amplitude = [&] (const std::vector<double>& x, int bin) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * pi * (double) ((long long) bin * i % n) / n;
            re += x[(size_t) i] * std::cos (phase);
            im += x[(size_t) i] * std::sin (phase);
        }
        return 2.0 * std::hypot (re, im) / n;
    };

    Figures f;
    const double fundamental = amplitude (out, periods);
    f.gainDb = toDb (fundamental / amplitude (in, periods));
    double power = 0.0;
    for (int k = 1; k <= HarmonicRow::count; ++k)
    {
        const double a = amplitude (out, k * periods);
        f.harmonicDbc[(size_t) k - 1] = toDb (a / fundamental);
        if (k > 1)
            power += a * a;
    }
    f.thdPercent = 100.0 * std::sqrt (power) / fundamental;
    return f;
}

/** ngspice in batch mode on its own netlist in a private folder, without any init file. */
class Ngspice
{
public:
    static const std::vector<SpiceRun>& runs()
    {
        static const std::vector<SpiceRun> all = runAll();
        return all;
    }

private:
    static std::vector<SpiceRun> runAll()
    {
        // One folder per process: ctest runs the tests of this file side by side.
        auto folder = juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile ("fidelity-" + juce::String ((int) getpid()));
        folder.deleteRecursively();
        folder.createDirectory();
        const auto netlist = juce::File (GLOWSTAGE_FIDELITY_DIR).getChildFile ("preamp.cir.in").loadFileAsString();

        std::vector<pid_t> children;
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const auto name = "run" + juce::String ((int) i);
            folder.getChildFile (name + ".cir")
                .replaceWithText (netlist.replace ("@PEAK@", juce::String (peaks[i]))
                                      .replace ("@DATA@", folder.getChildFile (name + ".data").getFullPathName()));

            std::vector<std::string> args { "ngspice", "-b", "-n",
                                            folder.getChildFile (name + ".cir").getFullPathName().toStdString() };
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 1, folder.getChildFile (name + ".log").getFullPathName().toRawUTF8(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            if (posix_spawnp (&pid, "ngspice", &actions, nullptr, argv.data(), environ) == 0)
                children.push_back (pid);
            posix_spawn_file_actions_destroy (&actions);
        }
        for (auto pid : children)
            waitpid (pid, nullptr, 0);

        std::vector<SpiceRun> result (peaks.size());
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const auto name = "run" + juce::String ((int) i);
            juce::StringArray log;
            log.addLines (folder.getChildFile (name + ".log").loadFileAsString());
            for (const auto& line : log)
                // clang-format off
                if (line.startsWith ("v(") && line.contains ("="))
                    result[i].operatingPoint[line.upToFirstOccurrenceOf (" ", false, false).toStdString()]
                        = line.fromFirstOccurrenceOf ("=", false, false).trim().getDoubleValue();
            // clang-format on

            juce::StringArray rows;
            rows.addLines (folder.getChildFile (name + ".data").loadFileAsString());
            std::vector<double> out, in;
            for (const auto& row : rows)
            {
                juce::StringArray columns;
                columns.addTokens (row, " ", "");
                columns.removeEmptyStrings();
                if (columns.size() == 4)
                {
                    out.push_back (columns[1].getDoubleValue());
                    in.push_back (columns[3].getDoubleValue());
                }
            }

            // 0.5 s to 0.6 s on a 1 us grid: 100 whole periods and the closing sample.
            if (out.size() >= 100000)
            {
                out.resize (100000);
                in.resize (100000);
                result[i].figures = analyse (out, in, 100);
            }
        }
        folder.deleteRecursively();
        return result;
    }
};

const CircuitSettings& unityGain()
{
    static const CircuitSettings settings ({}, { { 2, 1.0f, "0dB" } });
    return settings;
}

Figures model (double peak, int factor)
{
    return fromRow (CircuitAnalyzer (unityGain(), rate, 2, factor).measureTone (1000.0, dbfs (peak)));
}

juce::String describe (const Figures& f)
{
    return juce::String (f.gainDb, 2) + " dB, H2 " + juce::String (f.harmonicDbc[1], 1) + ", H3 "
           + juce::String (f.harmonicDbc[2], 1) + " dBc, THD " + juce::String (f.thdPercent, 2) + " %";
}
} // namespace

TEST (NgspiceFidelity, NgspiceRanAndItsFiguresAreTheRecordedOnes)
{
    // The netlist and its analysis: ngspice's figures for the circuit as drawn.
    struct Case
    {
        size_t run;
        double gainDb, thdPercent;
    };
    const Case cases[] = { { 0, 39.87, 1.71 }, { 2, 21.67, 80.9 } };

    const auto& runs = Ngspice::runs();
    for (const auto& c : cases)
    {
        const auto& f = runs[c.run].figures;
        SCOPED_TRACE ("ngspice at " + juce::String (peaks[c.run]) + " V: " + describe (f));
        ASSERT_EQ (runs[c.run].operatingPoint.size(), 4u) << "ngspice printed no operating point; is it installed?";
        EXPECT_NEAR (f.gainDb, c.gainDb, 0.05);
        EXPECT_NEAR (toDb (f.thdPercent / c.thdPercent), 0.0, 0.05);
    }
}

TEST (NgspiceFidelity, OperatingPointWithinATenthOfAPercent)
{
    const auto& spice = Ngspice::runs()[0].operatingPoint;
    ASSERT_EQ (spice.size(), 4u);

    for (int factor : { 1, 8 })
    {
        const auto stages = CircuitAnalyzer (unityGain(), rate, 2, factor).operatingPoint();
        // clang-format off
        const std::pair<const char*, double> values[] = {
            { "v(k1)", stages[0].cathodeVoltage }, { "v(p1)", stages[0].plateVoltage },
            { "v(k2)", stages[1].cathodeVoltage }, { "v(p2)", stages[1].plateVoltage } };
        // clang-format on

        for (const auto& [node, value] : values)
            EXPECT_NEAR (value / spice.at (node), 1.0, 0.001) << node << " at " << factor << "x: model " << value
                                                              << " V, ngspice " << spice.at (node) << " V";
    }
}

TEST (NgspiceFidelity, GainAndHarmonicsAgainstNgspice)
{
    struct Case
    {
        size_t run;
        int factor;
        double gainTolerance, harmonicTolerance; // dB; 0: harmonics not held to ngspice
    };
    const Case cases[] = {
        { 0, 1, 0.1, 0.0 },
        { 0, 8, 0.1, 0.0 },
        { 2, 8, 0.4, 1.5 },
    };

    for (const auto& c : cases)
    {
        const auto& spice = Ngspice::runs()[c.run].figures;
        const auto f = model (peaks[c.run], c.factor);
        SCOPED_TRACE (juce::String (peaks[c.run]) + " V at " + juce::String (c.factor) + "x: model " + describe (f)
                      + "; ngspice " + describe (spice));

        EXPECT_NEAR (f.gainDb, spice.gainDb, c.gainTolerance);
        if (c.harmonicTolerance > 0.0)
            for (size_t k : { 1u, 2u })
                EXPECT_NEAR (f.harmonicDbc[k], spice.harmonicDbc[k], c.harmonicTolerance) << "H" << k + 1;
    }
}

TEST (NgspiceFidelity, OversamplingBringsTheDrivenCircuitCloser)
{
    for (size_t run : { 1u, 2u })
    {
        const auto& spice = Ngspice::runs()[run].figures;
        const auto plain = model (peaks[run], 1);
        const auto oversampled = model (peaks[run], 8);
        EXPECT_LT (std::abs (oversampled.gainDb - spice.gainDb), std::abs (plain.gainDb - spice.gainDb))
            << peaks[run] << " V: 1x " << describe (plain) << "; 8x " << describe (oversampled) << "; ngspice " << describe (spice);
    }
}

TEST (ModelRecord, OneTimesStaysAtTheRecordedFigures)
{
    // A change to the model's arithmetic shows here first.
    struct Case
    {
        double peak, gainDb, thdPercent;
    };
    const Case cases[] = { { 0.1, 39.91, 1.68 }, { 5.0, 22.63, 74.0 } };

    for (const auto& c : cases)
    {
        const auto f = model (c.peak, 1);
        SCOPED_TRACE (juce::String (c.peak) + " V: " + describe (f));
        EXPECT_NEAR (f.gainDb, c.gainDb, 0.05);
        EXPECT_NEAR (toDb (f.thdPercent / c.thdPercent), 0.0, 0.05);
    }
}

TEST (ModelRecord, AliasFloorOfAFiveKilohertzTone)
{
    struct Case
    {
        double peak;
        double plainDbc;          // at 1x, held within 1 dB
        double oversampledAtMost; // at 8x
    };
    const Case cases[] = { { 1.0, -11.4, -50.0 }, { 0.3, -79.0, -95.0 } };

    for (const auto& c : cases)
    {
        const auto plain = CircuitAnalyzer (unityGain(), rate, 2, 1).measureAliasing (5000.0, dbfs (c.peak));
        const auto oversampled = CircuitAnalyzer (unityGain(), rate, 2, 8).measureAliasing (5000.0, dbfs (c.peak));
        SCOPED_TRACE (juce::String (c.peak) + " V: 1x " + juce::String (plain.floorDbc, 1) + " dBc at "
                      + juce::String (plain.floorFrequency) + " Hz, 8x " + juce::String (oversampled.floorDbc, 1)
                      + " dBc at " + juce::String (oversampled.floorFrequency) + " Hz");
        EXPECT_NEAR (plain.floorDbc, c.plainDbc, 1.0);
        EXPECT_LE (oversampled.floorDbc, c.oversampledAtMost);
    }
}

TEST (ModelRecord, ComparisonPlotWhenAsked)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("GLOWSTAGE_FIDELITY_PLOT", {});
    if (path.isEmpty())
        GTEST_SKIP() << "set GLOWSTAGE_FIDELITY_PLOT=FILE.png to draw the comparison";

    const auto& spice = Ngspice::runs()[2].figures;
    const auto plain = model (peaks[2], 1);
    const auto oversampled = model (peaks[2], 8);
    const std::vector<FidelityPlot::Source> sources {
        { "48 kHz", juce::Colour (0xffff6b4a), plain.gainDb, plain.harmonicDbc },
        { "48 kHz, 8x", juce::Colour (0xffffb347), oversampled.gainDb, oversampled.harmonicDbc },
        { "ngspice", juce::Colour (0xff4fd1c5), spice.gainDb, spice.harmonicDbc },
    };
    const std::vector<AliasMeasurement> aliasing {
        CircuitAnalyzer (unityGain(), rate, 2, 1).measureAliasing (5000.0, 0.0),
        CircuitAnalyzer (unityGain(), rate, 2, 8).measureAliasing (5000.0, 0.0),
    };

    const auto image = FidelityPlot::draw ("1 kHz, 5 V peak: gain, harmonics in dBc", sources,
                                           "5 kHz, 1 V peak: output spectrum in dBc", aliasing,
                                           { juce::Colour (0xffff6b4a), juce::Colour (0xffffb347) }, { "48 kHz", "8x" });
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}
