#include "tools/render/RenderJob.h"

#include "processor/CornerFrequency.h"
#include "processor/GlowstageAudioProcessor.h"
#include "tools/files/OutputFile.h"
#include "tools/render/DescriptorStream.h"
#include "tools/render/FileChecks.h"
#include "tools/render/Float64WavReader.h"
#include "tools/render/OversampledProcessor.h"
#include "tools/render/WavStreamWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace glowstage
{

namespace
{
    constexpr int flacQualityIndex = 5;

    juce::String containerName (OutputSpec::Container container)
    {
        // clang-format off
        switch (container)
        {
            case OutputSpec::Container::aiff: return "AIFF";
            case OutputSpec::Container::flac: return "FLAC";
            case OutputSpec::Container::wav:  break;
        }
        // clang-format on
        return "WAV";
    }

    std::unique_ptr<juce::AudioFormat> makeFormat (OutputSpec::Container container)
    {
        // clang-format off
        switch (container)
        {
            case OutputSpec::Container::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case OutputSpec::Container::flac: return std::make_unique<juce::FlacAudioFormat>();
            case OutputSpec::Container::wav:  break;
        }
        // clang-format on
        return std::make_unique<juce::WavAudioFormat>();
    }

    RenderResult failure (const juce::String& message)
    {
        RenderResult result;
        result.error = message;
        return result;
    }

    RenderResult cancelled()
    {
        RenderResult result;
        result.status = RenderResult::Status::cancelled;
        return result;
    }

    /** How many of the `count` frames from `position` the input still holds; the rest is silence. */
    int framesFromInput (juce::int64 length, juce::int64 position, int count)
    {
        return (int) juce::jlimit<juce::int64> (0, count, length - position);
    }
} // namespace

//==============================================================================
juce::String OutputSpec::describe() const
{
    return (bitsPerSample == 32 ? juce::String ("32-bit float ") : juce::String (bitsPerSample) + "-bit ")
           + containerName (container);
}

juce::String OutputSpec::extension() const
{
    // clang-format off
    switch (container)
    {
        case Container::aiff: return ".aiff";
        case Container::flac: return ".flac";
        case Container::wav:  break;
    }
    // clang-format on
    return ".wav";
}

OutputSpec::Container OutputSpec::fromName (const juce::File& name, bool& recognised)
{
    const auto extension = name.getFileExtension().toLowerCase();
    recognised = true;

    if (extension == ".aiff" || extension == ".aif")
        return Container::aiff;
    if (extension == ".flac")
        return Container::flac;
    if (extension == ".wav" || extension == ".wave")
        return Container::wav;

    recognised = false;
    return Container::wav;
}

std::unique_ptr<juce::AudioFormatWriter> OutputSpec::createWriter (juce::OutputStream* stream, double sampleRate,
                                                                   int channels) const
{
    if (toStandardOutput)
        return std::make_unique<WavStreamWriter> (stream, sampleRate, (unsigned int) channels, bitsPerSample);

    return std::unique_ptr<juce::AudioFormatWriter> (
        makeFormat (container)->createWriterFor (stream, sampleRate, (unsigned int) channels, bitsPerSample, {}, flacQualityIndex));
}

juce::String OutputSpec::nameWarning (const juce::File& name) const
{
    bool recognised = false;
    fromName (name, recognised);
    if (recognised || name.getFileExtension().isEmpty())
        return {};
    return name.getFullPathName() + ": " + name.getFileExtension() + " is not a name for " + describe()
           + " data, which is what it holds; name it " + extension() + " for other programs to read it";
}

RenderJob::RenderJob (juce::File in, juce::File out, OutputSpec outputSpec, int block,
                      const CircuitSettings& circuitSettings, juce::int64 framesToRender, int oversampleFactor)
    : input (std::move (in)), output (std::move (out)), spec (outputSpec), blockSize (block), settings (circuitSettings),
      frames (framesToRender), oversample (oversampleFactor)
{
}

void RenderJob::registerFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
}

juce::String RenderJob::inspect (const juce::File& file, AudioFileInfo& info)
{
    const auto name = file.getFullPathName();

    if (const auto problem = FileChecks::checkReadable (file, "an audio file"); problem.isNotEmpty())
        return problem;

    AudioFileLayout layout;
    juce::String error;
    const auto reader = openReader (file, layout, error);
    if (reader == nullptr)
        return error;

    info.sampleRate = reader->sampleRate;
    info.channels = (int) reader->numChannels;
    info.declaredLength = reader->lengthInSamples;
    info.lengthInSamples = layout.framesPresent >= 0 ? std::min (layout.framesPresent, reader->lengthInSamples)
                                                     : reader->lengthInSamples;
    info.streaming = layout.streaming;
    info.container = layout.container;
    info.bitsPerSample = (int) reader->bitsPerSample;
    info.isFloat = reader->usesFloatingPointData;
    info.formatName = reader->getFormatName();

    if (info.channels < 1)
        return name + ": holds no audio channel";
    if (info.channels > GlowstageAudioProcessor::maxChannels)
        return name + ": has " + juce::String (info.channels) + " channels; only mono and stereo can be rendered";
    if (info.lengthInSamples < 0)
        return name + ": reports a negative length";

    return {};
}

std::unique_ptr<juce::AudioFormatReader> RenderJob::openReader (const juce::File& file, AudioFileLayout& layout,
                                                                juce::String& error, bool countFrames)
{
    const auto name = file.getFullPathName();

    layout = AudioFileLayout::read (file, countFrames);

    // Opened here, so that a file that cannot be opened (no permission, no descriptor left) is
    // reported as that and not as a file of the wrong kind.
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
    {
        error = name + ": cannot be read (" + stream->getStatus().getErrorMessage() + ")";
        return {};
    }

    if (layout.isFloat64Wav())
        return std::make_unique<Float64WavReader> (stream.release(), layout);

    juce::AudioFormatManager formats;
    registerFormats (formats);
    // By content, not by name: a WAV called .aif still reads.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader != nullptr)
        return reader;

    if (layout.formatRead && layout.channels == 0)
        error = name + ": holds no audio channel";
    else if (const auto encoding = layout.unsupportedEncoding(); encoding.isNotEmpty())
        error = name + ": " + (layout.container == AudioFileLayout::Container::wav ? "a WAV" : "an AIFF-C") + " file in "
                + encoding + ", which cannot be rendered; convert it to PCM or float samples first";
    else if (layout.container == AudioFileLayout::Container::wav && layout.encoding == AudioFileLayout::wavFloat)
        error = name + ": a WAV file of " + juce::String (layout.bitsPerSample)
                + "-bit float samples, which cannot be rendered; 32 and 64-bit float are read";
    else
        error = name + ": not a WAV, AIFF or FLAC file that can be read";
    return {};
}

juce::String RenderJob::chooseOutput (const juce::File& file, SampleFormat format, const AudioFileInfo& in,
                                      OutputSpec& result)
{
    bool recognised = false;
    result.container = OutputSpec::fromName (file, recognised);

    const bool holdsFloat = result.container == OutputSpec::Container::wav;

    // clang-format off
    switch (format)
    {
        case SampleFormat::automatic: result.bitsPerSample = (in.isFloat && holdsFloat) ? 32 : 24; break;
        case SampleFormat::float32:   result.bitsPerSample = 32; break;
        case SampleFormat::int24:     result.bitsPerSample = 24; break;
        case SampleFormat::int16:     result.bitsPerSample = 16; break;
    }
    // clang-format on

    if (result.bitsPerSample == 32 && ! holdsFloat)
        return file.getFullPathName() + ": " + containerName (result.container)
               + " holds 16 or 24-bit samples only; use --format s24 or s16, or a .wav name";

    return {};
}

bool RenderJob::prepareProcessor (GlowstageAudioProcessor& processor, int channels, double sampleRate,
                                  int block, const CircuitSettings& circuitSettings)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! processor.setBusesLayout ({ { set }, { set } }))
        return false;

    circuitSettings.applyTo (processor);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
    return true;
}

//==============================================================================
RenderResult RenderJob::run (std::atomic<juce::int64>& framesDone, const std::atomic<bool>& cancel) const
{
    if (spec.toStandardOutput)
    {
        int error = 0;
        return render (
            std::make_unique<DescriptorStream> (STDOUT_FILENO, error),
            [&error] { return DescriptorStream::describeError ("standard output", error); },
            {}, framesDone, cancel);
    }

    OutputFile file (output);
    if (const auto problem = file.open(); problem.isNotEmpty())
        return failure (problem);

    auto result = render (
        file.createStream(), [&file] { return file.writeError(); }, file.getTemporary(), framesDone, cancel);

    if (result.status == RenderResult::Status::succeeded)
        if (const auto problem = file.commit(); problem.isNotEmpty())
            result = failure (problem);

    return result;
}

RenderResult RenderJob::render (std::unique_ptr<juce::OutputStream> stream, const std::function<juce::String()>& writeError,
                                const juce::File& readBack, std::atomic<juce::int64>& framesDone,
                                const std::atomic<bool>& cancel) const
{
    const auto inName = input.getFullPathName();

    AudioFileLayout layout;
    juce::String error;
    // The frames present were counted when the input was inspected.
    const auto reader = openReader (input, layout, error, false);
    if (reader == nullptr)
        return failure (error);

    const int channels = (int) reader->numChannels;
    const double rate = reader->sampleRate;
    const juce::int64 length = std::min (frames, reader->lengthInSamples);

    if (channels < 1 || channels > GlowstageAudioProcessor::maxChannels)
        return failure (inName + ": has " + juce::String (channels) + " channels; only mono and stereo can be rendered");

    OversampledProcessor oversampled (oversample);
    GlowstageAudioProcessor ownProcessor;
    auto& processor = oversample > 1 ? oversampled.getProcessor() : ownProcessor;
    if (! (oversample > 1 ? oversampled.prepare (channels, rate, blockSize, settings)
                          : prepareProcessor (processor, channels, rate, blockSize, settings)))
        return failure (inName + ": the processor refused a " + juce::String (channels) + "-channel layout");

    auto writer = spec.createWriter (stream.get(), rate, channels);
    if (writer == nullptr)
        return failure (output.getFullPathName() + ": " + spec.describe() + " cannot hold "
                        + juce::String (channels) + " channels at " + juce::String (rate, 0) + " Hz");
    stream.release(); // the writer owns it now

    Pass pass { *reader, *writer, writeError, juce::AudioBuffer<float> (channels, blockSize), channels, length };
    const auto stopped = oversample > 1 ? renderOversampled (pass, oversampled, framesDone, cancel)
                                        : renderAtOwnRate (pass, processor, framesDone, cancel);
    if (stopped.has_value())
        return *stopped;

    writer.reset();
    if (const auto problem = writeError(); problem.isNotEmpty())
        return failure (problem);

    // Only a file that reads back whole takes the output's name.
    if (readBack != juce::File())
        if (const auto problem = checkReadBack (readBack, channels, length, rate); problem.isNotEmpty())
            return failure (problem);

    RenderResult result;
    result.status = RenderResult::Status::succeeded;
    result.cathodeVoltage1 = processor.cathodeVoltage1.load();
    result.cathodeVoltage2 = processor.cathodeVoltage2.load();
    result.cornerFrequency1 = cathodeCornerFrequency (processor.floatParameter (rk1Index)->get(), processor.floatParameter (ck1Index)->get());
    result.cornerFrequency2 = cathodeCornerFrequency (processor.floatParameter (rk2Index)->get(), processor.floatParameter (ck2Index)->get());
    result.peakOutput = pass.peak;
    result.unusableInputSamples = pass.unusable;
    return result;
}

std::optional<RenderResult> RenderJob::renderAtOwnRate (Pass& pass, GlowstageAudioProcessor& processor,
                                                        std::atomic<juce::int64>& framesDone,
                                                        const std::atomic<bool>& cancel) const
{
    juce::MidiBuffer midi;

    // The plug-in's output is `latency` samples late: as a host compensating it would, run that
    // much silence after the input and leave out as much at the start.
    const int latency = processor.getLatencySamples();
    const juce::int64 total = pass.length + latency;
    juce::int64 toSkip = latency;

    for (juce::int64 position = 0; position < total;)
    {
        if (cancel.load())
            return cancelled();

        const int count = (int) std::min<juce::int64> (blockSize, total - position);
        const int fromInput = framesFromInput (pass.length, position, count);
        if (const auto problem = readBlock (pass, position, count); problem.isNotEmpty())
            return failure (problem);

        // The host hands the processor a block of exactly the samples it has.
        juce::AudioBuffer<float> block (pass.buffer.getArrayOfWritePointers(), pass.channels, count);
        processor.processBlock (block, midi);
        const int first = (int) std::min<juce::int64> (toSkip, count);
        toSkip -= first;

        if (const auto problem = writeBlock (pass, first, count - first); problem.isNotEmpty())
            return failure (problem);

        position += count;
        framesDone += fromInput;
    }
    return std::nullopt;
}

std::optional<RenderResult> RenderJob::renderOversampled (Pass& pass, OversampledProcessor& oversampled,
                                                          std::atomic<juce::int64>& framesDone,
                                                          const std::atomic<bool>& cancel) const
{
    // OversampledProcessor keeps the resamplers' delay to itself: the input alone is run.
    for (juce::int64 position = 0; position < pass.length;)
    {
        if (cancel.load())
            return cancelled();

        const int count = (int) std::min<juce::int64> (blockSize, pass.length - position);
        if (const auto problem = readBlock (pass, position, count); problem.isNotEmpty())
            return failure (problem);

        const bool last = position + count == pass.length;
        oversampled.push (pass.buffer.getArrayOfReadPointers(), count);
        if (last)
            oversampled.finish();

        // The resamplers hold some output back until the end; it comes out block by block.
        for (bool more = true; more;)
        {
            const int ready = oversampled.pull (pass.buffer.getArrayOfWritePointers(), blockSize);
            if (const auto problem = writeBlock (pass, 0, ready); problem.isNotEmpty())
                return failure (problem);
            more = last && oversampled.available() > 0;
        }

        position += count;
        framesDone += count;
    }
    return std::nullopt;
}

juce::String RenderJob::readBlock (Pass& pass, juce::int64 position, int count) const
{
    const int fromInput = framesFromInput (pass.length, position, count);
    if (fromInput > 0 && ! pass.reader.read (&pass.buffer, 0, fromInput, position, true, true))
        return input.getFullPathName() + ": read error at sample " + juce::String (position);
    if (fromInput < count)
        pass.buffer.clear (fromInput, count - fromInput);

    for (int channel = 0; channel < pass.channels; ++channel)
    {
        const float* samples = pass.buffer.getReadPointer (channel);
        for (int i = 0; i < fromInput; ++i)
            if (! (std::abs (samples[i]) <= largestUsableSample))
                ++pass.unusable;
    }
    return {};
}

juce::String RenderJob::writeBlock (Pass& pass, int first, int ready) const
{
    juce::AudioBuffer<float> done (pass.buffer.getArrayOfWritePointers(), pass.channels, first, ready);
    for (int channel = 0; channel < pass.channels; ++channel)
        pass.peak = std::max (pass.peak, done.getMagnitude (channel, 0, ready));

    if (ready > 0 && ! pass.writer.writeFromAudioSampleBuffer (done, 0, ready))
    {
        const auto problem = pass.writeError();
        return problem.isNotEmpty() ? problem : output.getFullPathName() + ": cannot be written";
    }
    return {};
}

juce::String RenderJob::checkReadBack (const juce::File& readBack, int channels, juce::int64 length, double rate) const
{
    auto written = std::make_unique<juce::FileInputStream> (readBack);
    if (written->failedToOpen())
        return output.getFullPathName() + ": the written file cannot be read back ("
               + written->getStatus().getErrorMessage() + ")";

    juce::AudioFormatManager formats;
    registerFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (std::move (written)));
    if (check == nullptr || (int) check->numChannels != channels || check->lengthInSamples != length
        || check->sampleRate != rate)
        return output.getFullPathName() + ": the written file did not read back complete";
    return {};
}

} // namespace glowstage
