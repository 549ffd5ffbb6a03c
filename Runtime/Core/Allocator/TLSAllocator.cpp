/*
 * Forwards each allocation call to the StackAllocator that the calling thread registered through
 * ThreadInitialize, found in a thread-local slot without a lock. A registry array beside the slot
 * lets the byte totals add up all registered threads; the mutex guards changes to it.
 * ThreadInitialize must come before a thread's first allocation and ThreadCleanup after its last,
 * both on that thread, since without an allocator in the slot requests return null and frees do
 * nothing.
 */
#include "Runtime/Core/Allocator/TLSAllocator.h"

#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"

namespace
{
// The runtime is linked into executables only, so the slot can use the
// fast TLS model.
__attribute__((tls_model("initial-exec"))) constinit thread_local StackAllocator* t_ThreadAllocator = nullptr;

// The empty destructor leaves the mutex undestroyed, so threads can still lock it while the
// process's static objects are being torn down.
union RegistryMutex
{
    constexpr RegistryMutex() : mutex() {}
    ~RegistryMutex() {}
    Mutex mutex;
};
constinit RegistryMutex s_Registry;
constinit int s_InstanceCount = 0;
} // namespace

template <class T> TLSAllocator<T>::TLSAllocator(const char* name) : BaseAllocator(name)
{
    if (s_InstanceCount != 0)
    {
        LogReport(0x1, "Only one instance of the TLS allocator is allowed because of TLS implementation");
        s_InstanceCount++;
    }
    else
    {
        s_InstanceCount = 1;
    }
    for (T*& entry : m_ThreadAllocators)
        entry = nullptr;
}

template <class T> TLSAllocator<T>::~TLSAllocator()
{
    s_InstanceCount--;
}

template <class T> T* TLSAllocator<T>::GetCurrentAllocator()
{
    return t_ThreadAllocator;
}

template <class T> void* TLSAllocator<T>::Allocate(size_t size, size_t alignment)
{
    T* allocator = t_ThreadAllocator;
    return allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
}

template <class T> void* TLSAllocator<T>::Reallocate(void* p, size_t size, size_t alignment)
{
    T* allocator = t_ThreadAllocator;
    return allocator != nullptr ? allocator->Reallocate(p, size, alignment) : nullptr;
}

template <class T> void TLSAllocator<T>::Deallocate(void* p)
{
    // A block must be freed on the thread that allocated it: another thread's stack would not find
    // the address in its own block and would hand it to the overflow allocator.
    if (T* allocator = t_ThreadAllocator)
        allocator->TryDeallocate(p);
}

template <class T> bool TLSAllocator<T>::TryDeallocate(void* p)
{
    T* allocator = t_ThreadAllocator;
    // StackAllocator's version returns true for every pointer, so false here means that the thread
    // has no allocator.
    return allocator != nullptr && allocator->TryDeallocate(p);
}

template <class T> bool TLSAllocator<T>::Contains(const void* p) const
{
    T* allocator = t_ThreadAllocator;
    return allocator != nullptr && allocator->Contains(p);
}

template <class T> size_t TLSAllocator<T>::GetBlockSize(const void* p) const
{
    T* allocator = t_ThreadAllocator;
    return allocator != nullptr ? allocator->GetBlockSize(p) : 0;
}

template <class T> bool TLSAllocator<T>::IsAssigned() const
{
    return t_ThreadAllocator != nullptr;
}

template <class T> size_t TLSAllocator<T>::GetUsedBytes() const
{
    size_t total = 0;
    for (T* allocator : m_ThreadAllocators)
        total += allocator != nullptr ? allocator->GetUsedBytes() : 0;
    return total;
}

template <class T> size_t TLSAllocator<T>::GetReservedBytes() const
{
    size_t total = 0;
    for (T* allocator : m_ThreadAllocators)
        total += allocator != nullptr ? allocator->GetReservedBytes() : 0;
    return total;
}

template <class T> size_t TLSAllocator<T>::GetBookkeepingBytes() const
{
    size_t total = 0;
    for (T* allocator : m_ThreadAllocators)
        total += allocator != nullptr ? allocator->GetBookkeepingBytes() : 0;
    return total;
}

template <class T> void TLSAllocator<T>::ThreadInitialize(BaseAllocator* allocator)
{
    // Unchecked cast: the caller must pass a T. From here on the allocator belongs to this object
    // until ThreadCleanup destroys it.
    T* threadAllocator = static_cast<T*>(allocator);
    t_ThreadAllocator = threadAllocator;
    ScopedLock lock(s_Registry.mutex);
    // Takes the first empty entry. With all 128 taken the thread still allocates through its slot,
    // but the totals leave it out.
    for (T*& entry : m_ThreadAllocators)
    {
        if (entry == nullptr)
        {
            entry = threadAllocator;
            break;
        }
    }
}

template <class T> void TLSAllocator<T>::ThreadCleanup()
{
    T* allocator = t_ThreadAllocator;
    if (allocator == nullptr)
        return;
    // The slot and then the registry entry are cleared before the destructor runs, so neither
    // leads to a destroyed allocator.
    t_ThreadAllocator = nullptr;
    {
        ScopedLock lock(s_Registry.mutex);
        for (T*& entry : m_ThreadAllocators)
        {
            if (entry == allocator)
            {
                entry = nullptr;
                break;
            }
        }
    }
    // Destructor and release are separate steps, so the allocator must have been constructed in
    // memory taken with kMemManager.
    allocator->~T();
    FreeWithLabel(allocator, kMemManager);
}

template <class T> void TLSAllocator<T>::FrameMaintenance(bool cleanup)
{
    // Reaches the calling thread's allocator only; each thread has to make this call for itself.
    if (T* allocator = t_ThreadAllocator)
        allocator->FrameMaintenance(cleanup);
}

// The slot holds a StackAllocator pointer, so the members above are written for this one
// instantiation, which the header declares extern.
template class TLSAllocator<StackAllocator>;
