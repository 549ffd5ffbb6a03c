/*
 * Issues handles from a table whose free entries form a linked list, and recognises stale ones by
 * their generation.
 */
#include "Runtime/Core/Containers/HandleAllocator.h"

HandleAllocator::HandleAllocator(MemLabel label) : m_Entries(label), m_FreeHead(1)
{
    m_Entries.push_back(kIndexMask);
}

HandleAllocator::Handle HandleAllocator::Allocate()
{
    uint32_t index = static_cast<uint32_t>(m_FreeHead);
    // The list's tail points one past the table, so reaching it appends an entry. The first call
    // returns 0x01000001; freeing and allocating again gives 0x02000001.
    if (index == m_Entries.size())
        m_Entries.push_back(index + 1);
    uint32_t entry = m_Entries[index];
    m_FreeHead = static_cast<int32_t>(entry & kIndexMask);
    // Wraps from 255 to 0.
    uint32_t generation = ((entry >> 24) + 1) & 0xFF;
    Handle handle = index | (generation << 24);
    m_Entries[index] = handle;
    return handle;
}

void HandleAllocator::FreeIndex(uint32_t index)
{
    // Keeps the generation, so the next Allocate can step it.
    m_Entries[index] = (m_Entries[index] & ~kIndexMask) | static_cast<uint32_t>(m_FreeHead);
    m_FreeHead = static_cast<int32_t>(index);
}

bool HandleAllocator::IsValid(Handle handle) const
{
    uint32_t index = handle & kIndexMask;
    return index < m_Entries.size() && m_Entries[index] == handle;
}

void HandleAllocator::FreeAll()
{
    for (uint32_t i = 1; i < m_Entries.size(); ++i)
        if ((m_Entries[i] & kIndexMask) == i)
            FreeIndex(i);
}

void HandleAllocator::Destroy()
{
    m_Entries.clear_dealloc();
    m_FreeHead = -1;
}
