#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The 8-byte header below a user pointer of a platform-heap block taken as
// size + alignment + 7 bytes: (size << 1) | padded. Padding between the raw
// block and the header is filled with 0xAA, its length kept in the 4 bytes
// just below the header.
namespace AllocationHeader
{
constexpr size_t kHeaderSize = 8;

inline size_t RawSize(size_t size, size_t alignment)
{
    return size + alignment + 7;
}

inline void* Write(void* raw, size_t size, size_t alignment)
{
    const uintptr_t rawAddress = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t user = (rawAddress + kHeaderSize + alignment - 1) & ~(uintptr_t(alignment) - 1);
    const size_t pad = user - kHeaderSize - rawAddress;
    uint64_t header = uint64_t(size) << 1;
    if (pad == 8)
    {
        // The usual case (a 16-byte-aligned block from a 16-byte-aligned
        // heap): four fill bytes and the length in one store.
        header |= 1;
        const uint64_t fillAndLength = 0xAAAAAAAAu | (uint64_t(8) << 32);
        memcpy(raw, &fillAndLength, sizeof(fillAndLength));
    }
    else if (pad != 0)
    {
        header |= 1;
        memset(raw, 0xAA, pad);
        const uint32_t padLength = static_cast<uint32_t>(pad);
        memcpy(reinterpret_cast<void*>(user - kHeaderSize - sizeof(uint32_t)), &padLength, sizeof(padLength));
    }
    memcpy(reinterpret_cast<void*>(user - kHeaderSize), &header, sizeof(header));
    return reinterpret_cast<void*>(user);
}

inline uint64_t Read(const void* user)
{
    uint64_t header;
    memcpy(&header, static_cast<const char*>(user) - kHeaderSize, sizeof(header));
    return header;
}

inline size_t GetSize(const void* user)
{
    return static_cast<size_t>(Read(user) >> 1);
}

inline size_t GetPadding(const void* user)
{
    if ((Read(user) & 1) == 0)
        return 0;
    uint32_t padLength;
    memcpy(&padLength, static_cast<const char*>(user) - kHeaderSize - sizeof(uint32_t), sizeof(padLength));
    return padLength;
}

inline void* GetRaw(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - kHeaderSize - GetPadding(user);
}
} // namespace AllocationHeader
