#pragma once

#include "tools/render/CircuitAnalyzer.h"
#include "tools/render/ProgressBar.h"

#include <atomic>
#include <functional>

namespace glowstage
{

/** What the analysis finds at one value of the swept setting. */
struct SweepPoint
{
    double value = 0.0; // plain value (SI units, linear factors)
    std::array<StageOperatingPoint, 2> stages {};
    double smallSignalGainDb = 0.0; // output over input at 1 kHz, -40 dBFS
    double clipInputDbfs = 0.0;     // NaN outside the searched levels
    double thdPercent = 0.0;        // at the sweep level
    double lowCornerHz = 0.0;       // -3 dB points; NaN outside the band
    double highCornerHz = 0.0;
};

struct SweepReport
{
    SweepRange range;
    double sampleRate = 0.0;
    int oversample = 1;
    double levelDbfs = 0.0;
    double bandLowHz = 20.0;
    double bandHighHz = 20000.0;
    std::vector<SweepPoint> points;
};

/** The analysis repeated with one setting stepped across a span, on top of the other settings;
    the steps run on several threads at once. */
class ComponentSweep final
{
public:
    ComponentSweep (const CircuitSettings& settings, const SweepRange& range, double sampleRate,
                    int factor, double levelDbfs, int threadCount);

    /** Empty when the circuit can run at the rate at every step, else why not. */
    juce::String check() const;

    /** Every step; once `stopRequested` answers true (it is asked before every block of the
        circuit on every thread), the steps end early and the report is incomplete. */
    SweepReport run (ProgressBar& progress, const std::function<bool()>& stopRequested) const;

    SweepReport run (ProgressBar& progress, const std::atomic<bool>& cancel) const
    {
        return run (progress, [&cancel] { return cancel.load(); });
    }

    static juce::String formatReport (const SweepReport& report);

    /** The swept value in its display unit, to three significant digits: "7.27", "100". */
    static juce::String formatValue (const SweepRange& range, double plainValue);

private:
    CircuitSettings settingsAt (int step) const;

    // The bare circuit at the rate, whatever quality the settings chose.
    const CircuitSettings settings;
    SweepRange range;
    double sampleRate;
    int oversample;
    double levelDbfs;
    int threads;
};

} // namespace glowstage
