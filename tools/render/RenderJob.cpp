#include "tools/render/RenderJob.h"

#include "processor/CornerFrequency.h"
#include "processor/GlowstageAudioProcessor.h"
#include "tools/render/DescriptorStream.h"
#include "tools/render/FileChecks.h"
#include "tools/render/Float64WavReader.h"
#include "tools/files/OutputFile.h"
#include "tools/render/OversampledProcessor.h"
#include "tools/render/WavStreamWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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
            [&error] {
                return error != 0 ? "standard output: cannot be written (" + juce::String (std::strerror (error)) + ")" : juce::String();
            },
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

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    juce::int64 unusable = 0;

    // The plug-in's output is `latency` samples late: as a host compensating it would, run that
    // much silence after the input and leave out as much at the start.
    const int latency = oversample > 1 ? 0 : processor.getLatencySamples();
    const juce::int64 total = length + latency;
    juce::int64 toSkip = latency;

    for (juce::int64 position = 0; position < total;)
    {
        if (cancel.load())
            return cancelled();

        const int count = (int) std::min<juce::int64> (blockSize, total - position);
        const int fromInput = (int) juce::jlimit<juce::int64> (0, count, length - position);

        if (fromInput > 0 && ! reader->read (&buffer, 0, fromInput, position, true, true))
            return failure (inName + ": read error at sample " + juce::String (position));
        if (fromInput < count)
            buffer.clear (fromInput, count - fromInput);

        for (int channel = 0; channel < channels; ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < fromInput; ++i)
                if (! (std::abs (samples[i]) <= largestUsableSample))
                    ++unusable;
        }

        // The host hands the processor a block of exactly the samples it has.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, count);
        int first = 0;
        int ready = count;
        if (oversample > 1)
        {
            oversampled.push (block.getArrayOfReadPointers(), count);
            if (position + count == length)
                oversampled.finish();
            ready = oversampled.pull (buffer.getArrayOfWritePointers(), blockSize);
        }
        else
        {
            processor.processBlock (block, midi);
            first = (int) std::min<juce::int64> (toSkip, count);
            toSkip -= first;
            ready = count - first;
        }

        // The resamplers hold some output back until the end; it comes out block by block.
        for (bool more = true; more;)
        {
            juce::AudioBuffer<float> done (buffer.getArrayOfWritePointers(), channels, first, ready);
            for (int channel = 0; channel < channels; ++channel)
                peak = std::max (peak, done.getMagnitude (channel, 0, ready));

            if (ready > 0 && ! writer->writeFromAudioSampleBuffer (done, 0, ready))
            {
                const auto problem = writeError();
                return failure (problem.isNotEmpty() ? problem : output.getFullPathName() + ": cannot be written");
            }

            more = oversample > 1 && position + count == length && oversampled.available() > 0;
            if (more)
            {
                first = 0;
                ready = oversampled.pull (buffer.getArrayOfWritePointers(), blockSize);
            }
        }

        position += count;
        framesDone += fromInput;
    }

    writer.reset();
    if (const auto problem = writeError(); problem.isNotEmpty())
        return failure (problem);

    // Only a file that reads back whole takes the output's name.
    if (readBack != juce::File())
    {
        auto written = std::make_unique<juce::FileInputStream> (readBack);
        if (written->failedToOpen())
            return failure (output.getFullPathName() + ": the written file cannot be read back ("
                            + written->getStatus().getErrorMessage() + ")");

        juce::AudioFormatManager formats;
        registerFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> check (formats.createReaderFor (std::move (written)));
        if (check == nullptr || (int) check->numChannels != channels || check->lengthInSamples != length
            || check->sampleRate != rate)
            return failure (output.getFullPathName() + ": the written file did not read back complete");
    }

    RenderResult result;
    result.status = RenderResult::Status::succeeded;
    result.cathodeVoltage1 = processor.cathodeVoltage1.load();
    result.cathodeVoltage2 = processor.cathodeVoltage2.load();
    result.cornerFrequency1 = cathodeCornerFrequency (processor.rk1->get(), processor.ck1->get());
    result.cornerFrequency2 = cathodeCornerFrequency (processor.rk2->get(), processor.ck2->get());
    result.peakOutput = peak;
    result.unusableInputSamples = unusable;
    return result;
}

} // namespace glowstage
