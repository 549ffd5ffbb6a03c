#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>

// Base of objects shared between threads: an atomic reference count that
// starts at 1; the release that brings it to 0 destroys the object and frees
// it with its label (or hands it to T::DestroyReleased when T has one).
// Create such objects with CORVA_NEW under that label.
template <class T> class ThreadSharedObject
{
public:
    explicit ThreadSharedObject(MemLabel label) : m_Label(label), m_RefCount(1) {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // count references at once (count > 0), for holders that share one object.
    void AddRef(int32_t count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    void Release() { Release(1); }
    void Release(int32_t count)
    {
        if (m_RefCount.fetch_sub(count, std::memory_order_acq_rel) == count)
        {
            T* self = static_cast<T*>(this);
            // A type may keep the memory of its released objects for reuse.
            if constexpr (requires { T::DestroyReleased(self); })
                T::DestroyReleased(self);
            else
            {
                MemLabel label = m_Label;
                self->~T();
                FreeWithLabel(self, label);
            }
        }
    }

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // Acquire: what another holder did before it released its reference
    // happens before the caller, the sole owner now, changes the object.
    bool IsUniquelyOwned() const { return m_RefCount.load(std::memory_order_acquire) == 1; }
    MemLabel GetMemoryLabel() const { return m_Label; }

protected:
    ~ThreadSharedObject() = default;
    // For a DestroyReleased that kept the object: its new sole owner starts
    // the count again (nobody else can reach the object).
    void RestartReferenceCount() { m_RefCount.store(1, std::memory_order_relaxed); }

private:
    MemLabel m_Label;
    std::atomic<int32_t> m_RefCount;
};

// Takes references for a run of holders, most of which share an object: the
// first reference on an object is taken at once (it keeps the object alive),
// the following ones on the same object are counted and added in one step by
// Flush (or the destructor). One atomic add per run instead of one per holder.
template <class T> class ThreadSharedReferenceAdder
{
public:
    ThreadSharedReferenceAdder() = default;
    ThreadSharedReferenceAdder(const ThreadSharedReferenceAdder&) = delete;
    ThreadSharedReferenceAdder& operator=(const ThreadSharedReferenceAdder&) = delete;
    ~ThreadSharedReferenceAdder() { Flush(); }

    // One reference on object (null takes nothing); returns object.
    T* Take(T* object)
    {
        if (object == nullptr)
            return nullptr;
        if (object == m_Object)
        {
            ++m_Pending;
            return object;
        }
        Flush();
        m_Object = object;
        object->AddRef();
        return object;
    }
    // Gives back one reference taken with Take.
    void Untake(T* object)
    {
        if (object == nullptr)
            return;
        if (object == m_Object && m_Pending > 0)
        {
            --m_Pending;
            return;
        }
        // The run may have held its last reference on it: forget it, so that
        // a new object at the same address is taken afresh.
        if (object == m_Object)
            m_Object = nullptr;
        object->Release();
    }
    void Flush()
    {
        if (m_Pending > 0)
            m_Object->AddRef(m_Pending);
        m_Pending = 0;
    }

private:
    T* m_Object = nullptr;
    int32_t m_Pending = 0;
};

// Drops references of a run of holders: consecutive releases of one object
// become one atomic release, given by Flush (or the destructor).
template <class T> class ThreadSharedReferenceReleaser
{
public:
    ThreadSharedReferenceReleaser() = default;
    ThreadSharedReferenceReleaser(const ThreadSharedReferenceReleaser&) = delete;
    ThreadSharedReferenceReleaser& operator=(const ThreadSharedReferenceReleaser&) = delete;
    ~ThreadSharedReferenceReleaser() { Flush(); }

    void Release(T* object)
    {
        if (object == nullptr)
            return;
        if (object == m_Object)
        {
            ++m_Count;
            return;
        }
        Flush();
        m_Object = object;
        m_Count = 1;
    }
    void Flush()
    {
        if (m_Count > 0)
            m_Object->Release(m_Count);
        m_Object = nullptr;
        m_Count = 0;
    }

private:
    T* m_Object = nullptr;
    int32_t m_Count = 0;
};
