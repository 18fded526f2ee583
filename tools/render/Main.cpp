#include "tools/files/PortableFileSystem.h"
#include "tools/render/ProgramArguments.h"
#include "tools/render/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

namespace
{
std::atomic<bool> cancelRequested { false };
volatile std::sig_atomic_t cancellingSignal = 0;

extern "C" void requestCancel (int signal)
{
    if (cancellingSignal == 0)
        cancellingSignal = signal;
    cancelRequested = true;
}

/** 0 when a few file descriptors are free, else the reason why not. */
int spareDescriptors()
{
    constexpr int needed = 4;
    int opened[needed] {};
    int error = 0;
    for (auto& fd : opened)
        if ((fd = glowstage::PortableFileSystem::openNullDevice()) < 0 && error == 0)
            error = errno;
    for (const int fd : opened)
        if (fd >= 0)
            glowstage::PortableFileSystem::closeFile (fd);
    return error;
}
} // namespace

int main (int argc, char** argv)
{
    // An interrupted render removes its temporary file instead of dying with it half written;
    // closing the terminal interrupts it too. Windows has no hang-up, broken pipe or size limit
    // signals; its console sends Ctrl+Break.
    std::signal (SIGINT, requestCancel);
    std::signal (SIGTERM, requestCancel);
#if defined(SIGHUP)
    std::signal (SIGHUP, requestCancel);
#endif
#if defined(SIGBREAK)
    std::signal (SIGBREAK, requestCancel);
#endif
#if defined(SIGPIPE)
    std::signal (SIGPIPE, SIG_IGN);
#endif
    // A file grown past the size limit fails its write with a reason instead of killing the run.
#if defined(SIGXFSZ)
    std::signal (SIGXFSZ, SIG_IGN);
#endif
    glowstage::PortableFileSystem::makeStandardOutputBinary();

    // The framework's start-up does not check the descriptors its message queue opens; without
    // a few to spare it would run on with a broken queue.
    if (const int error = spareDescriptors(); error != 0)
    {
        std::cerr << "glowstage-render: cannot start (" << std::strerror (error) << ")\n";
        return glowstage::RenderCommand::exitFailure;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const auto arguments = glowstage::ProgramArguments::get (argc, argv);

    const glowstage::RenderCommand::Console console { std::cout, std::cerr, glowstage::PortableFileSystem::standardErrorIsTerminal() };
    const int status = glowstage::RenderCommand::run (arguments, console, cancelRequested);
    std::cout.flush();

    // Cancelled by a signal: the shell's code for it (129 hang-up, 130 interrupt, 143 terminate).
    if (status == glowstage::RenderCommand::exitCancelled && cancellingSignal != 0)
        return 128 + (int) cancellingSignal;
    return status;
}
