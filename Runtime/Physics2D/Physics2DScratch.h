#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <type_traits>

// A scratch buffer of count plain values: on the stack up to about 2,000
// bytes, from the temporary allocator beyond. The values start undefined.
template <class T> class ScratchArray
{
    static_assert(std::is_trivially_copyable_v<T>, "scratch values are plain data");

public:
    static constexpr size_t kStackBytes = 2000;

    explicit ScratchArray(size_t count) : m_Heap(kMemTempAlloc), m_Data(reinterpret_cast<T*>(m_Stack))
    {
        if (count * sizeof(T) > kStackBytes)
        {
            m_Heap.resize(count);
            m_Data = m_Heap.data();
        }
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T* data() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }

private:
    alignas(T) unsigned char m_Stack[kStackBytes];
    dynamic_array<T> m_Heap;
    T* m_Data;
};
