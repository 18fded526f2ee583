#include "tools/render/RenderCommand.h"

#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "tools/files/OutputFile.h"
#include "tools/files/PortableFileSystem.h"
#include "tools/render/AnalysisPlot.h"
#include "tools/render/CircuitAnalyzer.h"
#include "tools/render/CircuitSettings.h"
#include "tools/render/ComponentSweep.h"
#include "tools/render/FileChecks.h"
#include "tools/render/OversampledProcessor.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderJob.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/RenderQueue.h"
#include "tools/render/SweepPlot.h"
#include "tools/render/WorkerPool.h"

#include <cmath>
#include <optional>
#include <sstream>

namespace glowstage
{

namespace
{
    constexpr const char* programName = "glowstage-render";
    constexpr const char* standardOutputName = "-";

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        bool known = false;
        const bool same = PortableFileSystem::isSameFile (a, b, known);
        return known ? same : a.getFullPathName() == b.getFullPathName();
    }

    /** Two names that writing would send to one file: the same path once links are followed,
        or one existing file under two names. */
    bool isSameDestination (const juce::File& a, const juce::File& b)
    {
        return OutputFile::followLinks (a).getFullPathName() == OutputFile::followLinks (b).getFullPathName()
               || (a.exists() && b.exists() && isSameFile (a, b));
    }

    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    juce::String dbfs (float peak)
    {
        if (peak <= 0.0f)
            return "-inf dBFS";
        return juce::String (20.0 * std::log10 ((double) peak), 2) + " dBFS";
    }

    /** An output the renderer may write: not an input, not a folder, in a folder that exists,
        not protected from writing unless forced. */
    juce::String checkWritable (const juce::File& file, const juce::Array<juce::File>& inputs, const juce::String& what,
                                bool force)
    {
        for (const auto& input : inputs)
            if (isSameFile (file, input))
                return file.getFullPathName() + ": the " + what + " would overwrite the input " + input.getFullPathName()
                       + "; choose another name";

        if (file.isDirectory())
            return file.getFullPathName() + ": is a folder; the " + what + " needs a file name";

        // The finished file is renamed over the name: that would replace a device or a pipe.
        if (FileChecks::isSomethingElse (file))
            return file.getFullPathName() + ": is not a regular file; the " + what + " is written to files only";

        if (! file.getParentDirectory().isDirectory())
            return file.getFullPathName() + ": folder " + file.getParentDirectory().getFullPathName() + " does not exist";

        return OutputFile::checkReplaceable (file, force, what);
    }

    OutputSpec::Container containerOf (AudioFileLayout::Container container)
    {
        switch (container)
        {
            case AudioFileLayout::Container::aiff: return OutputSpec::Container::aiff;
            case AudioFileLayout::Container::flac: return OutputSpec::Container::flac;
            case AudioFileLayout::Container::wav:
            case AudioFileLayout::Container::unknown: break;
        }
        return OutputSpec::Container::wav;
    }

    /** The input's name for its output: its own extension where that names a container the
        renderer writes, else the extension of the container its content is in. */
    juce::String outputNameFor (const juce::File& input, const AudioFileInfo& info, const juce::String& suffix)
    {
        bool recognised = false;
        OutputSpec::fromName (input, recognised);
        OutputSpec spec;
        spec.container = containerOf (info.container);
        return input.getFileNameWithoutExtension() + suffix + (recognised ? input.getFileExtension() : spec.extension());
    }

    /** Empty when the circuit can run `factor` times `rate`; else why not, naming --oversample
        and the largest factor that fits when the rate alone would run. */
    juce::String checkOversampledRate (const GlowstageAudioProcessor& processor, double rate, int factor)
    {
        if (factor == 1 || CircuitSettings::checkSampleRate (processor, rate).isNotEmpty())
            return CircuitSettings::checkSampleRate (processor, rate);
        if (CircuitSettings::checkSampleRate (processor, rate * factor).isEmpty())
            return {};

        int largest = 1;
        for (const int candidate : OversampledProcessor::factors)
            if (CircuitSettings::checkSampleRate (processor, rate * candidate).isEmpty())
                largest = candidate;
        return "--oversample " + juce::String (factor) + " would run the circuit at "
               + juce::String ((juce::int64) std::llround (rate * factor)) + " Hz, above its 768 kHz; at "
               + juce::String ((juce::int64) std::llround (rate)) + " Hz the largest factor is " + juce::String (largest);
    }

    juce::String seconds (juce::int64 frames, double rate)
    {
        return juce::String ((double) frames / rate, 2) + " s";
    }

    juce::String channelName (int channels)
    {
        return channels == 1 ? "mono" : "stereo";
    }

    /** Why the command stops early: the line for the error stream and the exit code. */
    struct Failure
    {
        juce::String message;
        int code;
    };

    using Outcome = std::optional<Failure>; // empty: carry on

    Failure usageError (const juce::String& message) { return { message, RenderCommand::exitUsage }; }
    Failure fileError (const juce::String& message) { return { message, RenderCommand::exitFailure }; }
    Failure cancelled() { return { "cancelled; no partial output was left", RenderCommand::exitCancelled }; }

    int report (std::ostream& err, const Failure& failure)
    {
        err << programName << ": " << failure.message << "\n";
        return failure.code;
    }

    void warn (std::ostream& err, const juce::String& message)
    {
        err << programName << ": warning: " << message << "\n";
    }

    /** --help, --version and --list-presets: a text on the output and nothing else. */
    int printInformation (const RenderOptions& options, std::ostream& out)
    {
        if (options.help)
            out << RenderOptions::usage();
        else if (options.version)
            out << programName << " " << JUCE_STRINGIFY (GLOWSTAGE_VERSION) << "\n";
        else
            for (const auto& preset : FactoryPresets::all())
                out << juce::String (preset.name).paddedRight (' ', 18) << preset.description << "\n";
        return 0;
    }

    /** The settings chunk the others apply to: the state file's or the preset's, or none. */
    Outcome loadChunk (const RenderOptions& options, juce::MemoryBlock& chunk)
    {
        if (options.stateFile.isNotEmpty())
            if (const auto problem = CircuitSettings::loadStateFile (resolve (options.stateFile), chunk); problem.isNotEmpty())
                return fileError (problem);

        // A preset travels as the chunk a host would restore it from.
        if (const auto* preset = FactoryPresets::find (options.presetName))
            chunk = FactoryPresets::stateChunk (*preset);

        return {};
    }
} // namespace

//==============================================================================
/** One command once its settings are known: every input and output is checked before
    anything is written, then the files are rendered and the circuit analysed. */
class RenderCommand::Session final
{
public:
    Session (const RenderOptions& renderOptions, const CircuitSettings& circuitSettings,
             RenderCommand::Console streams, const std::atomic<bool>& cancelFlag)
        : options (renderOptions), settings (circuitSettings),
          // With the audio on standard output, every line of text goes to the error stream.
          console (renderOptions.output == standardOutputName ? RenderCommand::Console { streams.err, streams.err, streams.errIsTerminal } : streams),
          cancel (cancelFlag),
          sweep (settings, options.sweep, options.analysisRate, options.oversample, options.sweepLevelDbfs, options.jobs)
    {
        for (const auto& path : options.inputs)
            inputs.add (resolve (path));
        if (options.plotFile.isNotEmpty())
            plotFile = resolve (options.plotFile);
        if (options.saveStateFile.isNotEmpty())
            stateOut = resolve (options.saveStateFile);

        // The settings on a processor used for nothing else, to check and echo them.
        settings.applyTo (reference);
    }

    int run()
    {
        if (const auto failure = prepare())
            return report (console.err, *failure);

        // A command that only analyses prints a report, which starts with its title; what the
        // settings were made into follows the title there.
        if (! reportOnly())
            echoSettings (console.out);

        if (const auto failure = saveState())
            return report (console.err, *failure);

        if (const auto status = renderAll(); status != 0)
            return status;

        if (const auto failure = analyse())
            return report (console.err, *failure);

        return 0;
    }

private:
    struct Planned
    {
        AudioFileInfo info;
        OutputSpec spec;
        juce::File output;
    };

    const RenderOptions& options;
    const CircuitSettings& settings;
    RenderCommand::Console console;
    const std::atomic<bool>& cancel;
    const ComponentSweep sweep;
    GlowstageAudioProcessor reference;
    juce::Array<juce::File> inputs;
    juce::File plotFile, stateOut;
    std::vector<Planned> plan;
    juce::int64 totalFrames = 0;

    bool sweeping() const { return options.sweep.parameterIndex >= 0; }
    bool reportOnly() const { return options.analyze && plan.empty() && stateOut == juce::File(); }

    /** Everything that can be found wrong before anything is written, in this order. */
    Outcome prepare()
    {
        auto outcome = checkCircuitIsIn();
        if (! outcome) outcome = checkOutputFolder();
        if (! outcome) outcome = planRenders();
        if (! outcome) outcome = createOutputFolder();
        if (! outcome) outcome = checkOutputsAreDistinct();
        if (! outcome) outcome = checkOutputsAreWritable();
        if (! outcome) outcome = checkAnalysis();
        return outcome;
    }

    Outcome checkCircuitIsIn() const
    {
        if (options.analyze && ! reference.bypassState->get())
            return usageError ("--analyze measures the circuit, but the settings switch it out (bypass); give --no-bypass to measure it");
        return {};
    }

    Outcome checkOutputFolder() const
    {
        if (options.outputFolder.isEmpty() || inputs.isEmpty())
            return {};

        const auto folder = resolve (options.outputFolder);
        if (folder.existsAsFile())
            return fileError (folder.getFullPathName() + ": is a file, not a folder");
        for (const auto& input : inputs)
            if (isSameFile (folder, input))
                return fileError (folder.getFullPathName() + ": is an input");
        return {};
    }

    Outcome planRenders()
    {
        for (const auto& input : inputs)
        {
            Planned item;
            if (const auto failure = planOne (input, item))
                return failure;

            totalFrames += item.info.lengthInSamples;
            plan.push_back (item);
        }
        return {};
    }

    /** The input read far enough to know what it holds, and the output it goes to. */
    Outcome planOne (const juce::File& input, Planned& item) const
    {
        if (const auto problem = RenderJob::inspect (input, item.info); problem.isNotEmpty())
            return fileError (problem);
        if (options.output == standardOutputName)
            RenderJob::chooseOutput (juce::File(), options.format, item.info, item.spec);

        if (const auto problem = checkOversampledRate (reference, item.info.sampleRate, options.oversample); problem.isNotEmpty())
            return fileError (input.getFullPathName() + ": " + problem);

        if (options.output == standardOutputName)
        {
            if (PortableFileSystem::standardOutputIsTerminal())
                return usageError ("-o -: standard output is a terminal; send it to a file or a pipe (e.g. -o - | aplay)");
            item.spec.toStandardOutput = true;
            return {};
        }

        if (options.output.isNotEmpty())
            item.output = resolve (options.output);
        else if (options.outputFolder.isNotEmpty())
            item.output = resolve (options.outputFolder).getChildFile (outputNameFor (input, item.info, {}));
        else
            item.output = input.getSiblingFile (outputNameFor (input, item.info, "-glowstage"));

        for (const auto& earlier : plan)
            if (isSameDestination (earlier.output, item.output))
                return fileError (item.output.getFullPathName() + ": two inputs would both be written here");

        if (const auto problem = RenderJob::chooseOutput (item.output, options.format, item.info, item.spec); problem.isNotEmpty())
            return usageError (problem);

        if (const auto warning = item.spec.nameWarning (item.output); warning.isNotEmpty())
            warn (console.err, warning);

        if (item.info.lengthInSamples < item.info.declaredLength && ! item.info.streaming)
            warn (console.err, input.getFullPathName() + ": holds " + seconds (item.info.lengthInSamples, item.info.sampleRate)
                                   + " of the " + seconds (item.info.declaredLength, item.info.sampleRate)
                                   + " its header names; rendering what is there");
        return {};
    }

    Outcome createOutputFolder() const
    {
        if (options.outputFolder.isEmpty() || inputs.isEmpty())
            return {};

        const auto folder = resolve (options.outputFolder);
        if (! folder.isDirectory() && ! folder.createDirectory())
            return fileError (folder.getFullPathName() + ": cannot create the folder");
        return {};
    }

    struct Destination
    {
        juce::File file;
        juce::String role; // "audio output", "plot", "settings file"
        juce::String what; // the same in the writability messages
    };

    /** Every file the command writes. */
    std::vector<Destination> destinations() const
    {
        std::vector<Destination> all;
        for (const auto& item : plan)
            if (! item.spec.toStandardOutput)
                all.push_back ({ item.output, "audio output", "output" });
        if (plotFile != juce::File())
            all.push_back ({ plotFile, "plot", "plot" });
        if (stateOut != juce::File())
            all.push_back ({ stateOut, "settings file", "settings file" });
        return all;
    }

    // One file named by two outputs would hold only the one written last.
    Outcome checkOutputsAreDistinct() const
    {
        const auto all = destinations();
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                if (all[i].role != all[j].role && isSameDestination (all[i].file, all[j].file))
                    return usageError (all[j].file.getFullPathName() + ": named both as the " + all[i].role + " and as the "
                                       + all[j].role + "; give each its own file");
        return {};
    }

    Outcome checkOutputsAreWritable() const
    {
        for (const auto& destination : destinations())
            if (const auto problem = checkWritable (destination.file, inputs, destination.what, options.force); problem.isNotEmpty())
                return fileError (problem);
        return {};
    }

    Outcome checkAnalysis() const
    {
        if (options.analyze)
            if (const auto problem = checkOversampledRate (reference, options.analysisRate, options.oversample); problem.isNotEmpty())
                return usageError (problem.startsWith ("--") ? problem : "--rate: " + problem);

        if (sweeping())
            if (const auto problem = sweep.check(); problem.isNotEmpty())
                return usageError ("--sweep: " + problem);

        // The same rule as for the audio: a name that says another format gets a warning.
        if (plotFile != juce::File() && plotFile.getFileExtension().isNotEmpty() && ! plotFile.hasFileExtension ("png"))
            warn (console.err, plotFile.getFullPathName() + ": " + plotFile.getFileExtension()
                                   + " is not a name for PNG data, which is what the plot holds; name it .png for other programs to read it");
        return {};
    }

    /** What the parameters made of the settings. */
    void echoSettings (std::ostream& out) const
    {
        if (options.quiet)
            return;

        if (options.presetName.isNotEmpty())
            out << "preset " << FactoryPresets::find (options.presetName)->name << "\n";
        else if (settings.hasStateChunk())
            out << "state  " << resolve (options.stateFile).getFullPathName() << "\n";
        for (const auto& line : settings.describe (reference))
            out << line << "\n";
    }

    /** A report; in a command that only analyses, the settings' echo after its title. */
    void printReport (const juce::String& report) const
    {
        if (options.quiet)
            return;
        if (! reportOnly())
        {
            console.out << "\n"
                        << report;
            return;
        }

        std::ostringstream echo;
        echoSettings (echo);
        const auto title = report.upToFirstOccurrenceOf ("\n\n", true, false);
        console.out << title << echo.str() << (echo.str().empty() ? "" : "\n") << report.substring (title.length());
    }

    Outcome saveState()
    {
        if (stateOut == juce::File())
            return {};

        juce::MemoryBlock saved;
        reference.getStateInformation (saved);
        if (saved.getSize() == 0)
            return fileError (stateOut.getFullPathName() + ": the processor saved an empty settings chunk");
        if (const auto problem = OutputFile::writeWhole (stateOut, saved.getData(), saved.getSize()); problem.isNotEmpty())
            return fileError (problem);
        if (! options.quiet)
            console.out << "saved  " << stateOut.getFullPathName() << "\n";
        return {};
    }

    /** Renders the planned files at once; the exit status they leave. */
    int renderAll()
    {
        if (plan.empty())
            return 0;

        std::vector<RenderJob> jobs;
        jobs.reserve (plan.size());
        for (size_t i = 0; i < plan.size(); ++i)
            jobs.emplace_back (inputs[(int) i], plan[i].output, plan[i].spec, options.blockSize, settings,
                               plan[i].info.lengthInSamples, options.oversample);

        const int threads = WorkerPool::threadCount (options.jobs);
        ProgressBar progress (console.err, console.errIsTerminal && ! options.quiet);
        const auto results = RenderQueue::run (jobs, threads, totalFrames, progress, cancel);

        int status = 0;
        for (size_t i = 0; i < results.size(); ++i)
        {
            if (results[i].status == RenderResult::Status::cancelled)
                status = RenderCommand::exitCancelled;
            else if (results[i].status == RenderResult::Status::failed)
            {
                console.err << programName << ": " << results[i].error << "\n";
                status = juce::jmax (status, RenderCommand::exitFailure);
            }
            else
                describeRender (plan[i], jobs[i].getInput(), results[i]);
        }

        if (status == RenderCommand::exitCancelled)
            return report (console.err, cancelled());
        return status;
    }

    void describeRender (const Planned& item, const juce::File& input, const RenderResult& result) const
    {
        if (result.unusableInputSamples > 0)
            warn (console.err, input.getFullPathName() + ": " + juce::String (result.unusableInputSamples) + " of "
                                   + juce::String (item.info.lengthInSamples * item.info.channels)
                                   + " samples are NaN, infinite or beyond any signal level ("
                                   + juce::String (RenderJob::largestUsableSample, 0) + " full scale); the circuit gives silence for them");

        if (options.quiet)
            return;

        console.out << input.getFullPathName() << " -> " << (item.spec.toStandardOutput ? "standard output" : item.output.getFullPathName())
                    << " (" << juce::String (item.info.sampleRate, 0) << " Hz, " << channelName (item.info.channels) << ", "
                    << juce::String ((double) item.info.lengthInSamples / item.info.sampleRate, 2) << " s, "
                    << item.spec.describe() << ")\n"
                    << "  cathodes " << juce::String (result.cathodeVoltage1, 2) << " V and " << juce::String (result.cathodeVoltage2, 2)
                    << " V, cathode corners " << juce::String (result.cornerFrequency1, 2) << " Hz and "
                    << juce::String (result.cornerFrequency2, 2) << " Hz, peak output " << dbfs (result.peakOutput)
                    << (result.peakOutput > 1.0f && item.spec.bitsPerSample != 32 ? " (clipped in the integer file)" : "") << "\n";
    }

    /** The sweep or the analysis, printed and drawn. */
    Outcome analyse() const
    {
        if (! options.analyze)
            return {};

        if (sweeping())
        {
            ProgressBar progress (console.err, console.errIsTerminal && ! options.quiet);
            const auto result = sweep.run (progress, cancel);
            if (cancel.load())
                return cancelled();

            printReport (ComponentSweep::formatReport (result));
            return drawPlot ([&result] (const juce::File& file) { return SweepPlot::write (result, file); });
        }

        CircuitAnalyzer analyzer (settings, options.analysisRate, options.jobs, options.oversample);
        analyzer.setCancel (&cancel);
        const auto result = analyzer.run();
        if (cancel.load())
            return cancelled();

        printReport (CircuitAnalyzer::formatReport (result));
        return drawPlot ([&result] (const juce::File& file) { return AnalysisPlot::write (result, file); });
    }

    template <typename Draw>
    Outcome drawPlot (Draw&& draw) const
    {
        if (plotFile == juce::File())
            return {};
        if (const auto problem = draw (plotFile); problem.isNotEmpty())
            return fileError (problem);
        if (! options.quiet)
            console.out << "\nplot   " << plotFile.getFullPathName() << "\n";
        return {};
    }
};

int RenderCommand::run (const juce::StringArray& arguments, Console console, const std::atomic<bool>& cancel)
{
    RenderOptions options;
    if (const auto problem = RenderOptions::parse (arguments, options); problem.isNotEmpty())
        return report (console.err, usageError (problem));

    if (options.help || options.version || options.listPresets)
        return printInformation (options, console.out);

    if (options.inputs.isEmpty() && ! options.analyze && options.saveStateFile.isEmpty())
        return report (console.err, usageError ("no input files (see --help)"));

    // Settings: the chunk first, then each option in order.
    juce::MemoryBlock chunk;
    if (const auto failure = loadChunk (options, chunk))
        return report (console.err, *failure);

    if (options.quality != 0 && options.oversample > 1)
        return report (console.err, usageError ("--quality runs the plug-in's own filters and --oversample the analysis "
                                                "resamplers; give one of them"));

    const auto settings = CircuitSettings (chunk, options.settings).withQuality (options.quality);
    return Session (options, settings, console, cancel).run();
}

} // namespace glowstage
