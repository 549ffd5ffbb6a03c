#pragma once

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <atomic>

// Every block in its own mapping, ending at a guard page; addresses are
// never reused, so a freed block faults on access.
class DebugAllocator : public BaseAllocator
{
public:
    // Guard page: 0 writable, 1 read-only, 2 inaccessible.
    enum ProtectionMode
    {
        kProtectionNone = 0,
        kProtectionReadOnly = 1,
        kProtectionNoAccess = 2,
    };
    static constexpr uint32_t kTag = 0x0D09F00D;

    explicit DebugAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetBlockSize(const void* p) const override;

    void SetProtectionMode(int mode) { m_ProtectionMode = mode; }
    int GetProtectionMode() const { return m_ProtectionMode; }
    // The mode the option value selects: "0" 0, "1" 1, anything else 2.
    static int ProtectionModeFromOption(const char* value);

private:
    struct Header
    {
        uint64_t size;
        uint16_t offset;
        uint16_t slack;
        uint32_t tag;
    };
    static_assert(sizeof(Header) == 16, "debug block header");

    void* Map(size_t length);

    size_t m_PageSize;
    size_t m_Granularity;
    int m_ProtectionMode;
    Mutex m_Mutex;
    std::atomic<uintptr_t> m_NextAddress;
};
