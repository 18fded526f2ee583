#include "tools/files/PortableFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
 #include <io.h>
 #include <process.h>
 #include <windows.h>
#else
 #include <unistd.h>
#endif

namespace glowstage
{

#if defined(_WIN32)

namespace
{
    std::wstring wide (const juce::File& file)
    {
        return file.getFullPathName().toWideCharPointer();
    }

    /** errno for the last Windows error of a file call, as the C runtime would set it. */
    int errnoFromLastError()
    {
        switch (GetLastError())
        {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_DRIVE: return ENOENT;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION: return EACCES;
            case ERROR_ALREADY_EXISTS:
            case ERROR_FILE_EXISTS: return EEXIST;
            case ERROR_NOT_SAME_DEVICE: return EXDEV;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL: return ENOSPC;
            case ERROR_WRITE_PROTECT: return EROFS;
            case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
            case ERROR_DIRECTORY: return ENOTDIR;
            default: return EIO;
        }
    }

    bool identify (const juce::File& file, BY_HANDLE_FILE_INFORMATION& info)
    {
        // Opened for no access at all, only to ask which file it is; folders need the flag.
        const auto handle = CreateFileW (wide (file).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool found = GetFileInformationByHandle (handle, &info) != 0;
        CloseHandle (handle);
        return found;
    }
} // namespace

const int PortableFileSystem::longestName = 255;

PortableFileSystem::Status PortableFileSystem::status (const juce::File& file)
{
    struct _stat64 info = {};
    if (_wstat64 (wide (file).c_str(), &info) != 0)
        return {};
    return { true, (info.st_mode & _S_IFMT) == _S_IFREG, info.st_mode & 0777 };
}

juce::String PortableFileSystem::linkTarget (const juce::File&)
{
    // Windows links are followed by the system itself on every call made here.
    return {};
}

bool PortableFileSystem::mayWrite (const juce::File& file)
{
    return _waccess (wide (file).c_str(), 2) == 0 || errno != EACCES;
}

int PortableFileSystem::createNew (const juce::File& file)
{
    return _wopen (wide (file).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool PortableFileSystem::seek (int descriptor, std::int64_t position)
{
    return _lseeki64 (descriptor, position, SEEK_SET) >= 0;
}

bool PortableFileSystem::setMode (int, int)
{
    // Windows keeps no permission bits; a read-only attribute is all, and the rename keeps none.
    return true;
}

bool PortableFileSystem::flushToDisk (int descriptor)
{
    return _commit (descriptor) == 0;
}

bool PortableFileSystem::replace (const juce::File& from, const juce::File& to)
{
    // The C runtime's rename refuses an existing target.
    if (MoveFileExW (wide (from).c_str(), wide (to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    errno = errnoFromLastError();
    return false;
}

bool PortableFileSystem::remove (const juce::File& file)
{
    return _wremove (wide (file).c_str()) == 0;
}

int PortableFileSystem::processId()
{
    return _getpid();
}

bool PortableFileSystem::isSameFile (const juce::File& a, const juce::File& b, bool& known)
{
    BY_HANDLE_FILE_INFORMATION ia = {}, ib = {};
    known = identify (a, ia) && identify (b, ib);
    return known && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh
           && ia.nFileIndexLow == ib.nFileIndexLow;
}

int PortableFileSystem::openNullDevice()
{
    return _open ("NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool PortableFileSystem::closeFile (int descriptor)
{
    return _close (descriptor) == 0;
}

void PortableFileSystem::makeStandardOutputBinary()
{
    std::fflush (stdout);
    _setmode (_fileno (stdout), _O_BINARY);
}

bool PortableFileSystem::standardErrorIsTerminal()
{
    return _isatty (_fileno (stderr)) != 0;
}

bool PortableFileSystem::standardOutputIsTerminal()
{
    return _isatty (_fileno (stdout)) != 0;
}

#else

namespace
{
    std::string path (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }
} // namespace

const int PortableFileSystem::longestName = NAME_MAX;

PortableFileSystem::Status PortableFileSystem::status (const juce::File& file)
{
    struct stat info = {};
    if (stat (path (file).c_str(), &info) != 0)
        return {};
    return { true, S_ISREG (info.st_mode), (int) (info.st_mode & 07777) };
}

juce::String PortableFileSystem::linkTarget (const juce::File& file)
{
    struct stat info = {};
    if (lstat (path (file).c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return {};

    std::string linked (PATH_MAX, '\0');
    const auto length = readlink (path (file).c_str(), linked.data(), linked.size());
    if (length <= 0 || (size_t) length >= linked.size())
        return {};
    linked.resize ((size_t) length);
    return juce::String (juce::CharPointer_UTF8 (linked.c_str()));
}

bool PortableFileSystem::mayWrite (const juce::File& file)
{
    return access (path (file).c_str(), W_OK) == 0 || errno != EACCES;
}

int PortableFileSystem::createNew (const juce::File& file)
{
    // The usual mode for a new file: the umask applies.
    return ::open (path (file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool PortableFileSystem::seek (int descriptor, std::int64_t position)
{
    return lseek (descriptor, (off_t) position, SEEK_SET) >= 0;
}

bool PortableFileSystem::setMode (int descriptor, int mode)
{
    return fchmod (descriptor, (mode_t) mode) == 0;
}

bool PortableFileSystem::flushToDisk (int descriptor)
{
    // A pipe or a device that cannot be flushed has nothing to lose.
    return fsync (descriptor) == 0 || errno == EINVAL;
}

bool PortableFileSystem::replace (const juce::File& from, const juce::File& to)
{
    return std::rename (path (from).c_str(), path (to).c_str()) == 0;
}

bool PortableFileSystem::remove (const juce::File& file)
{
    return std::remove (path (file).c_str()) == 0;
}

int PortableFileSystem::processId()
{
    return (int) getpid();
}

bool PortableFileSystem::isSameFile (const juce::File& a, const juce::File& b, bool& known)
{
    struct stat sa = {}, sb = {};
    known = stat (path (a).c_str(), &sa) == 0 && stat (path (b).c_str(), &sb) == 0;
    return known && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int PortableFileSystem::openNullDevice()
{
    return ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool PortableFileSystem::closeFile (int descriptor)
{
    return ::close (descriptor) == 0;
}

void PortableFileSystem::makeStandardOutputBinary()
{
}

bool PortableFileSystem::standardErrorIsTerminal()
{
    return isatty (STDERR_FILENO) != 0;
}

bool PortableFileSystem::standardOutputIsTerminal()
{
    return isatty (STDOUT_FILENO) != 0;
}

#endif

int PortableFileSystem::writeWhole (int descriptor, const void* data, size_t size, juce::int64& position)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (descriptor, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno != 0 ? errno : EIO;
        }
        bytes += written;
        size -= (size_t) written;
        position += written;
    }
    return 0;
}

} // namespace glowstage
