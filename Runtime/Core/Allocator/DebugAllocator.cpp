#include "Runtime/Core/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name), m_PageSize(static_cast<size_t>(sysconf(_SC_PAGESIZE))), m_Granularity(m_PageSize),
      m_ProtectionMode(kProtectionNoAccess), m_NextAddress(0)
{
    // Mappings start one page above where the platform places a fresh one.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        m_NextAddress = reinterpret_cast<uintptr_t>(probe) + m_PageSize;
        munmap(probe, m_PageSize);
    }
}

int DebugAllocator::ProtectionModeFromOption(const char* value)
{
    if (value != nullptr && value[0] == '0')
        return kProtectionNone;
    if (value != nullptr && value[0] == '1')
        return kProtectionReadOnly;
    return kProtectionNoAccess;
}

void* DebugAllocator::Map(size_t length)
{
    for (int attempt = 0; attempt < 33; ++attempt)
    {
        const uintptr_t step = length + m_PageSize * ((uintptr_t(1) << attempt) - 1);
        const uintptr_t hint = m_NextAddress.fetch_add(step);
        void* mapping =
            mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            continue;
        if (reinterpret_cast<uintptr_t>(mapping) + m_Granularity >= hint)
            return mapping;
        munmap(mapping, length);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    const size_t length = (size + alignment + 2 * m_PageSize + 15) & ~(m_PageSize - 1);
    char* mapping = static_cast<char*>(Map(length));
    if (mapping == nullptr)
        return nullptr;

    char* guard =
        reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(mapping + length) & ~(m_PageSize - 1)) - m_PageSize;
    char* user = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(guard - size) & ~(uintptr_t(alignment) - 1));
    Header header;
    header.size = size;
    header.offset = static_cast<uint16_t>(user - mapping);
    header.slack = static_cast<uint16_t>(length - size);
    header.tag = kTag;
    memcpy(user - sizeof(Header), &header, sizeof(Header));

    if (m_ProtectionMode == kProtectionNoAccess)
    {
        mprotect(guard, m_PageSize, PROT_NONE);
        madvise(guard, m_PageSize, MADV_DONTNEED);
    }
    else if (m_ProtectionMode == kProtectionReadOnly)
    {
        mprotect(guard, m_PageSize, PROT_READ);
    }

    ScopedLock lock(m_Mutex);
    m_UsedBytes += size;
    m_BookkeepingBytes += length - size;
    m_ReservedBytes += length;
    m_NumAllocations++;
    UpdatePeak();
    return user;
}

void DebugAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    Header header;
    memcpy(&header, static_cast<char*>(p) - sizeof(Header), sizeof(Header));
    const size_t length = header.size + header.slack;
    {
        ScopedLock lock(m_Mutex);
        m_UsedBytes -= header.size;
        m_BookkeepingBytes -= header.slack;
        m_ReservedBytes -= length;
        m_NumAllocations--;
    }
    munmap(static_cast<char*>(p) - header.offset, length);
}

void* DebugAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    void* q = Allocate(size, alignment);
    if (p != nullptr && q != nullptr)
    {
        const size_t oldSize = GetBlockSize(p);
        memcpy(q, p, oldSize < size ? oldSize : size);
        Deallocate(p);
    }
    return q;
}

bool DebugAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    uint32_t tag;
    memcpy(&tag, static_cast<const char*>(p) - sizeof(uint32_t), sizeof(tag));
    return tag == kTag;
}

size_t DebugAllocator::GetBlockSize(const void* p) const
{
    if (p == nullptr)
        return 0;
    Header header;
    memcpy(&header, static_cast<const char*>(p) - sizeof(Header), sizeof(Header));
    return header.size;
}
