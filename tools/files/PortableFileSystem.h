#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace glowstage
{

/** The few operating-system file calls the renderer makes, the same on Linux and Windows: names
    are UTF-8 on Linux and wide characters on Windows, files are binary, a rename replaces what
    it renames over, and failures leave their reason in errno either way, so callers report them
    in the same words. */
class PortableFileSystem final
{
public:
    /** The longest name one folder entry may have, in bytes on Linux, in UTF-16 units on Windows. */
    static const int longestName;

    struct Status
    {
        bool exists = false;
        bool regular = false;
        int mode = 0; // permission bits
    };

    /** What the name leads to, links followed. */
    static Status status (const juce::File& file);

    /** The text of the symbolic link `file`, or empty when it is none (or unreadable). */
    static juce::String linkTarget (const juce::File& file);

    /** False only when the system refuses this user writing to the existing `file`. */
    static bool mayWrite (const juce::File& file);

    /** A new file opened for writing, in binary mode, never inherited by child processes;
        fails (-1, errno EEXIST) when the name exists. */
    static int createNew (const juce::File& file);

    static bool seek (int descriptor, std::int64_t position);

    /** Writes all `size` bytes, a write cut short by a signal taken up again, `position` moved on
        by what was written: 0, or the error number (EIO where the system gave none). */
    static int writeWhole (int descriptor, const void* data, size_t size, juce::int64& position);

    /** Gives the open file the permission bits `mode` where the system keeps such bits. */
    static bool setMode (int descriptor, int mode);

    /** The file's data on the disk. */
    static bool flushToDisk (int descriptor);

    /** `from` takes the name `to`, replacing a file of that name in one step. */
    static bool replace (const juce::File& from, const juce::File& to);

    static bool remove (const juce::File& file);

    static int processId();

    /** True when both names lead to one existing file (one device and file number on Linux, one
        volume and file index on Windows); `known` is false when either cannot be looked up. */
    static bool isSameFile (const juce::File& a, const juce::File& b, bool& known);

    /** The null device opened for reading, or -1 with errno. */
    static int openNullDevice();

    static bool closeFile (int descriptor);

    /** Standard output carries bytes unchanged (Windows would turn each '\n' into "\r\n"). */
    static void makeStandardOutputBinary();

    /** True when standard error is a terminal. */
    static bool standardErrorIsTerminal();

    /** True when standard output is a terminal, which audio must not be written to. */
    static bool standardOutputIsTerminal();
};

} // namespace glowstage
