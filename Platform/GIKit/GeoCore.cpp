/*
 * Routes the kit's heap blocks and error messages through one replaceable allocator and one
 * replaceable handler, both held in atomics so that a swap is seen whole by other threads. The
 * byte buffer and the stream readers below take their memory from GeoAlloc and give it back
 * through GeoFree. GeoFree uses whichever allocator is installed at that moment, so a block must
 * be freed while the allocator it came from is still set.
 */
#include "Platform/GIKit/GeoCore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Geo
{
void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*)
{
    if (size == 0)
        return nullptr;
    alignment = std::max<size_t>(alignment, 16);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 become 32.
    // Near SIZE_MAX the sum wraps and comes out smaller than size, which the next test turns into
    // null.
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (rounded < size)
        return nullptr;
    void* p = std::aligned_alloc(alignment, rounded);
    if (p != nullptr)
        m_Live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void AnsiAllocator::Free(void* p)
{
    if (p == nullptr)
        return;
    m_Live.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

int64_t AnsiAllocator::GetLiveAllocations() const
{
    return m_Live.load(std::memory_order_relaxed);
}

static AnsiAllocator s_GeoDefaultAllocator;
static std::atomic<IGeoMemory*> s_GeoAllocator{&s_GeoDefaultAllocator};

void SetMemoryAllocator(IGeoMemory* memory)
{
    s_GeoAllocator.store(memory != nullptr ? memory : &s_GeoDefaultAllocator);
}

IGeoMemory& GetMemoryAllocator()
{
    return *s_GeoAllocator.load();
}

void* GeoAlloc(size_t size, size_t alignment, const char* name)
{
    if (size == 0)
        return nullptr;
    return GetMemoryAllocator().Allocate(size, std::max<size_t>(alignment, 16), name);
}

void GeoFree(void* p)
{
    if (p != nullptr)
        GetMemoryAllocator().Free(p);
}

static void GeoPrintErrorToStderr(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
}

static std::atomic<ErrorHandler> s_GeoErrorHandler{&GeoPrintErrorToStderr};

void SetErrorHandler(ErrorHandler handler)
{
    s_GeoErrorHandler.store(handler != nullptr ? handler : &GeoPrintErrorToStderr);
}

void GeoReportError(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    // Cuts longer messages to 1023 characters plus the terminator.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    s_GeoErrorHandler.load()(message);
}

bool GeoByteBuffer::Append(const void* bytes, size_t count)
{
    if (count == 0)
        return true;
    if (m_Size + count > m_Capacity)
    {
        // Doubling keeps repeated small appends cheap: 3000 bytes into an empty buffer go 1024,
        // 2048, 4096.
        size_t capacity = std::max<size_t>(m_Capacity * 2, 1024);
        while (capacity < m_Size + count)
            capacity *= 2;
        uint8_t* grown = static_cast<uint8_t*>(GeoAlloc(capacity, 16, "GeoByteBuffer"));
        // The old block is still in place here, so a failed append leaves the contents and size as
        // they were.
        if (grown == nullptr)
            return false;
        if (m_Size != 0)
            std::memcpy(grown, m_Data, m_Size);
        GeoFree(m_Data);
        m_Data = grown;
        m_Capacity = capacity;
    }
    std::memcpy(m_Data + m_Size, bytes, count);
    m_Size += count;
    return true;
}

bool IGeoStream::ReadToEnd(GeoByteBuffer& out)
{
    uint8_t piece[1024];
    while (!IsEof())
    {
        const size_t got = Read(piece, 1, sizeof(piece));
        // Ends the loop when a stream delivers nothing yet does not report its end; IsOk then
        // decides the result.
        if (got == 0)
            break;
        if (!out.Append(piece, got))
            return false;
    }
    return IsOk();
}

// Memory grows only as bytes really arrive, so a wrong length on a short stream costs little: 200
// KiB is read with capacities of 64, 128 and 200 KiB. The caller frees the result with GeoFree.
void* ReadBytesGrowing(IGeoStream& stream, uint64_t length, const char* name)
{
    if (length == 0 || length > SIZE_MAX / 2)
        return nullptr;
    const size_t total = size_t(length);
    size_t capacity = std::min<size_t>(total, 64 * 1024);
    uint8_t* data = static_cast<uint8_t*>(GeoAlloc(capacity, 16, name));
    size_t got = 0;
    while (data != nullptr)
    {
        // Asks for the whole gap as a single element, so a partial read counts as failure.
        if (stream.Read(data + got, capacity - got, 1) != 1)
            break;
        got = capacity;
        if (got == total)
            return data;
        const size_t grownCapacity = std::min(total, capacity * 2);
        uint8_t* grown = static_cast<uint8_t*>(GeoAlloc(grownCapacity, 16, name));
        if (grown != nullptr)
            std::memcpy(grown, data, got);
        GeoFree(data);
        // A failed allocation leaves null here, which ends the loop and returns null.
        data = grown;
        capacity = grownCapacity;
    }
    GeoFree(data);
    return nullptr;
}
} // namespace Geo
