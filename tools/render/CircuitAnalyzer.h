#pragma once

#include "tools/render/CircuitSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace glowstage
{

/** Harmonic content of the output for one input level of the test tone. */
struct HarmonicRow
{
    static constexpr int count = 10;

    double inputDbfs = 0.0;
    double fundamentalDbfs = 0.0;             // output level of the fundamental (sine peak, 0 dBFS = 1.0)
    std::array<double, count> harmonicDbc {}; // harmonics 1..10 relative to the fundamental; NaN above Nyquist
    double thdPercent = 0.0;                  // harmonics 2..10 against the fundamental
};

struct ResponsePoint
{
    double frequency = 0.0;
    double gainDb = 0.0; // relative to the gain at the test frequency
};

/** DC operating point of one stage, read from its record after the warm-up on silence. */
struct StageOperatingPoint
{
    double gridVoltage = 0.0; // to ground
    double cathodeVoltage = 0.0;
    double plateVoltage = 0.0; // to ground
    double plateCurrent = 0.0; // amperes
};

/** The transfer characteristic over the last CircuitAnalyzer::transferCycles cycles of the tone:
    consecutive input and output sample values. */
struct TransferCurve
{
    double inputDbfs = 0.0;
    std::vector<float> input;
    std::vector<float> output;
};

/** One line of the output spectrum of a high test tone. */
struct SpectrumLine
{
    double frequency = 0.0;
    double levelDbc = 0.0; // relative to the fundamental
    bool harmonic = false; // a harmonic below Nyquist; every other line is folded back
};

/** A high tone whose harmonics above Nyquist fold back between its harmonics below it. The
    output repeats exactly, so all it holds lies on a grid of lines; the alias floor is the
    strongest line that is not a harmonic (DC aside). */
struct AliasMeasurement
{
    double frequency = 0.0;
    double inputDbfs = 0.0;
    double floorDbc = 0.0;
    double floorFrequency = 0.0;
    std::vector<SpectrumLine> lines;
};

struct AnalysisReport
{
    double sampleRate = 0.0;
    int oversample = 1;         // the circuit ran at this multiple of sampleRate
    int quality = 1;            // the plug-in's real-time quality it was measured at
    double testFrequency = 0.0; // the tone near 1 kHz, a whole number of cycles in its window
    double smallSignalDbfs = -40.0;
    double smallSignalGainDb = 0.0; // output over input at the test frequency, drive and gain included
    double circuitGainDb = 0.0;     // circuit output voltage over its input voltage
    std::vector<HarmonicRow> levels;
    std::vector<ResponsePoint> response;
    double lowCornerHz = 0.0; // -3 dB points; NaN when outside the measured band
    double highCornerHz = 0.0;
    double bandLowHz = 20.0;
    double bandHighHz = 20000.0;
    std::array<StageOperatingPoint, 2> stages {};
    double cathodeCorner1 = 0.0;
    double cathodeCorner2 = 0.0;
    double clipInputDbfs = 0.0; // input level where THD reaches clipThresholdPercent; NaN if not found
    double clipOutputDbfs = 0.0;
    double clipSearchLowDbfs = -40.0;
    double clipSearchHighDbfs = 24.0;
    std::vector<TransferCurve> transfer;
    std::vector<AliasMeasurement> aliasing;
    juce::StringArray settings; // non-default settings, for the plot's caption

    static constexpr double clipThresholdPercent = 1.0;
};

/** Measures the circuit as the plug-in runs it: each measurement drives a freshly prepared
    mono processor with a sine that fits its window in a whole number of cycles, lets it settle
    for at least half a second, and reads the output with a DFT at the tone's bins, so there is
    no window and no leakage. Independent measurements run on several threads. */
class CircuitAnalyzer final
{
public:
    /** Cycles of the tone each transfer curve holds. */
    static constexpr int transferCycles = 4;

    CircuitAnalyzer (const CircuitSettings& settings, double sampleRate, int threads = 0, int oversample = 1);

    AnalysisReport run() const;

    /** One tone near `frequency` at `inputDbfs`, measured as run() measures the table's. */
    HarmonicRow measureTone (double frequency, double inputDbfs) const;

    /** Both stages at rest, from their records after the warm-up on silence. */
    std::array<StageOperatingPoint, 2> operatingPoint() const;

    /** The alias floor of one high tone. */
    AliasMeasurement measureAliasing (double frequency, double inputDbfs) const;

    static constexpr std::array<double, 2> aliasFrequencies { 5000.0, 9000.0 };
    static constexpr std::array<double, 2> aliasLevels { 0.0, 12.0 };

    /** A flag polled before every block of the circuit: once set, the remaining blocks and
        measurements are skipped and the report is incomplete; the caller discards it. */
    void setCancel (const std::atomic<bool>* flag)
    {
        setCancel (flag == nullptr ? std::function<bool()>() : [flag] { return flag->load(); });
    }

    /** The same with a question asked before every block. */
    void setCancel (std::function<bool()> stopRequested) { cancel = std::move (stopRequested); }

    /** The printed table. */
    static juce::String formatReport (const AnalysisReport& report);

    /** A frequency as the reports give it: "20.0 Hz", "1.00 kHz". */
    static juce::String frequencyText (double hz);

    static constexpr std::array<double, 8> tableLevels { -40.0, -30.0, -20.0, -12.0, -6.0, 0.0, 6.0, 12.0 };

private:
    struct Tone
    {
        double frequencyHint = 1000.0;
        double inputDbfs = -40.0;
        bool keepCycle = false; // record the last cycle of input and output for the transfer curve
        bool spectrum = false;  // every line of the output's repeating spectrum
    };

    struct ToneResult
    {
        double frequency = 0.0;
        double inputAmplitude = 0.0;
        std::array<double, HarmonicRow::count> amplitude {}; // NaN above Nyquist
        TransferCurve cycle;
        AliasMeasurement aliasing;
    };

    /** The processor's output for `total` samples of `input`, one sample at a time as produced. */
    void runCircuit (const std::vector<float>& period, juce::int64 total,
                     const std::function<void (juce::int64, float, float)>& sample) const;

    /** The tones run() measures at once, and where each group starts among them. */
    struct TonePlan
    {
        std::vector<Tone> tones;
        size_t responseStart = 0;
        size_t aliasStart = 0; // the alias tones run to the end
    };

    // The steps of run().
    void describeSettings (AnalysisReport& report) const;
    TonePlan planTones (const AnalysisReport& report) const;
    /** Fills the report from the results; returns the level table with its extension. */
    std::vector<HarmonicRow> collectResults (const TonePlan& plan, const std::vector<ToneResult>& results,
                                             AnalysisReport& report) const;
    void findResponseCorners (AnalysisReport& report) const;
    void findClipLevel (const std::vector<HarmonicRow>& allLevels, AnalysisReport& report) const;

    ToneResult measure (const Tone& tone) const;
    std::vector<ToneResult> measureAll (const std::vector<Tone>& tones) const;
    HarmonicRow toRow (const ToneResult& result) const;
    double findCrossing (double lowHz, double highHz, double lowDb, double highDb, double reference) const;

    // The bare circuit at the rate, whatever quality the settings chose.
    const CircuitSettings settings;
    double sampleRate;
    int threads;
    int oversample;
    std::function<bool()> cancel;

    bool cancelled() const { return cancel && cancel(); }
};

} // namespace glowstage
