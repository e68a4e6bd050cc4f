#pragma once

// A VST3 stream over bytes that also tells its size, as most hosts' streams do. The framework's
// VST3 client then copies exactly the state into a block of its own, so that a read past the
// state is a read past a heap block, where AddressSanitizer sees it.

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host
{
class SizedStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    SizedStream (const void* data, std::size_t size) : bytes (static_cast<const char*> (data)), length ((Steinberg::int64) size) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        *obj = FUnknownPrivate::iidEqual (iid, ISizeableStream::iid) ? static_cast<ISizeableStream*> (this)
             : FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid) ? static_cast<IBStream*> (this)
             : (void*) nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 n, Steinberg::int32* done) override
    {
        const auto count = (Steinberg::int32) std::clamp<Steinberg::int64> (length - position, 0, n);
        std::memcpy (buffer, bytes + position, (std::size_t) count);
        position += count;
        if (done != nullptr)
            *done = count;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 to, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto from = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? length : 0;
        position = std::clamp<Steinberg::int64> (from + to, 0, length);
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* at) override { *at = position; return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override { size = length; return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

private:
    const char* bytes;
    Steinberg::int64 length, position = 0;
};
} // namespace host
