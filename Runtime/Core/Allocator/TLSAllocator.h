#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"

// Routes every call to the calling thread's own allocator (its stack
// allocator), kept in a thread-local slot. Only one instance may exist: the
// slot is process-wide.
template <class T> class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreadAllocators = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;
    bool IsAssigned() const override;
    size_t GetUsedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetBookkeepingBytes() const override;
    void ThreadInitialize(BaseAllocator* allocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator, or null.
    static T* GetCurrentAllocator();

private:
    T* m_ThreadAllocators[kMaxThreadAllocators];
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
