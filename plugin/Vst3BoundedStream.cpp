#include "plugin/Vst3BoundedStream.h"

#include <algorithm>

using namespace Steinberg;

Vst3BoundedStream::Vst3BoundedStream (IBStream& host) : stream (host)
{
    void* found = nullptr;
    if (stream.queryInterface (ISizeableStream::iid, &found) == kResultOk && found != nullptr)
        sizeable = static_cast<ISizeableStream*> (found);
}

Vst3BoundedStream::~Vst3BoundedStream()
{
    if (sizeable != nullptr)
        sizeable->release();
}

tresult PLUGIN_API Vst3BoundedStream::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, IBStream)
    QUERY_INTERFACE (iid, obj, IBStream::iid, IBStream)
    if (sizeable != nullptr)
        QUERY_INTERFACE (iid, obj, ISizeableStream::iid, ISizeableStream)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3BoundedStream::getStreamSize (int64& size)
{
    return sizeable != nullptr ? sizeable->getStreamSize (size) : kNotImplemented;
}

tresult PLUGIN_API Vst3BoundedStream::setStreamSize (int64)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3BoundedStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead != nullptr)
        *numBytesRead = 0;
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;

    const auto room = static_cast<int32> (std::min<int64> (numBytes, maxBytes - total));
    if (room <= 0)
        return kResultFalse; // the end, as far as the client is concerned

    int32 got = 0;
    const auto result = stream.read (buffer, room, &got);
    got = std::clamp (got, int32 { 0 }, room);
    total += got;
    if (numBytesRead != nullptr)
        *numBytesRead = got;
    return result;
}

tresult PLUGIN_API Vst3BoundedStream::write (void*, int32, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;
    return kNotImplemented;
}

tresult PLUGIN_API Vst3BoundedStream::seek (int64 pos, int32 mode, int64* result)
{
    const auto answer = stream.seek (pos, mode, result);
    if (answer == kResultOk && mode == kIBSeekSet && pos == 0)
        total = 0;
    return answer;
}

tresult PLUGIN_API Vst3BoundedStream::tell (int64* pos)
{
    return stream.tell (pos);
}
