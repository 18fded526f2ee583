#pragma once

#include <juce_core/juce_core.h>

namespace glowstage
{

/** A program's arguments as text: UTF-8 on Linux; on Windows read again from the wide command
    line, since the C runtime's argv holds only what the ANSI code page can spell. */
class ProgramArguments final
{
public:
    /** Every argument after the program's name. */
    static juce::StringArray get (int argc, char** argv);
};

} // namespace glowstage
