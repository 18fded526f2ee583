#pragma once

#include <pluginterfaces/base/ibstream.h>

/** A host's state stream as the framework's client reads it in setState, held to what a
    stream may report: a read never claims more bytes than were asked for, and the whole read
    ends after maxBytes (settings take well under a kilobyte). The client copies as many bytes
    as a read claims out of a buffer of the size it asked for, and reads a stream that never
    ends until memory runs out. It offers the host stream's size where the host's stream has
    one, so the client reads it as before. Lives on the stack for the one call; writes are
    refused. */
class Vst3BoundedStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    static constexpr Steinberg::int64 maxBytes = 16 * 1024 * 1024;

    explicit Vst3BoundedStream (Steinberg::IBStream& host);
    ~Vst3BoundedStream();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    // ISizeableStream, answered by the host's stream where it has one
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

private:
    Steinberg::IBStream& stream;
    Steinberg::ISizeableStream* sizeable = nullptr;
    Steinberg::int64 total = 0; // bytes handed on since the last seek to the start
};
