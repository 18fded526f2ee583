#include "tools/files/OutputFile.h"

#include "tools/files/PortableFileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace glowstage
{

namespace
{
    constexpr int deepestLinkChain = 40;
} // namespace

//==============================================================================
/** Unbuffered writes to the temporary file, each written out whole or its error kept. */
class OutputFile::Stream final : public juce::OutputStream
{
public:
    explicit Stream (OutputFile& owner) : file (owner) {}

    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        if (file.firstError != 0)
            return false;
        if (! PortableFileSystem::seek (file.descriptor, newPosition))
            return fail();
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        if (file.firstError != 0)
            return false;
        file.firstError = PortableFileSystem::writeWhole (file.descriptor, data, size, position);
        return file.firstError == 0;
    }

private:
    bool fail()
    {
        file.firstError = errno != 0 ? errno : EIO;
        return false;
    }

    OutputFile& file;
    juce::int64 position = 0;
};

//==============================================================================
OutputFile::OutputFile (const juce::File& outputName) : name (outputName), target (followLinks (outputName))
{
}

OutputFile::~OutputFile()
{
    if (descriptor >= 0)
        PortableFileSystem::closeFile (descriptor);
    if (! committed && temporary != juce::File())
        PortableFileSystem::remove (temporary);
}

juce::String OutputFile::reason (const juce::String& what, int error) const
{
    return name.getFullPathName() + ": " + what + " (" + juce::String (std::strerror (error)) + ")";
}

juce::File OutputFile::followLinks (const juce::File& file)
{
    auto current = file;
    for (int depth = 0; depth < deepestLinkChain; ++depth)
    {
        const auto linked = PortableFileSystem::linkTarget (current);
        if (linked.isEmpty())
            break;

        current = current.getParentDirectory().getChildFile (linked);
    }
    return current;
}

juce::File OutputFile::temporaryNameFor (const juce::File& file, int serial)
{
    const auto suffix = ".part-" + std::to_string (PortableFileSystem::processId()) + "-" + std::to_string (serial);
    auto stem = file.getFileName().toStdString();

    // Cut the name on a character boundary so that the hidden name fits.
    const auto room = (size_t) PortableFileSystem::longestName - 1 - suffix.size();
    if (stem.size() > room)
    {
        stem.resize (room);
        while (! stem.empty() && (static_cast<unsigned char> (stem.back()) & 0xc0) == 0x80)
            stem.pop_back();
        if (! stem.empty() && static_cast<unsigned char> (stem.back()) >= 0xc0)
            stem.pop_back();
    }

    return file.getSiblingFile (juce::String (juce::CharPointer_UTF8 (("." + stem + suffix).c_str())));
}

juce::String OutputFile::checkReplaceable (const juce::File& file, bool force, const juce::String& what)
{
    const auto replaced = followLinks (file);
    const auto info = PortableFileSystem::status (replaced);
    if (force || ! info.exists)
        return {};

    // No write permission for anyone protects the file even from a user who could override it.
    if ((info.mode & 0222) == 0 || ! PortableFileSystem::mayWrite (replaced))
        return file.getFullPathName() + ": is write-protected; give --force to replace it with the " + what;

    return {};
}

juce::String OutputFile::open()
{
    static std::atomic<int> serial { 0 };

    for (;;)
    {
        temporary = temporaryNameFor (target, ++serial);
        descriptor = PortableFileSystem::createNew (temporary);
        if (descriptor >= 0)
            break;

        const int error = errno;
        if (error != EEXIST)
        {
            temporary = juce::File();
            return reason ("cannot be written", error);
        }
    }

    return {};
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    jassert (descriptor >= 0);
    return std::make_unique<Stream> (*this);
}

juce::String OutputFile::writeError() const
{
    return firstError != 0 ? reason ("cannot be written", firstError) : juce::String();
}

juce::String OutputFile::commit()
{
    if (firstError != 0)
        return writeError();

    if (descriptor < 0)
        return reason ("cannot be written", EBADF);

    // The replacement takes the old file's mode only now, so that it can be read back first
    // however the old file was protected.
    if (const auto old = PortableFileSystem::status (target); old.exists && ! PortableFileSystem::setMode (descriptor, old.mode))
        return reason ("cannot be written", errno);

    // The data is on the disk before the name points at it.
    if (! PortableFileSystem::flushToDisk (descriptor))
        return reason ("cannot be written", errno);

    const bool closed = PortableFileSystem::closeFile (descriptor);
    descriptor = -1;
    if (! closed)
        return reason ("cannot be written", errno);

    if (! PortableFileSystem::replace (temporary, target))
        return reason ("cannot be written", errno);

    committed = true;
    return {};
}

juce::String OutputFile::writeWhole (const juce::File& file, const void* data, size_t size)
{
    OutputFile output (file);
    if (auto problem = output.open(); problem.isNotEmpty())
        return problem;

    output.createStream()->write (data, size);
    return output.commit();
}

juce::String OutputFile::writeText (const juce::File& file, const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\n");
    return writeWhole (file, bytes.getData(), bytes.getDataSize());
}

} // namespace glowstage
