#pragma once

#include <juce_core/juce_core.h>

namespace glowstage
{

/** Unbuffered writes to an open file descriptor that this stream does not own (standard output),
    each written out whole or its errno kept in `firstError`, which outlives the stream (a writer
    that owns the stream deletes it before its caller can ask). A pipe cannot seek: setPosition
    then fails without counting as a write error. */
class DescriptorStream final : public juce::OutputStream
{
public:
    DescriptorStream (int descriptor, int& firstError) noexcept : fd (descriptor), error (firstError) {}

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t size) override;

    /** What a command-line tool says of the stream `name` once `firstError` is set, or nothing. */
    static juce::String describeError (const juce::String& name, int firstError);

private:
    int fd;
    juce::int64 position = 0;
    int& error;
};

} // namespace glowstage
