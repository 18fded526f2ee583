#include "tools/render/FileChecks.h"

#include "tools/files/PortableFileSystem.h"

namespace glowstage
{

juce::String FileChecks::checkReadable (const juce::File& file, const juce::String& what)
{
    const auto name = file.getFullPathName();

    if (file.isDirectory())
        return name + ": is a folder, not " + what;
    if (! file.existsAsFile())
        return name + ": no such file";

    if (! PortableFileSystem::status (file).regular)
        return name + ": is not a regular file";
    return {};
}

bool FileChecks::isSomethingElse (const juce::File& file)
{
    const auto status = PortableFileSystem::status (file);
    return status.exists && ! status.regular;
}

} // namespace glowstage
