#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>

// Base of objects shared between threads: an atomic reference count that
// starts at 1; the release that brings it to 0 destroys the object and frees
// it with its label. Create such objects with CORVA_NEW under that label.
template <class T> class ThreadSharedObject
{
public:
    explicit ThreadSharedObject(MemLabel label) : m_Label(label), m_RefCount(1) {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            T* self = static_cast<T*>(this);
            MemLabel label = m_Label;
            self->~T();
            FreeWithLabel(self, label);
        }
    }

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // Acquire: what another holder did before it released its reference
    // happens before the caller, the sole owner now, changes the object.
    bool IsUniquelyOwned() const { return m_RefCount.load(std::memory_order_acquire) == 1; }
    MemLabel GetMemoryLabel() const { return m_Label; }

protected:
    ~ThreadSharedObject() = default;

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
};
