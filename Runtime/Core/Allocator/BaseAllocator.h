#pragma once

#include <cstddef>
#include <cstdint>

class NonCopyable
{
protected:
    NonCopyable() = default;
    ~NonCopyable() = default;

public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

// The interface behind the memory manager. Alignments that reach an
// allocator through the manager are multiples of 16.
class BaseAllocator : public NonCopyable
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees the block when it is this allocator's and says so.
    virtual bool TryDeallocate(void* p);
    // The pointer is a live block of this allocator.
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetBlockSize(const void* p) const = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }
    virtual size_t GetUsedBytes() const { return m_UsedBytes; }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes; }
    virtual size_t GetPeakUsedBytes() const { return m_PeakUsedBytes; }
    virtual size_t GetBookkeepingBytes() const { return m_BookkeepingBytes; }
    virtual int32_t GetAllocationCount() const { return m_NumAllocations; }
    virtual void ThreadInitialize(BaseAllocator* /*allocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    int32_t GetIdentifier() const { return m_Identifier; }

protected:
    void UpdatePeak()
    {
        if (m_UsedBytes > m_PeakUsedBytes)
            m_PeakUsedBytes = m_UsedBytes;
    }

    const char* m_Name;
    int32_t m_Identifier;
    int32_t m_NumAllocations;
    uint64_t m_UsedBytes;
    uint64_t m_ReservedBytes;
    uint64_t m_PeakUsedBytes;
    uint64_t m_BookkeepingBytes;
};
