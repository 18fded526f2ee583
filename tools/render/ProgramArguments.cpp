/*
 * Collects the arguments as Unicode text, leaving out the program's name at index 0 and falling
 * back to argv where the wide command line cannot be split.
 */
#include "tools/render/ProgramArguments.h"

#if defined(_WIN32)
 #include <windows.h>
 #include <shellapi.h>
#endif

namespace glowstage
{

juce::StringArray ProgramArguments::get (int argc, char** argv)
{
    juce::StringArray arguments;
#if defined(_WIN32)
    int count = 0;
    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (wide[i]))));
        // The strings were copied above, so the block can be released.
        LocalFree (wide);
        return arguments;
    }
#endif
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));
    return arguments;
}

} // namespace glowstage
