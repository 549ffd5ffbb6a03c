#pragma once

#include "Runtime/Physics2D/Solver/s2Common.h"

#include <cstdint>
#include <cstring>

// The pending node ids of a tree traversal: 256 inside the traversal's own
// frame, doubling onto the heap beyond that.
class s2GrowableStack
{
public:
    s2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(kInlineCapacity) {}
    ~s2GrowableStack()
    {
        if (m_stack != m_array)
            s2Free(m_stack);
    }
    s2GrowableStack(const s2GrowableStack&) = delete;
    s2GrowableStack& operator=(const s2GrowableStack&) = delete;

    void Push(int32_t element)
    {
        if (m_count == m_capacity)
            Grow(m_count);
        m_stack[m_count++] = element;
    }

    int32_t Pop() { return m_stack[--m_count]; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }

    // For a walk that keeps the count in its own variable: the storage, and
    // the storage after doubling, which keeps the first count entries.
    int32_t* GetSlots() { return m_stack; }
    __attribute__((noinline, cold)) int32_t* Grow(int32_t count)
    {
        int32_t* old = m_stack;
        m_capacity *= 2;
        m_stack = static_cast<int32_t*>(s2Alloc(m_capacity * static_cast<int32_t>(sizeof(int32_t))));
        std::memcpy(m_stack, old, count * sizeof(int32_t));
        if (old != m_array)
            s2Free(old);
        return m_stack;
    }

private:
    static constexpr int32_t kInlineCapacity = 256;

    int32_t* m_stack;
    int32_t m_array[kInlineCapacity];
    int32_t m_count;
    int32_t m_capacity;
};
