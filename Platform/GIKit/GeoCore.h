#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// The GI kit's base layer: identifiers, its allocator hook, its error
// channel, its array and its stream interface. The kit is self-contained:
// it sees engine memory and files only through IGeoMemory and IGeoStream.
namespace Geo
{
// 128-bit identifier of systems, probe sets, lights and the environment.
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    bool operator==(const GeoGuid& o) const { return A == o.A && B == o.B; }
    bool operator!=(const GeoGuid& o) const { return !(*this == o); }
    bool operator<(const GeoGuid& o) const { return A != o.A ? A < o.A : B < o.B; }
};

// Where the kit takes its memory. Every allocation carries a name (the
// kit's own text of what it is for) and an alignment of at least 16.
class IGeoMemory
{
public:
    virtual ~IGeoMemory() = default;
    virtual void* Allocate(size_t size, size_t alignment, const char* name) = 0;
    virtual void Free(void* p) = 0;
};

// The kit's default: the C heap, 16-byte aligned at least; counts live
// allocations (atomically: the kit's threads allocate too) so that a leak
// shows.
class AnsiAllocator : public IGeoMemory
{
public:
    void* Allocate(size_t size, size_t alignment, const char* name) override;
    void Free(void* p) override;
    int64_t GetLiveAllocations() const;

private:
    std::atomic<int64_t> m_Live{0};
};

// The allocator the kit uses; null puts the kit's AnsiAllocator back.
void SetMemoryAllocator(IGeoMemory* memory);
IGeoMemory& GetMemoryAllocator();

// Kit allocations: alignment raised to 16; null when size is 0 or the
// allocator has nothing left. Free accepts null.
void* GeoAlloc(size_t size, size_t alignment, const char* name);
void GeoFree(void* p);

template <class T> T* GeoNew(const char* name)
{
    void* p = GeoAlloc(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, name);
    return p != nullptr ? new (p) T() : nullptr;
}
template <class T> void GeoDelete(T* p)
{
    if (p != nullptr)
    {
        p->~T();
        GeoFree(p);
    }
}

// The kit's error channel: messages go to the handler (the kit's default
// prints to standard error).
using ErrorHandler = void (*)(const char* message);
void SetErrorHandler(ErrorHandler handler);
void GeoReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fixed-size array of trivially copyable values in kit memory.
template <class T> class GeoArray
{
public:
    GeoArray() = default;
    GeoArray(const GeoArray&) = delete;
    GeoArray& operator=(const GeoArray&) = delete;
    ~GeoArray() { Clear(); }

    // Replaces the contents by count zeroed values; false (and empty) when
    // the memory cannot be had.
    bool Init(int32_t count)
    {
        Clear();
        if (count <= 0)
            return count == 0;
        const size_t bytes = size_t(count) * sizeof(T);
        void* p = GeoAlloc(bytes, 16, "GeoArray");
        if (p == nullptr)
        {
            GeoReportError("Critical Error, unable to allocate %d bytes for %d objects in GeoArray::Init()", int(bytes),
                           int(count));
            return false;
        }
        std::memset(p, 0, bytes);
        m_Data = static_cast<T*>(p);
        m_Size = count;
        return true;
    }
    void Clear()
    {
        GeoFree(m_Data);
        m_Data = nullptr;
        m_Size = 0;
    }
    int32_t GetSize() const { return m_Size; }
    T* GetArray() { return m_Data; }
    const T* GetArray() const { return m_Data; }
    T& operator[](int32_t i) { return m_Data[i]; }
    const T& operator[](int32_t i) const { return m_Data[i]; }

private:
    T* m_Data = nullptr;
    int32_t m_Size = 0;
};

// A byte array that grows, for reads whose length is not known before.
class GeoByteBuffer
{
public:
    GeoByteBuffer() = default;
    GeoByteBuffer(const GeoByteBuffer&) = delete;
    GeoByteBuffer& operator=(const GeoByteBuffer&) = delete;
    ~GeoByteBuffer() { GeoFree(m_Data); }

    bool Append(const void* bytes, size_t count);
    size_t GetSize() const { return m_Size; }
    const uint8_t* GetData() const { return m_Data; }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// What the kit's readers read from. Read answers the whole elements read.
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // The rest of the stream, in 1,024-byte pieces until IsEof answers true
    // (or a piece reads nothing).
    virtual bool ReadToEnd(GeoByteBuffer& out);
    virtual int64_t Tell() = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual bool IsEof() = 0;
    virtual bool IsOk() = 0;
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
};

// length bytes from the stream into new kit memory (16-byte aligned), taken
// in growing pieces so that a length larger than the stream holds costs no
// more memory than the bytes that do arrive. Null when fewer arrive (or for
// length 0).
void* ReadBytesGrowing(IGeoStream& stream, uint64_t length, const char* name);
} // namespace Geo
