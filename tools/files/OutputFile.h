#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace glowstage
{

/** A file written whole or not at all. The data goes to a hidden temporary file beside the
    file it replaces, every write and the final close are checked, and the temporary takes the
    file's name only when complete; a failure leaves the old file as it was and nothing else
    behind. A symbolic link is written through: its target is replaced and the link stays. The
    new file keeps the mode of the one it replaces. */
class OutputFile final
{
public:
    explicit OutputFile (const juce::File& name);
    ~OutputFile(); // removes the temporary unless committed

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    /** Creates the temporary file. Empty on success, else a one-line reason. */
    juce::String open();

    /** A stream onto the temporary file; write errors are kept here for commit() to report.
        Valid while this object lives; open() must have succeeded. */
    std::unique_ptr<juce::OutputStream> createStream();

    const juce::File& getTemporary() const noexcept { return temporary; }

    /** The first failed write with the system's reason, or empty. */
    juce::String writeError() const;

    /** Reports the first failed write, else flushes and closes the temporary and renames it
        over the target. Empty on success, else a one-line reason with the system's words. */
    juce::String commit();

    /** The whole of `data` as the new contents of `file`. */
    static juce::String writeWhole (const juce::File& file, const void* data, size_t size);

    /** `text` in UTF-8 with '\n' line ends, no byte-order mark, as the new contents of `file`. */
    static juce::String writeText (const juce::File& file, const juce::String& text);

    /** The file that writing to `file` replaces: `file` itself, or the end of its chain of
        symbolic links. */
    static juce::File followLinks (const juce::File& file);

    /** Empty when an existing `file` may be replaced: a file its owner protected from writing is
        refused, as cp refuses it, unless `force` is given. */
    static juce::String checkReplaceable (const juce::File& file, bool force, const juce::String& what);

    /** A hidden name beside `file` that is no longer than a file name may be, however long the
        file's own name is. */
    static juce::File temporaryNameFor (const juce::File& file, int serial);

private:
    class Stream;

    juce::String reason (const juce::String& what, int error) const;

    juce::File name, target, temporary;
    int descriptor = -1;
    int firstError = 0;
    bool committed = false;
};

} // namespace glowstage
