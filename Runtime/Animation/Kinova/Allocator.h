#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace kinova
{
namespace memory
{
// What every Kinova record is created and destroyed through, so that one
// building routine can place its result on the labelled heap or pack it into
// one block. Allocators are plain values held by their owners.
class Allocator
{
public:
    // Null when the request cannot be met. The alignment is a power of two.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

protected:
    Allocator() = default;
    Allocator(const Allocator&) = default;
    Allocator& operator=(const Allocator&) = default;
    ~Allocator() = default;
};

// The engine heap under one label; a copy frees what the original allocated.
// An exhausted heap takes the memory manager's out-of-memory path.
class KinovaAllocator : public Allocator
{
public:
    explicit KinovaAllocator(MemLabel label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

    MemLabel GetLabel() const { return m_Label; }

private:
    MemLabel m_Label;
};

// Carves allocations out of a block its caller supplies and frees; nothing
// is released one by one.
class InPlaceAllocator : public Allocator
{
public:
    InPlaceAllocator(void* block, size_t size)
        : m_Cursor(reinterpret_cast<uintptr_t>(block)), m_Base(reinterpret_cast<uintptr_t>(block)), m_Size(size)
    {
    }

    // Null, the cursor unchanged, when the request does not fit.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    uintptr_t GetCursor() const { return m_Cursor; }
    uintptr_t GetBase() const { return m_Base; }
    size_t GetSize() const { return m_Size; }

private:
    uintptr_t m_Cursor;
    uintptr_t m_Base;
    size_t m_Size;
};

// The padding that moves the address up to the alignment; an alignment of 0
// counts as 1.
inline uintptr_t AlignmentPadding(uintptr_t address, size_t alignment)
{
    return (0 - address) & (alignment != 0 ? alignment - 1 : 0);
}

// One value-initialised record, at least at its own alignment; null when the
// allocator refuses.
template <class T> T* NewRecord(Allocator& allocator, size_t alignment = alignof(T))
{
    void* block = allocator.Allocate(sizeof(T), alignment > alignof(T) ? alignment : alignof(T));
    return block != nullptr ? new (block) T() : nullptr;
}

// count zeroed elements; null for none or when the allocator refuses.
template <class T> T* NewZeroedArray(uint32_t count, Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (block != nullptr)
        std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

// Deallocate that ignores null.
inline void Free(void* pointer, Allocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}
} // namespace memory
} // namespace kinova
