#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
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

// References that holders took and hand over to be released together later,
// (object, count) entries in the order they came. Not thread-safe: one
// thread fills a list, the owner releases it.
class ThreadSharedReferenceList
{
public:
    typedef void (*ReleaseFunction)(void* object, int32_t count);
    template <class T> static void ReleaseObject(void* object, int32_t count)
    {
        static_cast<T*>(object)->Release(count);
    }

    explicit ThreadSharedReferenceList(MemLabel label) : m_Entries(label) {}
    ThreadSharedReferenceList(const ThreadSharedReferenceList&) = delete;
    ThreadSharedReferenceList& operator=(const ThreadSharedReferenceList&) = delete;
    ~ThreadSharedReferenceList() { ReleaseAll(); }

    // count references on object (not null, count above 0), released with
    // release(object, count).
    void Add(ReleaseFunction release, void* object, int32_t count)
    {
        if (!m_Entries.empty() && m_Entries.back().object == object && m_Entries.back().release == release)
            m_Entries.back().count += count;
        else
            m_Entries.push_back(Entry{release, object, count});
    }
    // One reference on object leaves the list (its holder gives it back
    // itself); false when the list holds none.
    bool Remove(const void* object)
    {
        for (size_t i = m_Entries.size(); i-- > 0;)
            if (m_Entries[i].object == object && m_Entries[i].count > 0)
            {
                --m_Entries[i].count;
                return true;
            }
        return false;
    }
    // Moves other's entries to the end of this list.
    void Append(ThreadSharedReferenceList& other)
    {
        for (const Entry& entry : other.m_Entries)
            m_Entries.push_back(entry);
        other.m_Entries.clear();
    }
    void ReleaseAll()
    {
        for (const Entry& entry : m_Entries)
            if (entry.count > 0)
                entry.release(entry.object, entry.count);
        m_Entries.clear();
    }
    bool IsEmpty() const { return m_Entries.empty(); }

private:
    struct Entry
    {
        ReleaseFunction release;
        void* object;
        int32_t count;
    };
    dynamic_array<Entry> m_Entries;
};

// Takes references for a run of holders, most of which share an object: the
// first reference on an object is taken at once (it keeps the object alive),
// the following ones on the same object are counted and added in one step by
// Flush (or the destructor). One atomic add per run instead of one per holder.
// With a list, the holders hand their references to it: Flush adds what the
// run holds of its object there, and the list releases them.
template <class T> class ThreadSharedReferenceAdder
{
public:
    explicit ThreadSharedReferenceAdder(ThreadSharedReferenceList* list = nullptr) : m_List(list) {}
    ThreadSharedReferenceAdder(const ThreadSharedReferenceAdder&) = delete;
    ThreadSharedReferenceAdder& operator=(const ThreadSharedReferenceAdder&) = delete;
    ~ThreadSharedReferenceAdder() { Flush(); }

    // One reference on object (null takes nothing); returns object. Inline
    // in the callers' loops, the run's next object out of line.
    [[gnu::always_inline]] T* Take(T* object)
    {
        if (object == nullptr)
            return nullptr;
        if (object == m_Object)
        {
            ++m_Held;
            return object;
        }
        return TakeNext(object);
    }
    // One more reference on the object the last Take took, when the caller
    // knows that no other object came since.
    [[gnu::always_inline]] T* TakeAgain()
    {
        ++m_Held;
        return m_Object;
    }
    // A reference the caller took itself, counted with the run's (for the list).
    [[gnu::always_inline]] void Adopt(T* object)
    {
        if (object == nullptr)
            return;
        if (object != m_Object)
            AdoptNext(object);
        ++m_Held;
        ++m_Added;
    }
    // Gives back one reference taken with Take or Adopt.
    void Untake(T* object)
    {
        if (object == nullptr)
            return;
        if (object == m_Object && m_Held > 0)
        {
            // One not yet added is simply not added.
            if (m_Held-- > m_Added)
                return;
            --m_Added;
            // The run may have held its last reference on it: forget it, so
            // that a new object at the same address is taken afresh.
            if (m_Held == 0)
                m_Object = nullptr;
            object->Release();
            return;
        }
        // Handed to the list by an earlier Flush.
        if (m_List != nullptr)
            m_List->Remove(object);
        object->Release();
    }
    // Before the run takes anything: its references go to list (null: the
    // holders hold them).
    void HandTo(ThreadSharedReferenceList* list) { m_List = list; }
    void Flush()
    {
        if (m_Held > m_Added)
            m_Object->AddRef(m_Held - m_Added);
        if (m_List != nullptr && m_Held > 0)
            m_List->Add(&ThreadSharedReferenceList::ReleaseObject<T>, m_Object, m_Held);
        m_Object = nullptr;
        m_Held = 0;
        m_Added = 0;
    }

private:
    [[gnu::noinline]] T* TakeNext(T* object)
    {
        Flush();
        m_Object = object;
        object->AddRef();
        m_Held = 1;
        m_Added = 1;
        return object;
    }
    [[gnu::noinline]] void AdoptNext(T* object)
    {
        Flush();
        m_Object = object;
    }

    ThreadSharedReferenceList* m_List;
    T* m_Object = nullptr;
    // Taken (or adopted) on m_Object since it became the run's object, and
    // how many of those are on its count already.
    int32_t m_Held = 0;
    int32_t m_Added = 0;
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
