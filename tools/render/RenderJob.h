#pragma once

#include "tools/render/AudioFileLayout.h"
#include "tools/render/CircuitSettings.h"
#include "tools/render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <optional>

namespace glowstage
{

class OutputFile;
class OversampledProcessor;

/** What an input file holds, found before anything is rendered. */
struct AudioFileInfo
{
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 lengthInSamples = 0; // the frames actually in the file, which are rendered
    juce::int64 declaredLength = 0;  // the frames its header names
    bool streaming = false;          // the header's sizes are placeholders
    AudioFileLayout::Container container = AudioFileLayout::Container::unknown;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::String formatName;
};

/** How an output file is written: container from its name, sample format from the option and the input. */
struct OutputSpec
{
    enum class Container
    {
        wav,
        aiff,
        flac
    };

    Container container = Container::wav;
    int bitsPerSample = 24;        // 32 means float
    bool toStandardOutput = false; // "-o -": a WAV with a streaming header on standard output
    juce::String describe() const;

    /** The extension a name of this container ends with by default: ".wav", ".aiff", ".flac". */
    juce::String extension() const;

    /** The container a name's extension names; WAV for any other name, `recognised` false then. */
    static Container fromName (const juce::File& name, bool& recognised);

    /** A writer of this container and sample format into `stream`, which it then owns; nullptr
        (the stream not taken) when the container cannot hold that many channels at that rate. */
    std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::OutputStream* stream, double sampleRate, int channels) const;

    /** The warning for a name whose extension names no container this data could be read as,
        e.g. "x.mp3: .mp3 is not a name for 24-bit WAV data, ..."; empty when the name fits or
        has no extension. */
    juce::String nameWarning (const juce::File& name) const;
};

/** The outcome of one render. */
struct RenderResult
{
    enum class Status
    {
        failed,
        succeeded,
        cancelled
    };

    Status status = Status::failed;
    juce::String error; // when failed: a one-line reason
    float cathodeVoltage1 = 0.0f;
    float cathodeVoltage2 = 0.0f;
    float cornerFrequency1 = 0.0f;
    float cornerFrequency2 = 0.0f;
    float peakOutput = 0.0f;
    juce::int64 unusableInputSamples = 0; // NaN, infinite, or beyond any signal level
};

/** One input file through its own processor into one output file. The output is written to a
    hidden temporary file beside it, read back, and renamed over the output name only when
    complete; a failed or cancelled render leaves nothing behind. Only the frames the input
    actually holds are rendered, whatever its header names. */
class RenderJob final
{
public:
    RenderJob (juce::File input, juce::File output, OutputSpec spec, int blockSize,
               const CircuitSettings& settings, juce::int64 frames, int oversample = 1);

    /** WAV, AIFF and FLAC, the formats the renderer reads and writes. */
    static void registerFormats (juce::AudioFormatManager& formats);

    /** Empty when the file is an audio file the circuit can run, else a one-line reason. */
    static juce::String inspect (const juce::File& file, AudioFileInfo& info);

    /** A reader for the file, or nullptr with a one-line reason in `error`. `countFrames` as
        for AudioFileLayout::read. */
    static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, AudioFileLayout& layout,
                                                                juce::String& error, bool countFrames = true);

    /** Samples louder than this (about +120 dBFS) are no signal a converter or a mixer gives. */
    static constexpr float largestUsableSample = 1.0e6f;

    /** Empty when the output name and the sample format fit together, else a one-line reason. */
    static juce::String chooseOutput (const juce::File& file, SampleFormat format,
                                      const AudioFileInfo& input, OutputSpec& result);

    /** Renders. `framesDone` advances block by block; `cancel` is polled between blocks. */
    RenderResult run (std::atomic<juce::int64>& framesDone, const std::atomic<bool>& cancel) const;

    /** The processor as every render and test sets it up: bus layout for the channel count,
        settings, rate, preparation with its warm-up. False if the layout is refused. */
    static bool prepareProcessor (GlowstageAudioProcessor& processor, int channels, double sampleRate,
                                  int blockSize, const CircuitSettings& settings);

    const juce::File& getInput() const noexcept { return input; }

private:
    /** The audio into `stream`; `writeError` names a failed write; a non-empty `readBack` is
        read back whole before the render counts as done. */
    RenderResult render (std::unique_ptr<juce::OutputStream> stream, const std::function<juce::String()>& writeError,
                         const juce::File& readBack, std::atomic<juce::int64>& framesDone,
                         const std::atomic<bool>& cancel) const;

    /** What a render carries from block to block: the input, the output, one block of samples,
        and what is measured on the way. */
    struct Pass
    {
        juce::AudioFormatReader& reader;
        juce::AudioFormatWriter& writer;
        const std::function<juce::String()>& writeError;
        juce::AudioBuffer<float> buffer;
        int channels;
        juce::int64 length;
        float peak = 0.0f;
        juce::int64 unusable = 0;
    };

    /** The blocks through the processor at the input's rate, its latency compensated as a host
        would. Nothing when every block was written, else the failed or cancelled result. */
    std::optional<RenderResult> renderAtOwnRate (Pass& pass, GlowstageAudioProcessor& processor,
                                                 std::atomic<juce::int64>& framesDone,
                                                 const std::atomic<bool>& cancel) const;

    /** The blocks through the processor at a multiple of the input's rate, as renderAtOwnRate. */
    std::optional<RenderResult> renderOversampled (Pass& pass, OversampledProcessor& oversampled,
                                                   std::atomic<juce::int64>& framesDone,
                                                   const std::atomic<bool>& cancel) const;

    /** `count` frames from `position` into the pass's buffer, silence past the input's end, its
        unusable samples counted; empty, or the reason the input cannot be read there. */
    juce::String readBlock (Pass& pass, juce::int64 position, int count) const;

    /** `ready` frames of the pass's buffer from `first` to the output, their peak measured;
        empty, or the reason they cannot be written. */
    juce::String writeBlock (Pass& pass, int first, int ready) const;

    /** Empty when the written file reads back with all its channels and frames at its rate. */
    juce::String checkReadBack (const juce::File& readBack, int channels, juce::int64 length, double rate) const;

    juce::File input;
    juce::File output;
    OutputSpec spec;
    int blockSize;
    const CircuitSettings& settings;
    juce::int64 frames;
    int oversample = 1;
};

} // namespace glowstage
