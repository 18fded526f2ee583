#include "tools/render/DescriptorStream.h"

#include "tools/files/PortableFileSystem.h"

#include <cstring>
#include <unistd.h>

namespace glowstage
{

bool DescriptorStream::setPosition (juce::int64 newPosition)
{
    if (error != 0 || lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        return false;
    position = newPosition;
    return true;
}

bool DescriptorStream::write (const void* data, size_t size)
{
    if (error != 0)
        return false;
    error = PortableFileSystem::writeWhole (fd, data, size, position);
    return error == 0;
}

juce::String DescriptorStream::describeError (const juce::String& name, int firstError)
{
    if (firstError == 0)
        return {};
    return name + ": cannot be written (" + juce::String (std::strerror (firstError)) + ")";
}

} // namespace glowstage
