// --analyze at the default settings, checked against calculations made here: the DC operating
// point solved from the tube law in double precision, and the gain of a sine measured with a
// DFT of this file's own on a processor driven directly.

#include "tests/render/RenderHarness.h"

#include "tools/render/AnalysisPlot.h"
#include "tools/render/CircuitAnalyzer.h"
#include "tools/render/ParameterOption.h"

#include <algorithm>

using namespace glowstage;

namespace
{
constexpr double pi = 3.14159265358979323846;

struct StageValues
{
    double ub, ra, rk;
};

struct DcPoint
{
    double cathode, plate, current;
};

/** The stage at rest: no grid current (the grid sits below the cathode), grid at 0 V through
        its resistor, so Ia = K(-Rk Ia) (a (Ub - (Ra + Rk) Ia) - Rk Ia)^3, solved by bisection. */
DcPoint solveStage (const StageValues& s)
{
    const double a = 10.009359359741211;
    const auto k = [] (double v) { return 9.622e-12 * std::exp (0.3388543 * v) + 1.227e-14; };
    const auto excess = [&] (double ia) {
        const double vgk = -s.rk * ia;
        const double w = a * (s.ub - (s.ra + s.rk) * ia) + vgk;
        return (w > 0.0 ? k (vgk) * w * w * w : 0.0) - ia;
    };

    double low = 0.0, high = s.ub / (s.ra + s.rk);
    for (int i = 0; i < 200; ++i)
    {
        const double middle = 0.5 * (low + high);
        (excess (middle) > 0.0 ? low : high) = middle;
    }
    const double ia = 0.5 * (low + high);
    return { s.rk * ia, s.ub - s.ra * ia, ia };
}

/** Amplitude of the component at `cycles` per window of the last `window` samples. */
double dftAmplitude (const float* samples, int window, int cycles)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < window; ++n)
    {
        const double phase = 2.0 * pi * (double) ((long long) cycles * n % window) / window;
        re += samples[n] * std::cos (phase);
        im += samples[n] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / window;
}

/** Output over input at `frequency` for a sine of `level` dBFS, after `settle` seconds. */
double measureGainDb (double rate, double frequency, double level, int window, int cycles)
{
    GlowstageAudioProcessor p;
    EXPECT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    p.prepareToPlay (rate, 480);

    const double amplitude = std::pow (10.0, level / 20.0);
    const int total = window * (int) std::ceil (0.6 * rate / window) + window;
    juce::AudioBuffer<float> signal (1, total);
    for (int n = 0; n < total; ++n)
        signal.setSample (0, n, (float) (amplitude * std::sin (2.0 * pi * frequency * n / rate)));

    juce::AudioBuffer<float> output;
    output.makeCopyOf (signal);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += 480)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 1, start, std::min (480, total - start));
        p.processBlock (block, midi);
    }

    const double in = dftAmplitude (signal.getReadPointer (0) + total - window, window, cycles);
    const double out = dftAmplitude (output.getReadPointer (0) + total - window, window, cycles);
    return 20.0 * std::log10 (out / in);
}

const AnalysisReport& defaultReport()
{
    static const CircuitSettings settings;
    static const AnalysisReport report = CircuitAnalyzer (settings, 48000.0).run();
    return report;
}
} // namespace

TEST (Analysis, OperatingPointAtDefaultsMatchesTheDcSolution)
{
    const auto& report = defaultReport();
    const StageValues values[] = { { 250.0, 10000.0, 630.0 }, { 250.0, 10000.0, 1220.0 } };

    for (size_t s = 0; s < 2; ++s)
    {
        const auto expected = solveStage (values[s]);
        const auto& measured = report.stages[s];
        const auto stage = "stage " + std::to_string (s + 1);

        // The engine settles in single precision: a few millivolts, a few microamperes.
        EXPECT_NEAR (measured.cathodeVoltage, expected.cathode, 0.005) << stage;
        EXPECT_NEAR (measured.plateVoltage, expected.plate, 0.05) << stage;
        EXPECT_NEAR (measured.plateCurrent, expected.current, 5e-6) << stage;
        EXPECT_NEAR (measured.gridVoltage, 0.0, 1e-4) << stage;
    }

    // The values the circuit is known to settle at with these components.
    EXPECT_NEAR (report.stages[0].cathodeVoltage, 5.01, 0.01);
    EXPECT_NEAR (report.stages[0].plateVoltage, 170.4, 0.1);
    EXPECT_NEAR (report.stages[0].plateCurrent, 7.96e-3, 0.01e-3);
    EXPECT_NEAR (report.stages[1].cathodeVoltage, 7.01, 0.01);
    EXPECT_NEAR (report.stages[1].plateVoltage, 192.55, 0.1);
    EXPECT_NEAR (report.stages[1].plateCurrent, 5.75e-3, 0.01e-3);
    EXPECT_NEAR (report.cathodeCorner1, 2.00, 0.005);
    EXPECT_NEAR (report.cathodeCorner2, 2.00, 0.005);
}

TEST (Analysis, SmallSignalGainMatchesAnIndependentDft)
{
    const auto& report = defaultReport();
    EXPECT_DOUBLE_EQ (report.testFrequency, 1000.0);

    // 1 kHz at 48 kHz: 100 cycles in 4800 samples.
    const double gain = measureGainDb (48000.0, 1000.0, -40.0, 4800, 100);
    EXPECT_NEAR (report.smallSignalGainDb, gain, 0.02);
    // The output gain default, -30 dB, is all that lies between the two figures.
    EXPECT_NEAR (report.circuitGainDb - report.smallSignalGainDb, 30.0, 1e-3);
    // Two triode stages: tens of dB of voltage gain, not a unit-gain pass.
    EXPECT_GT (report.circuitGainDb, 30.0);
    EXPECT_LT (report.circuitGainDb, 50.0);
}

TEST (Analysis, CornerAndLevelsAreWhatTheyClaim)
{
    const auto& report = defaultReport();

    // At the reported low -3 dB point an independent measurement finds 3 dB less than at 1 kHz.
    ASSERT_TRUE (std::isfinite (report.lowCornerHz));
    EXPECT_GT (report.lowCornerHz, 20.0);
    EXPECT_LT (report.lowCornerHz, 60.0);
    const int window = 48000;
    const int cycles = (int) std::lround (report.lowCornerHz);
    const double atCorner = measureGainDb (48000.0, cycles, -40.0, window, cycles);
    EXPECT_NEAR (atCorner - report.smallSignalGainDb, -3.0, 0.1) << "at " << cycles << " Hz";
    // No low-pass element in the circuit: flat to the top of the band.
    EXPECT_FALSE (std::isfinite (report.highCornerHz));

    // Harmonics grow with level, and the clip level sits where THD crosses 1 %.
    ASSERT_EQ (report.levels.size(), CircuitAnalyzer::tableLevels.size());
    for (size_t i = 1; i < report.levels.size(); ++i)
        EXPECT_GT (report.levels[i].thdPercent, report.levels[i - 1].thdPercent) << report.levels[i].inputDbfs;
    ASSERT_TRUE (std::isfinite (report.clipInputDbfs));
    for (const auto& row : report.levels)
    {
        EXPECT_NEAR (row.inputDbfs, std::round (row.inputDbfs), 1e-3);
        if (row.inputDbfs < report.clipInputDbfs - 0.5)
            EXPECT_LT (row.thdPercent, 1.0) << row.inputDbfs;
        if (row.inputDbfs > report.clipInputDbfs + 0.5)
            EXPECT_GT (row.thdPercent, 1.0) << row.inputDbfs;
    }
}

TEST (Analysis, ProgramPrintsTheTableAndDrawsThePlot)
{
    const auto folder = testing_support::freshFolder ("analysis");
    const auto png = folder.getChildFile ("analysis.png");

    const auto result = testing_support::runProgram ({ "--analyze", "--rate", "44.1k", "--drive", "6dB", "--plot", png.getFullPathName() }, folder);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.empty()) << result.err;
    for (const char* part : { "small-signal gain at 1.00 kHz", "-3 dB points", "clip level", "operating point", "stage 1",
                              "stage 2", "harmonics at", "THD %", "H10", "frequency response", "at 44100 Hz", "drive 6.00 dB" })
        EXPECT_NE (result.out.find (part), std::string::npos) << part;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), AnalysisPlot::width);
    EXPECT_EQ (image.getHeight(), AnalysisPlot::height);

    // Something was drawn in each panel, not a blank canvas: many distinct colours.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 200u);
}

// A curve that holds the tone spans at least its fundamental's amplitude (the fundamental of a
// signal is never larger than its peak-to-peak), also where the circuit, driven hard, answers
// alternate cycles differently: one such cycle drawn alone was a flat line.
TEST (Analysis, TransferCurvesHoldCyclesThatRepresentTheTone)
{
    struct Case
    {
        const char* name;
        std::vector<SettingAssignment> settings;
    };
    const auto& drive = *ParameterOption::find ("drive");
    const auto& gain = *ParameterOption::find ("gain");
    const auto& ub = *ParameterOption::find ("ub");
    const Case cases[] = {
        { "default", {} },
        { "driven_low_supply", { { drive.parameterIndex, 3.9810717f, "12dB" }, { gain.parameterIndex, 0.01584893f, "-36dB" }, { ub.parameterIndex, 200.0f, "200" } } },
    };

    for (const auto& c : cases)
    {
        const CircuitSettings settings ({}, c.settings);
        const auto report = c.settings.empty() ? defaultReport() : CircuitAnalyzer (settings, 48000.0).run();
        ASSERT_EQ (report.transfer.size(), 3u) << c.name;
        for (const auto& curve : report.transfer)
        {
            const auto label = std::string (c.name) + " at " + std::to_string ((int) curve.inputDbfs) + " dBFS";
            const auto samplesPerCycle = 48000.0 / report.testFrequency;
            EXPECT_GE ((double) curve.input.size(), CircuitAnalyzer::transferCycles * samplesPerCycle) << label;

            const HarmonicRow* row = nullptr;
            for (const auto& r : report.levels)
                if (std::abs (r.inputDbfs - curve.inputDbfs) < 0.5)
                    row = &r;
            ASSERT_NE (row, nullptr) << label;

            const auto [low, high] = std::minmax_element (curve.output.begin(), curve.output.end());
            EXPECT_GE (*high - *low, 0.99 * std::pow (10.0, row->fundamentalDbfs / 20.0)) << label;
        }
    }
}

namespace
{
struct ReportCase
{
    const char* name;
    std::vector<const char*> arguments;
    const char* title; // how standard output starts
    const char* echo;  // a line of the settings' echo, after the title
};

void PrintTo (const ReportCase& c, std::ostream* os) { *os << c.name; }

const ReportCase reportCases[] = {
    { "analysis", { "--analyze", "--drive", "6dB" }, "Glowstage circuit analysis at 48000 Hz: drive 6.00 dB\n\n", "drive  6dB -> 6.00 dB" },
    { "sweep_of_a_preset", { "--analyze", "--preset", "Fat", "--sweep", "ub=150:300:2" }, "sweep of ub from 150 V to 300 V", "preset Fat" },
};

class AnalysisReportText : public ::testing::TestWithParam<ReportCase>
{};
} // namespace

// Written to a file, a report starts with its title; what the settings became follows it.
TEST_P (AnalysisReportText, StartsWithItsTitle)
{
    const auto& c = GetParam();
    const auto result = testing_support::runLibrary (testing_support::argumentsOf (c.arguments));
    ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;
    EXPECT_EQ (result.out.rfind (c.title, 0), 0u) << c.name << ":\n"
                                                  << result.out;
    const auto echo = result.out.find (std::string ("\n") + c.echo);
    EXPECT_NE (echo, std::string::npos) << c.name << ":\n"
                                        << result.out;
    EXPECT_LT (echo, result.out.find ("\n\n", result.out.find ("\n\n") + 2) + 1) << c.name << ": the echo is not right after the title";
}

INSTANTIATE_TEST_SUITE_P (Cases, AnalysisReportText, ::testing::ValuesIn (reportCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Analysis, RenderThenAnalysisEchoesTheSettingsFirst)
{
    const auto folder = testing_support::freshFolder ("analysis_after_render");
    const auto in = folder.getChildFile ("in.wav");
    testing_support::writeWav (in, testing_support::testSignal (1, 4800, 48000.0), 48000.0);
    const auto result = testing_support::runLibrary (
        { "--drive", "6dB", "--analyze", in.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out.rfind ("drive  6dB -> 6.00 dB", 0), 0u) << result.out;
    EXPECT_NE (result.out.find ("\n\nGlowstage circuit analysis"), std::string::npos) << result.out;
}

// The plot is PNG whatever its name: a name that says otherwise gets the audio names' warning.
TEST (Analysis, PlotNamedForAnotherFormatIsWrittenWithAWarning)
{
    const auto folder = testing_support::freshFolder ("analysis_plot_names");
    struct Case
    {
        const char* name;
        bool warned;
    };
    for (const auto& c : { Case { "plot.svg", true }, Case { "plot.PNG", false }, Case { "plot", false }, Case { "plot.jpg", true } })
    {
        const auto file = folder.getChildFile (c.name);
        const auto result = testing_support::runLibrary ({ "--analyze", "-q", "--plot", file.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ (result.err.find ("is not a name for PNG data, which is what the plot holds; name it .png") != std::string::npos, c.warned)
            << c.name << ": " << result.err;
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid()) << c.name;
    }
}
