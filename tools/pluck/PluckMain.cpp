#include "tools/files/OutputFile.h"
#include "tools/files/PortableFileSystem.h"
#include "tools/pluck/PluckSynth.h"
#include "tools/render/DescriptorStream.h"
#include "tools/render/RenderJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

// Writes the demo's plucked-string phrase, with the renderer's conventions for names and options.
namespace
{
constexpr int exitFailure = 1, exitUsage = 2;
constexpr double rate = 44100.0;
constexpr int bits = 24;

const char* const usage = "usage: glowstage-pluck [--] OUT\n"
                          "\n"
                          "Writes a 4.5 s phrase of plucked strings (44.1 kHz, stereo, 24-bit), the demo's clip when\n"
                          "no recorded sample is installed. The container is WAV unless OUT ends in .aiff/.aif or\n"
                          ".flac; - writes a WAV to standard output, its sizes left open for a pipe.\n"
                          "\n"
                          "options:\n"
                          "  -h, --help           this text\n"
                          "  --                   end of the options: a later argument is OUT, even one that\n"
                          "                       starts with '-'\n";

int fail (int code, const juce::String& problem)
{
    std::cerr << "glowstage-pluck: " << problem << "\n";
    return code;
}

int write (juce::OutputStream* stream, const glowstage::OutputSpec& spec, const std::function<juce::String()>& writeError,
           const juce::String& name)
{
    const auto buffer = glowstage::PluckSynth::renderPhrase (rate);
    auto writer = spec.createWriter (stream, rate, buffer.getNumChannels());
    if (writer == nullptr)
    {
        delete stream;
        return fail (exitFailure, name + ": cannot be written");
    }

    const bool written = writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    writer.reset(); // completes the header
    if (! written || writeError().isNotEmpty())
        return fail (exitFailure, writeError().isNotEmpty() ? writeError() : name + ": cannot be written");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
#if defined(SIGPIPE) // Windows has no such signal: a closed pipe fails the write instead
    std::signal (SIGPIPE, SIG_IGN);
#endif

    juce::StringArray names;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String (juce::CharPointer_UTF8 (argv[i]));
        if (! optionsEnded && (argument == "-h" || argument == "--help"))
        {
            std::cout << usage;
            return 0;
        }
        if (! optionsEnded && argument == "--")
            optionsEnded = true;
        else if (! optionsEnded && argument.startsWithChar ('-') && argument != "-")
            return fail (exitUsage, "unknown option '" + argument + "' (see --help)");
        else
            names.add (argument);
    }
    if (names.size() != 1)
        return fail (exitUsage, names.isEmpty() ? "no output file (see --help)" : "one output file, not " + juce::String (names.size()));

    glowstage::OutputSpec spec;
    spec.bitsPerSample = bits;

    if (names[0] == "-")
    {
        if (glowstage::PortableFileSystem::standardOutputIsTerminal())
            return fail (exitUsage, "-: standard output is a terminal; send it to a file or a pipe");
        glowstage::PortableFileSystem::makeStandardOutputBinary();
        spec.toStandardOutput = true;
        int error = 0;
        return write (
            new glowstage::DescriptorStream (STDOUT_FILENO, error), spec,
            [&error] { return glowstage::DescriptorStream::describeError ("standard output", error); },
            "standard output");
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (names[0]);
    bool recognised = false;
    spec.container = glowstage::OutputSpec::fromName (file, recognised);
    if (const auto warning = spec.nameWarning (file); warning.isNotEmpty())
        std::cerr << "glowstage-pluck: warning: " << warning << "\n";

    if (file.isDirectory())
        return fail (exitFailure, file.getFullPathName() + ": is a folder; give a file name");

    glowstage::OutputFile output (file);
    if (const auto problem = output.open(); problem.isNotEmpty())
        return fail (exitFailure, problem);

    if (const int status = write (
            output.createStream().release(), spec, [&output] { return output.writeError(); },
            file.getFullPathName());
        status != 0)
        return status;

    if (const auto problem = output.commit(); problem.isNotEmpty())
        return fail (exitFailure, problem);
    return 0;
}
