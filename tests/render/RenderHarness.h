#pragma once

#include "processor/GlowstageAudioProcessor.h"
#include "tools/render/RenderCommand.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support
{
/** A table row's arguments (UTF-8) as the command line takes them. */
inline juce::StringArray argumentsOf (const std::vector<const char*>& texts)
{
    juce::StringArray arguments;
    for (const auto* text : texts)
        arguments.add (juce::String (juce::CharPointer_UTF8 (text)));
    return arguments;
}

/** A clean folder per test under the build's test output. */
inline juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile ("render").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Deterministic test material: a sine and its harmonics over noise, loud enough to drive
        the circuit, different on each channel. */
inline juce::AudioBuffer<float> testSignal (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::uint32_t state = 0x1234567u;
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < samples; ++n)
        {
            state = state * 1664525u + 1013904223u;
            const double noise = (double) (state >> 8) / 8388608.0 - 1.0;
            const double t = n / rate;
            const double tone = 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * t)
                                + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * t);
            buffer.setSample (c, n, (float) (tone * (0.5 + 0.5 * std::sin (3.0 * t)) + 0.05 * noise));
        }
    return buffer;
}

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 32)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

inline void appendLittleEndian (std::vector<char>& bytes, juce::uint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back ((char) ((value >> (8 * i)) & 0xff));
}

/** A WAV file with the given fmt fields and data, its sizes as given (placeholders allowed). */
inline void writeRawWav (const juce::File& file, int formatTag, int channels, int rate, int bits,
                         const std::vector<char>& data, juce::uint32 dataSizeField, juce::uint32 riffSizeField)
{
    std::vector<char> bytes { 'R', 'I', 'F', 'F' };
    appendLittleEndian (bytes, riffSizeField, 4);
    for (char c : std::string ("WAVEfmt "))
        bytes.push_back (c);
    appendLittleEndian (bytes, 16, 4);
    const int blockAlign = std::max (1, channels * bits / 8);
    appendLittleEndian (bytes, (juce::uint32) formatTag, 2);
    appendLittleEndian (bytes, (juce::uint32) channels, 2);
    appendLittleEndian (bytes, (juce::uint32) rate, 4);
    appendLittleEndian (bytes, (juce::uint32) (rate * blockAlign), 4);
    appendLittleEndian (bytes, (juce::uint32) blockAlign, 2);
    appendLittleEndian (bytes, (juce::uint32) bits, 2);
    for (char c : std::string ("data"))
        bytes.push_back (c);
    appendLittleEndian (bytes, dataSizeField, 4);
    bytes.insert (bytes.end(), data.begin(), data.end());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

inline bool readAudio (const juce::File& file, juce::AudioBuffer<float>& buffer, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return false;
    rate = reader->sampleRate;
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
}

struct CommandResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

/** Runs the command in this process, as the library. */
inline CommandResult runLibrary (const juce::StringArray& arguments)
{
    std::ostringstream out, err;
    std::atomic<bool> cancel { false };
    CommandResult result;
    result.exitCode = glowstage::RenderCommand::run (arguments, { out, err, false }, cancel);
    result.out = out.str();
    result.err = err.str();
    return result;
}

/** What a run of the program is given beyond its arguments. */
struct ProgramControl
{
    /** RLIMIT_FSIZE for the program, in bytes (negative: unchanged): a disk that fills up. */
    long long fileSizeLimit = -1;
    /** RLIMIT_NOFILE for the program (negative: unchanged), set by a shell that then runs it. */
    int descriptorLimit = -1;
    /** Called with the running program's id, before it is waited for. */
    std::function<void (pid_t)> whileRunning;
    /** Standard output into a pipe (which cannot seek) instead of a file. */
    bool outputThroughPipe = false;
    /** The program to run, if not the renderer. */
    std::string executable = GLOWSTAGE_RENDER_EXECUTABLE;
};

/** Runs the built program, as a user would, with its output streams captured. */
inline CommandResult runProgram (const juce::StringArray& arguments, const juce::File& scratch,
                                 const ProgramControl& control = {})
{
    const auto outFile = scratch.getChildFile ("stdout.txt");
    const auto errFile = scratch.getChildFile ("stderr.txt");

    std::vector<std::string> storage { control.executable };
    if (control.descriptorLimit >= 0)
        storage = { "/bin/sh", "-c", "ulimit -n " + std::to_string (control.descriptorLimit) + " && exec \"$0\" \"$@\"",
                    control.executable };
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    int pipeEnds[2] = { -1, -1 };
    if (control.outputThroughPipe && pipe (pipeEnds) == 0)
    {
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);
    }
    else
        posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    CommandResult result;
    pid_t pid = 0;

    // The child inherits the soft limit; this process writes nothing until it is restored.
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    if (control.fileSizeLimit >= 0)
    {
        auto limited = saved;
        limited.rlim_cur = (rlim_t) control.fileSizeLimit;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    setrlimit (RLIMIT_FSIZE, &saved);

    std::string piped;
    if (pipeEnds[0] >= 0)
    {
        close (pipeEnds[1]);
        char chunk[65536];
        for (ssize_t got; (got = read (pipeEnds[0], chunk, sizeof (chunk))) != 0;)
            if (got > 0)
                piped.append (chunk, (size_t) got);
            else if (errno != EINTR)
                break;
        close (pipeEnds[0]);
    }

    if (spawned == 0)
    {
        if (control.whileRunning)
            control.whileRunning (pid);
        int status = 0;
        waitpid (pid, &status, 0);
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    posix_spawn_file_actions_destroy (&actions);

    // Byte for byte: standard output may hold audio.
    juce::MemoryBlock written;
    outFile.loadFileAsData (written);
    result.out = pipeEnds[0] >= 0 ? piped : std::string (static_cast<const char*> (written.getData()), written.getSize());
    result.err = errFile.loadFileAsString().toStdString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

/** The processor driven directly, as a host would: layout, settings, prepare, blocks. */
inline juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double rate, int blockSize,
                                                 const std::function<void (GlowstageAudioProcessor&)>& configure)
{
    GlowstageAudioProcessor p;
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p.setBusesLayout ({ { set }, { set } }));
    configure (p);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output;
    output.makeCopyOf (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int count = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, count);
        p.processBlock (block, midi);
    }
    return output;
}

/** Index of the first sample that differs, or -1 when both are equal bit for bit. */
inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& channel)
{
    for (channel = 0; channel < a.getNumChannels(); ++channel)
        for (int n = 0; n < a.getNumSamples(); ++n)
            if (std::memcmp (a.getReadPointer (channel) + n, b.getReadPointer (channel) + n, sizeof (float)) != 0)
                return n;
    return -1;
}

/** Every file in the folder, names only, sorted. */
inline juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

inline int lineCount (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}
} // namespace testing_support
