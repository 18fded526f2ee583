#include "tools/render/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
    std::atomic<bool> cancelRequested { false };

    extern "C" void requestCancel (int)
    {
        cancelRequested = true;
    }
} // namespace

int main (int argc, char** argv)
{
    // An interrupted render removes its temporary file instead of dying with it half written.
    std::signal (SIGINT, requestCancel);
    std::signal (SIGTERM, requestCancel);
    std::signal (SIGPIPE, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    const glowstage::RenderCommand::Console console { std::cout, std::cerr, isatty (STDERR_FILENO) != 0 };
    const int status = glowstage::RenderCommand::run (arguments, console, cancelRequested);
    std::cout.flush();
    return status;
}
