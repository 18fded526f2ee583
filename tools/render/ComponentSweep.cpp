#include "tools/render/ComponentSweep.h"

#include "processor/GlowstageAudioProcessor.h"
#include "tools/render/ParameterOption.h"
#include "tools/render/WorkerPool.h"

#include <cmath>
#include <mutex>

namespace glowstage
{

namespace
{
    const ParameterOption& optionFor (int parameterIndex)
    {
        return ParameterOption::all()[(size_t) parameterIndex];
    }

    juce::String column (double value, int decimals, int width)
    {
        if (! std::isfinite (value))
            return juce::String ("-").paddedLeft (' ', width);
        const double scale = std::pow (10.0, decimals);
        return juce::String (std::round (value * scale) / scale + 0.0, decimals).paddedLeft (' ', width);
    }
} // namespace

ComponentSweep::ComponentSweep (const CircuitSettings& s, const SweepRange& r, double rate, int factor,
                                double level, int threadCount)
    : settings (s.atOneTimes()), range (r), sampleRate (rate), oversample (factor), levelDbfs (level),
      threads (WorkerPool::threadCount (threadCount))
{
}

CircuitSettings ComponentSweep::settingsAt (int step) const
{
    return settings.with ({ range.parameterIndex, (float) range.valueAt (step), range.text });
}

juce::String ComponentSweep::check() const
{
    for (int step = 0; step < range.steps; ++step)
    {
        GlowstageAudioProcessor processor;
        settingsAt (step).applyTo (processor);
        if (const auto problem = CircuitSettings::checkSampleRate (processor, sampleRate * oversample); problem.isNotEmpty())
            return "at " + juce::String (optionFor (range.parameterIndex).name) + " "
                   + optionFor (range.parameterIndex).formatDisplay (range.valueAt (step)) + ": " + problem;
    }
    return {};
}

SweepReport ComponentSweep::run (ProgressBar& progress, const std::function<bool()>& stopRequested) const
{
    SweepReport report;
    report.range = range;
    report.sampleRate = sampleRate;
    report.oversample = oversample;
    report.levelDbfs = levelDbfs;
    report.points.resize ((size_t) range.steps);

    std::mutex mutex; // for the report's band, which every step writes

    // One step per thread: each step's analysis is itself a few dozen independent tones, but
    // the steps are as many and wholly independent.
    const auto measureStep = [&] (size_t index) {
        const int step = (int) index;
        const auto stepSettings = settingsAt (step);
        CircuitAnalyzer analyzer (stepSettings, sampleRate, 1, oversample);
        // Each step is a whole analysis: it looks at the flag as often as one does.
        analyzer.setCancel (stopRequested);
        const auto analysis = analyzer.run();

        SweepPoint point;
        GlowstageAudioProcessor processor;
        stepSettings.applyTo (processor);
        // The value the parameter holds, snapped to its step.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.getParameters()[range.parameterIndex]);
        point.value = parameter != nullptr ? (double) parameter->get() : range.valueAt (step);
        point.stages = analysis.stages;
        point.smallSignalGainDb = analysis.smallSignalGainDb;
        point.clipInputDbfs = analysis.clipInputDbfs;
        point.thdPercent = analyzer.measureTone (1000.0, levelDbfs).thdPercent;
        point.lowCornerHz = analysis.lowCornerHz;
        point.highCornerHz = analysis.highCornerHz;

        const std::lock_guard<std::mutex> lock (mutex);
        report.points[index] = point;
        report.bandLowHz = analysis.bandLowHz;
        report.bandHighHz = analysis.bandHighHz;
    };

    const auto showProgress = [&] (size_t finished) {
        progress.show ((double) finished / range.steps, juce::String ((int) finished) + "/" + juce::String (range.steps) + " steps");
    };
    WorkerPool::run ((size_t) range.steps, threads, measureStep, stopRequested, showProgress);
    progress.finish();
    return report;
}

juce::String ComponentSweep::formatValue (const SweepRange& range, double plainValue)
{
    const double v = optionFor (range.parameterIndex).toDisplay (plainValue);
    if (v == 0.0)
        return "0";
    const int decimals = juce::jlimit (0, 6, 2 - (int) std::floor (std::log10 (std::abs (v))));
    return juce::String (v, decimals);
}

juce::String ComponentSweep::formatReport (const SweepReport& r)
{
    const auto& option = optionFor (r.range.parameterIndex);
    juce::String text;
    text << "sweep of " << option.name << " from " << option.formatDisplay (r.range.from) << " to "
         << option.formatDisplay (r.range.to) << " in " << r.range.steps << (r.range.logarithmic ? " logarithmic" : " even")
         << " steps at " << juce::String (r.sampleRate, 0) << " Hz"
         << (r.oversample > 1 ? ", circuit oversampled " + juce::String (r.oversample) + "x" : juce::String()) << "\n"
         << "gain at 1 kHz for -40 dBFS in; clip: input where THD reaches 1 %; THD at "
         << juce::String (r.levelDbfs, 1) << " dBFS in; -3 dB points within " << juce::String (r.bandLowHz, 0) << " Hz to "
         << juce::String (r.bandHighHz / 1000.0, 1) << " kHz\n\n";

    text << juce::String (option.name).paddedLeft (' ', 10) << " " << option.displaySymbol().paddedRight (' ', 3)
         << "  cathode1 V  plate1 V  cathode2 V  plate2 V   gain dB  clip dBFS    THD %  low -3 dB Hz  high -3 dB Hz\n";
    for (const auto& p : r.points)
        text << formatValue (r.range, p.value).paddedLeft (' ', 14)
             << column (p.stages[0].cathodeVoltage, 3, 12) << column (p.stages[0].plateVoltage, 2, 10)
             << column (p.stages[1].cathodeVoltage, 3, 12) << column (p.stages[1].plateVoltage, 2, 10)
             << column (p.smallSignalGainDb, 2, 10) << column (p.clipInputDbfs, 1, 11) << column (p.thdPercent, 3, 9)
             << column (p.lowCornerHz, 1, 14) << column (p.highCornerHz, 0, 15) << "\n";
    return text;
}

} // namespace glowstage
