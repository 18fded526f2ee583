#include "tools/render/CircuitAnalyzer.h"

#include "processor/CornerFrequency.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "tools/render/OversampledProcessor.h"
#include "tools/render/ParameterOption.h"
#include "tools/render/RenderJob.h"
#include "tools/render/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

namespace glowstage
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double notFound = std::numeric_limits<double>::quiet_NaN();
    constexpr double settleSeconds = 0.5;
    constexpr double windowSeconds = 0.1;
    constexpr int minimumCycles = 4;
    constexpr int analysisBlock = 512;
    constexpr int responsePoints = 31;
    constexpr int refineSteps = 7;
    constexpr std::array<double, 2> clipExtensionLevels { 18.0, 24.0 };
    constexpr std::array<double, 3> transferLevels { 0.0, 6.0, 12.0 };

    double toDb (double ratio) { return 20.0 * std::log10 (ratio); }
    double fromDb (double db) { return std::pow (10.0, db / 20.0); }

    juce::String fixed (double value, int decimals)
    {
        if (! std::isfinite (value))
            return "-";
        const double scale = std::pow (10.0, decimals);
        return juce::String (std::round (value * scale) / scale + 0.0, decimals); // + 0.0: no "-0.000"
    }

    juce::String signedFixed (double value, int decimals)
    {
        if (! std::isfinite (value))
            return "-";
        return (value >= 0.0 ? "+" : "") + juce::String (value, decimals);
    }
} // namespace

CircuitAnalyzer::CircuitAnalyzer (const CircuitSettings& s, double rate, int threadCount, int factor)
    : settings (s.forAnalysis()), sampleRate (rate),
      threads (WorkerPool::threadCount (threadCount)),
      oversample (factor)
{
}

HarmonicRow CircuitAnalyzer::measureTone (double frequency, double inputDbfs) const
{
    return toRow (measure ({ frequency, inputDbfs, false, false }));
}

AliasMeasurement CircuitAnalyzer::measureAliasing (double frequency, double inputDbfs) const
{
    return measure ({ frequency, inputDbfs, false, true }).aliasing;
}

//==============================================================================
void CircuitAnalyzer::runCircuit (const std::vector<float>& period, juce::int64 total,
                                  const std::function<void (juce::int64, float, float)>& sample) const
{
    // Preparing a processor warms it up, which at a high factor takes a while.
    if (cancelled())
        return;

    const auto window = (juce::int64) period.size();
    juce::AudioBuffer<float> buffer (1, analysisBlock);
    juce::MidiBuffer midi;

    if (oversample == 1)
    {
        GlowstageAudioProcessor processor;
        RenderJob::prepareProcessor (processor, 1, sampleRate, analysisBlock, settings);

        // At a quality above 1x the output is `latency` samples late: each output sample is
        // paired with the input sample it answers.
        const juce::int64 latency = processor.getLatencySamples();
        for (juce::int64 start = 0; start < total + latency && ! cancelled(); start += analysisBlock)
        {
            const int count = (int) std::min<juce::int64> (analysisBlock, total + latency - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 1, count);
            float* samples = block.getWritePointer (0);

            for (int i = 0; i < count; ++i)
                samples[i] = period[(size_t) ((start + i) % window)];

            processor.processBlock (block, midi);

            for (int i = 0; i < count; ++i)
                if (const auto n = start + i - latency; n >= 0)
                    sample (n, period[(size_t) (n % window)], samples[i]);
        }
        return;
    }

    OversampledProcessor oversampled (oversample);
    oversampled.prepare (1, sampleRate, analysisBlock, settings);

    // The tone goes on past the end, so the resamplers' look-ahead sees it continue.
    juce::int64 pushed = 0, pulled = 0;
    while (pulled < total && ! cancelled())
    {
        float* samples = buffer.getWritePointer (0);
        for (int i = 0; i < analysisBlock; ++i)
            samples[i] = period[(size_t) ((pushed + i) % window)];
        oversampled.push (buffer.getArrayOfReadPointers(), analysisBlock);
        pushed += analysisBlock;

        while (oversampled.available() > 0 && pulled < total)
        {
            const int count = oversampled.pull (buffer.getArrayOfWritePointers(), analysisBlock);
            for (int i = 0; i < count && pulled < total; ++i, ++pulled)
                sample (pulled, period[(size_t) (pulled % window)], samples[i]);
        }
    }
}

CircuitAnalyzer::ToneResult CircuitAnalyzer::measure (const Tone& tone) const
{
    // A whole number of cycles in the window puts the tone and its harmonics exactly on DFT bins.
    const int cycles = juce::jmax (minimumCycles, (int) std::lround (tone.frequencyHint * windowSeconds));
    int window = (int) std::lround (cycles * sampleRate / tone.frequencyHint);

    const int settleWindows = (int) std::ceil (settleSeconds * sampleRate / window);
    const juce::int64 settle = (juce::int64) settleWindows * window;
    const juce::int64 total = settle + window;
    const double amplitude = fromDb (tone.inputDbfs);

    std::vector<double> cosine ((size_t) window), sine ((size_t) window);
    for (int i = 0; i < window; ++i)
    {
        cosine[(size_t) i] = std::cos (2.0 * pi * i / window);
        sine[(size_t) i] = std::sin (2.0 * pi * i / window);
    }

    std::vector<float> period ((size_t) window);
    for (int i = 0; i < window; ++i)
        period[(size_t) i] = (float) (amplitude * sine[(size_t) (((juce::int64) i * cycles) % window)]);

    std::vector<float> in ((size_t) window), out ((size_t) window);
    runCircuit (period, total, [&] (juce::int64 position, float input, float output) {
        const juce::int64 n = position - settle;
        if (n >= 0)
        {
            in[(size_t) n] = input;
            out[(size_t) n] = output;
        }
    });

    const auto dft = [&] (const std::vector<float>& signal, int bin) {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < window; ++n)
        {
            const auto phase = (size_t) (((juce::int64) bin * n) % window);
            re += signal[(size_t) n] * cosine[phase];
            im -= signal[(size_t) n] * sine[phase];
        }
        return 2.0 * std::sqrt (re * re + im * im) / window;
    };

    ToneResult result;
    result.frequency = cycles * sampleRate / window;
    result.inputAmplitude = dft (in, cycles);

    for (int k = 1; k <= HarmonicRow::count; ++k)
        result.amplitude[(size_t) k - 1] = k * result.frequency < 0.5 * sampleRate ? dft (out, k * cycles) : notFound;

    if (tone.spectrum)
    {
        // The output repeats every `shortest` samples, so all it holds lies on multiples of that
        // line spacing.
        const int shortest = window / std::gcd (window, cycles);
        const int spacing = window / shortest;
        auto& a = result.aliasing;
        a.frequency = result.frequency;
        a.inputDbfs = toDb (result.inputAmplitude);
        a.floorDbc = -std::numeric_limits<double>::infinity();
        const double fundamental = result.amplitude[0];

        for (int bin = spacing; 2 * bin <= window; bin += spacing)
        {
            SpectrumLine line;
            line.frequency = bin * sampleRate / window;
            line.levelDbc = toDb (juce::jmax (dft (out, bin), 1e-300) / fundamental);
            line.harmonic = bin % cycles == 0;
            if (! line.harmonic && line.levelDbc > a.floorDbc)
            {
                a.floorDbc = line.levelDbc;
                a.floorFrequency = line.frequency;
            }
            a.lines.push_back (line);
        }
    }

    if (tone.keepCycle)
    {
        // The last cycles as the plug-in outputs them, closed by one more sample: driven hard, the
        // circuit can answer the tone differently from one cycle to the next, and one cycle
        // alone can be the one that does not represent it.
        const int length = juce::jmin (window, (int) std::ceil ((double) transferCycles * window / cycles) + 1);
        result.cycle.inputDbfs = tone.inputDbfs;
        result.cycle.input.assign (in.end() - length, in.end());
        result.cycle.output.assign (out.end() - length, out.end());
    }

    return result;
}

std::vector<CircuitAnalyzer::ToneResult> CircuitAnalyzer::measureAll (const std::vector<Tone>& tones) const
{
    std::vector<ToneResult> results (tones.size());
    WorkerPool::run (
        tones.size(), threads, [&] (size_t i) { results[i] = measure (tones[i]); },
        [this] { return cancelled(); });
    return results;
}

HarmonicRow CircuitAnalyzer::toRow (const ToneResult& result) const
{
    HarmonicRow row;
    row.inputDbfs = toDb (result.inputAmplitude);
    const double fundamental = result.amplitude[0];
    row.fundamentalDbfs = toDb (fundamental);

    double power = 0.0;
    for (int k = 0; k < HarmonicRow::count; ++k)
    {
        const double a = result.amplitude[(size_t) k];
        row.harmonicDbc[(size_t) k] = std::isfinite (a) ? toDb (juce::jmax (a, 1e-300) / fundamental) : notFound;
        if (k > 0 && std::isfinite (a))
            power += a * a;
    }

    row.thdPercent = 100.0 * std::sqrt (power) / fundamental;
    return row;
}

double CircuitAnalyzer::findCrossing (double lowHz, double highHz, double lowDb, double highDb, double target) const
{
    // Bisection in log frequency on the side of the target each end lies, then a straight line.
    for (int step = 0; step < refineSteps; ++step)
    {
        const double middle = std::sqrt (lowHz * highHz);
        const auto result = measure ({ middle, -40.0, false, false });
        const double db = toDb (result.amplitude[0] / result.inputAmplitude);
        const double f = result.frequency;

        if ((db < target) == (lowDb < target))
        {
            lowHz = f;
            lowDb = db;
        }
        else
        {
            highHz = f;
            highDb = db;
        }
    }

    if (highDb == lowDb)
        return std::sqrt (lowHz * highHz);

    const double t = (target - lowDb) / (highDb - lowDb);
    return std::exp (std::log (lowHz) + t * (std::log (highHz) - std::log (lowHz)));
}

//==============================================================================
std::array<StageOperatingPoint, 2> CircuitAnalyzer::operatingPoint() const
{
    // The stage records after the warm-up on silence.
    std::array<StageOperatingPoint, 2> stages {};
    // Oversampled, the inner processor's records after its lengthened warm-up.
    OversampledProcessor oversampled (oversample);
    GlowstageAudioProcessor plain;
    auto& processor = oversample > 1 ? oversampled.getProcessor() : plain;
    if (oversample > 1)
        oversampled.prepare (1, sampleRate, analysisBlock, settings);
    else
        RenderJob::prepareProcessor (processor, 1, sampleRate, analysisBlock, settings);

    const float plateResistance[] = { processor.floatParameter (ra1Index)->get(), processor.floatParameter (ra2Index)->get() };
    const float cathodeResistance[] = { processor.floatParameter (rk1Index)->get(), processor.floatParameter (rk2Index)->get() };
    const TriodeStage* records[] = { processor.stage1[0].get(), processor.stage2[0].get() };

    for (size_t s = 0; s < 2; ++s)
    {
        const auto& record = *records[s];
        // cathodeTarget is Rk times the total cathode current of the last sample, grid current included.
        const float vgk = record.gridVoltage - record.lastCathodeVoltage;
        const double gridCurrent = vgk >= 0.0f ? record.gridCurrentCoefficient * std::pow ((double) vgk, 1.5) : 0.0;
        const double plateCurrent = (double) record.cathodeTarget / cathodeResistance[s] - gridCurrent;

        auto& point = stages[s];
        point.gridVoltage = record.gridVoltage;
        point.cathodeVoltage = record.cathodeVoltage;
        point.plateCurrent = plateCurrent;
        point.plateVoltage = s == 1 ? (double) record.lastPlateVoltage
                                    : (double) processor.floatParameter (ubIndex)->get() - (double) plateResistance[s] * plateCurrent;
    }
    return stages;
}

AnalysisReport CircuitAnalyzer::run() const
{
    AnalysisReport report;
    report.sampleRate = sampleRate;
    report.oversample = oversample;
    report.quality = juce::jmax (1, settings.chosenQuality());
    report.smallSignalDbfs = tableLevels.front();
    report.bandHighHz = juce::jmin (20000.0, 0.49 * sampleRate);

    report.stages = operatingPoint();
    describeSettings (report);

    const auto plan = planTones (report);
    const auto results = measureAll (plan.tones);
    const auto allLevels = collectResults (plan, results, report);
    findResponseCorners (report);
    findClipLevel (allLevels, report);
    return report;
}

void CircuitAnalyzer::describeSettings (AnalysisReport& report) const
{
    GlowstageAudioProcessor processor;
    settings.applyTo (processor);

    report.cathodeCorner1 = cathodeCornerFrequency (processor.floatParameter (rk1Index)->get(), processor.floatParameter (ck1Index)->get());
    report.cathodeCorner2 = cathodeCornerFrequency (processor.floatParameter (rk2Index)->get(), processor.floatParameter (ck2Index)->get());

    for (const auto& option : ParameterOption::all())
    {
        const auto& spec = parameterTable[(size_t) option.parameterIndex];
        auto* parameter = processor.getParameters()[option.parameterIndex];
        if (! option.takesValue())
        {
            if (! processor.bypassState->get())
                report.settings.add ("bypassed");
        }
        else if (auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (parameter); ranged != nullptr && ranged->get() != spec.defaultValue)
        {
            report.settings.add (juce::String (option.name) + " " + option.formatDisplay (ranged->get()));
        }
    }
}

// Every independent tone at once: the level table and its extension, the transfer curves,
// the frequency response and the alias tones, in that order.
CircuitAnalyzer::TonePlan CircuitAnalyzer::planTones (const AnalysisReport& report) const
{
    TonePlan plan;
    auto& tones = plan.tones;
    for (double level : tableLevels)
        tones.push_back ({ 1000.0, level, false, false });
    for (double level : clipExtensionLevels)
        tones.push_back ({ 1000.0, level, false, false });
    for (double level : transferLevels)
        tones.push_back ({ 1000.0, level, true, false });

    plan.responseStart = tones.size();
    for (int i = 0; i < responsePoints; ++i)
    {
        const double f = report.bandLowHz * std::pow (report.bandHighHz / report.bandLowHz, (double) i / (responsePoints - 1));
        tones.push_back ({ f, report.smallSignalDbfs, false, false });
    }

    plan.aliasStart = tones.size();
    for (double frequency : aliasFrequencies)
        for (double level : aliasLevels)
            if (2.0 * frequency < sampleRate)
                tones.push_back ({ frequency, level, false, true });
    return plan;
}

std::vector<HarmonicRow> CircuitAnalyzer::collectResults (const TonePlan& plan, const std::vector<ToneResult>& results,
                                                          AnalysisReport& report) const
{
    for (size_t i = plan.aliasStart; i < plan.tones.size(); ++i)
        report.aliasing.push_back (results[i].aliasing);

    std::vector<HarmonicRow> allLevels;
    for (size_t i = 0; i < tableLevels.size() + clipExtensionLevels.size(); ++i)
        allLevels.push_back (toRow (results[i]));

    report.levels.assign (allLevels.begin(), allLevels.begin() + (long) tableLevels.size());
    report.testFrequency = results[0].frequency;
    report.smallSignalGainDb = toDb (results[0].amplitude[0] / results[0].inputAmplitude);

    {
        GlowstageAudioProcessor processor;
        settings.applyTo (processor);
        report.circuitGainDb = report.smallSignalGainDb - toDb (processor.floatParameter (gainIndex)->get());
    }

    for (size_t i = 0; i < transferLevels.size(); ++i)
        report.transfer.push_back (results[tableLevels.size() + clipExtensionLevels.size() + i].cycle);

    // Frequency response against the small-signal gain at the test frequency.
    for (size_t i = plan.responseStart; i < plan.aliasStart; ++i)
        report.response.push_back ({ results[i].frequency,
                                     toDb (results[i].amplitude[0] / results[i].inputAmplitude) - report.smallSignalGainDb });
    return allLevels;
}

// The -3 dB points on either side of the test frequency, interpolated between the response's points.
void CircuitAnalyzer::findResponseCorners (AnalysisReport& report) const
{
    const double target = -3.0;
    report.lowCornerHz = notFound;
    report.highCornerHz = notFound;
    const auto& r = report.response;
    const auto reference = (size_t) std::distance (r.begin(), std::min_element (r.begin(), r.end(), [&report] (auto& a, auto& b) {
                                                       return std::abs (std::log (a.frequency / report.testFrequency)) < std::abs (std::log (b.frequency / report.testFrequency));
                                                   }));

    for (size_t i = reference; i > 0; --i)
        if (r[i - 1].gainDb < target && r[i].gainDb >= target)
        {
            report.lowCornerHz = findCrossing (r[i - 1].frequency, r[i].frequency,
                                               r[i - 1].gainDb + report.smallSignalGainDb,
                                               r[i].gainDb + report.smallSignalGainDb, target + report.smallSignalGainDb);
            break;
        }

    for (size_t i = reference; i + 1 < r.size(); ++i)
        if (r[i + 1].gainDb < target && r[i].gainDb >= target)
        {
            report.highCornerHz = findCrossing (r[i].frequency, r[i + 1].frequency,
                                                r[i].gainDb + report.smallSignalGainDb,
                                                r[i + 1].gainDb + report.smallSignalGainDb, target + report.smallSignalGainDb);
            break;
        }
}

// Clip level: where THD first reaches the threshold, refined between the two levels around it.
void CircuitAnalyzer::findClipLevel (const std::vector<HarmonicRow>& allLevels, AnalysisReport& report) const
{
    report.clipInputDbfs = notFound;
    report.clipOutputDbfs = notFound;
    for (size_t i = 0; i < allLevels.size(); ++i)
    {
        if (allLevels[i].thdPercent < AnalysisReport::clipThresholdPercent)
            continue;

        if (i == 0)
            break; // distorts at the quietest level already

        double low = allLevels[i - 1].inputDbfs, high = allLevels[i].inputDbfs;
        HarmonicRow crossing = allLevels[i];
        for (int step = 0; step < refineSteps; ++step)
        {
            const double middle = 0.5 * (low + high);
            const auto row = toRow (measure ({ 1000.0, middle, false, false }));
            if (row.thdPercent >= AnalysisReport::clipThresholdPercent)
            {
                high = middle;
                crossing = row;
            }
            else
            {
                low = middle;
            }
        }

        report.clipInputDbfs = crossing.inputDbfs;
        report.clipOutputDbfs = crossing.fundamentalDbfs;
        break;
    }
}

//==============================================================================
juce::String CircuitAnalyzer::frequencyText (double f)
{
    return f >= 1000.0 ? juce::String (f / 1000.0, 2) + " kHz" : juce::String (f, 1) + " Hz";
}

juce::String CircuitAnalyzer::formatReport (const AnalysisReport& r)
{
    juce::String text;
    const auto hz = frequencyText;

    text << "Glowstage circuit analysis at " << juce::String (r.sampleRate, 0) << " Hz"
         << (r.oversample > 1 ? ", circuit oversampled " + juce::String (r.oversample) + "x" : juce::String())
         << (r.quality > 1 ? ", the plug-in at quality " + juce::String (r.quality) + "x (its latency compensated)" : juce::String())
         << (r.settings.isEmpty() ? juce::String (", default settings") : ": " + r.settings.joinIntoString (", ")) << "\n\n";

    text << "small-signal gain at " << hz (r.testFrequency) << " (" << juce::String (r.smallSignalDbfs, 0) << " dBFS in): "
         << signedFixed (r.smallSignalGainDb, 2) << " dB output/input, "
         << signedFixed (r.circuitGainDb, 2) << " dB circuit voltage gain\n";

    text << "frequency response " << hz (r.bandLowHz) << " to " << hz (r.bandHighHz) << ", -3 dB points: "
         << (std::isfinite (r.lowCornerHz) ? hz (r.lowCornerHz) : "below " + hz (r.bandLowHz)) << " and "
         << (std::isfinite (r.highCornerHz) ? hz (r.highCornerHz) : "above " + hz (r.bandHighHz)) << "\n";

    text << "clip level (THD " << juce::String (AnalysisReport::clipThresholdPercent, 0) << " %): ";
    if (std::isfinite (r.clipInputDbfs))
        text << "input " << signedFixed (r.clipInputDbfs, 1) << " dBFS, output " << signedFixed (r.clipOutputDbfs, 1) << " dBFS\n";
    else if (! r.levels.empty() && r.levels.front().thdPercent >= AnalysisReport::clipThresholdPercent)
        text << "below " << signedFixed (r.clipSearchLowDbfs, 0) << " dBFS input\n";
    else
        text << "above " << signedFixed (r.clipSearchHighDbfs, 0) << " dBFS input\n";

    text << "\noperating point   grid V   cathode V   plate V   plate mA\n";
    for (size_t s = 0; s < r.stages.size(); ++s)
    {
        const auto& p = r.stages[s];
        text << ("  stage " + juce::String ((int) s + 1)).paddedRight (' ', 16)
             << fixed (p.gridVoltage, 3).paddedLeft (' ', 8)
             << fixed (p.cathodeVoltage, 3).paddedLeft (' ', 12)
             << fixed (p.plateVoltage, 2).paddedLeft (' ', 10)
             << fixed (p.plateCurrent * 1000.0, 3).paddedLeft (' ', 11) << "\n";
    }
    text << "  cathode corners " << juce::String (r.cathodeCorner1, 2) << " Hz and " << juce::String (r.cathodeCorner2, 2) << " Hz\n";

    text << "\nharmonics at " << hz (r.testFrequency) << ", dB relative to the fundamental\n";
    text << "  in dBFS  out dBFS   THD %";
    for (int k = 2; k <= HarmonicRow::count; ++k)
        text << ("H" + juce::String (k)).paddedLeft (' ', 8);
    text << "\n";

    for (const auto& row : r.levels)
    {
        text << signedFixed (row.inputDbfs, 1).paddedLeft (' ', 9)
             << signedFixed (row.fundamentalDbfs, 2).paddedLeft (' ', 10)
             << (row.thdPercent < 0.01 ? juce::String (row.thdPercent, 4) : juce::String (row.thdPercent, 3)).paddedLeft (' ', 8);
        for (int k = 1; k < HarmonicRow::count; ++k)
            text << fixed (row.harmonicDbc[(size_t) k], 1).paddedLeft (' ', 8);
        text << "\n";
    }

    if (! r.aliasing.empty())
    {
        text << "\nalias floor: strongest folded-back line, dB relative to the fundamental\n";
        for (const auto& a : r.aliasing)
            text << ("  " + hz (a.frequency)).paddedRight (' ', 12) << signedFixed (a.inputDbfs, 1).paddedLeft (' ', 6) << " dBFS in"
                 << fixed (a.floorDbc, 1).paddedLeft (' ', 9) << " dBc at " << hz (a.floorFrequency) << "\n";
    }

    text << "\nfrequency response, dB relative to " << hz (r.testFrequency) << "\n";
    for (size_t i = 0; i < r.response.size(); ++i)
    {
        text << (hz (r.response[i].frequency) + " " + signedFixed (r.response[i].gainDb, 2)).paddedLeft (' ', 22);
        if (i % 4 == 3 || i + 1 == r.response.size())
            text << "\n";
    }

    return text;
}

} // namespace glowstage
