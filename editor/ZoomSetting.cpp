#include "editor/ZoomSetting.h"

#include <algorithm>
#include <cerrno>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
// The framework's properties-file format, so that the file reads as one of its own.
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const zoomKey = "editorZoom";

/** True when nothing is at the path, or a regular file (a link to one included). */
bool isRegularOrAbsent (const juce::File& file)
{
#if JUCE_WINDOWS
    return ! file.exists() || file.existsAsFile();
#else
    struct stat status;
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return errno == ENOENT;
    return S_ISREG (status.st_mode);
#endif
}
} // namespace

juce::File ZoomSetting::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Glowstage")
        .getChildFile ("Editor.settings");
}

ZoomSetting::ZoomSetting (const juce::File& settingsFile)
    : file (settingsFile)
{
}

bool ZoomSetting::isChoice (float zoom) noexcept
{
    return std::find (choices.begin(), choices.end(), zoom) != choices.end();
}

bool ZoomSetting::read (juce::String& text) const
{
#if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return false;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    text = in.readString();
    return true;
#else
    // Opened without waiting (a FIFO's open would wait for a writer), then asked what it is: a
    // check of the path before opening could be answered by another file than the one opened.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;

    struct stat status;
    bool ok = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode) && status.st_size <= maxFileBytes;
    if (ok)
    {
        juce::MemoryBlock bytes;
        char chunk[4096];
        for (;;)
        {
            const auto n = ::read (fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || bytes.getSize() + (size_t) n > (size_t) maxFileBytes)
            {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            bytes.append (chunk, (size_t) n);
        }
        if (ok)
            text = bytes.toString();
    }
    ::close (fd);
    return ok;
#endif
}

float ZoomSetting::load() const
{
    juce::String text;
    if (! read (text))
        return 1.0f;

    const auto doc = juce::parseXMLIfTagMatches (text, fileTag);
    if (doc == nullptr)
        return 1.0f;

    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        if (e->getStringAttribute ("name") == zoomKey)
        {
            const auto zoom = static_cast<float> (e->getStringAttribute ("val").getDoubleValue());
            return isChoice (zoom) ? zoom : 1.0f;
        }
    }
    return 1.0f;
}

bool ZoomSetting::store (float zoom) const
{
    if (! isChoice (zoom))
        return false;

    // Instances in other processes may store at the same moment.
    juce::InterProcessLock lock ("GlowstageEditorSettings");
    const juce::InterProcessLock::ScopedLockType locked (lock);

    // A FIFO, device or folder in the file's place is not ours to replace.
    if (! locked.isLocked() || ! file.getParentDirectory().createDirectory() || ! isRegularOrAbsent (file))
        return false;

    juce::XmlElement doc (fileTag);
    auto* value = doc.createNewChildElement (valueTag);
    value->setAttribute ("name", zoomKey);
    value->setAttribute ("val", static_cast<double> (zoom));

    // Written whole beside it, then moved into place: a reader never sees half a file.
    juce::TemporaryFile temporary (file);
    return doc.writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}
