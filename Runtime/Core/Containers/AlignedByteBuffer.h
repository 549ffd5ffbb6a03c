#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

// A byte buffer aligned to 64 bytes under a label. The user word belongs to
// the owner and is copied as it is.
class AlignedByteBuffer
{
public:
    static constexpr size_t kAlignment = 64;

    AlignedByteBuffer(MemLabel label, size_t capacity);
    AlignedByteBuffer(const AlignedByteBuffer& other);
    AlignedByteBuffer& operator=(const AlignedByteBuffer&) = delete;
    ~AlignedByteBuffer();

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetSize() const { return m_Size; }
    // At most the capacity.
    void SetSize(size_t size) { m_Size = size < m_Capacity ? size : m_Capacity; }
    MemLabel GetMemoryLabel() const { return m_Label; }
    uint64_t userWord = 0;

private:
    MemLabel m_Label;
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Size;
};
