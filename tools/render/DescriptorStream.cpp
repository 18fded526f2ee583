#include "tools/render/DescriptorStream.h"

#include <cerrno>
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

    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno != 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        size -= (size_t) written;
        position += written;
    }
    return true;
}

juce::String DescriptorStream::describeError (const juce::String& name, int firstError)
{
    if (firstError == 0)
        return {};
    return name + ": cannot be written (" + juce::String (std::strerror (firstError)) + ")";
}

} // namespace glowstage
