/*
 * Keeps a size for each inserted pointer and answers membership and size queries under one mutex.
 * Insert, Find and Remove hold the lock for their whole run, while Contains and SizeOf go through
 * Find and take no lock themselves. An entry whose pointer is null is an empty slot and ends a
 * probe, so null cannot be a member, and Remove has to close the hole it makes.
 */
#pragma once

#include "Runtime/Services/Threads/Mutex.h"

#include <cstdint>
#include <cstdlib>

// A set of pointers with a size each: an open-addressing hash table (linear
// probing, backward-shift deletion) under its own lock. Its storage comes
// from the platform heap directly, never from the engine's allocators, so
// the allocators can use it. Constant-initialisable.
class PointerTable
{
public:
    constexpr PointerTable() = default;
    ~PointerTable() { free(m_Entries); }
    PointerTable(const PointerTable&) = delete;
    PointerTable& operator=(const PointerTable&) = delete;

    // False when the table cannot grow.
    bool Insert(const void* p, size_t size)
    {
        ScopedLock lock(m_Mutex);
        // Grows before the table is more than three quarters full: with 256 slots the 192nd member
        // still fits (768 > 768 is false) and the 193rd doubles the table. The slots left empty
        // are what ends the probe loops. At capacity 0 the test is 4 > 0, so the first insert
        // allocates the storage.
        if ((m_Count + 1) * 4 > m_Capacity * 3 && !Grow())
            return false;
        // Equal pointers are not looked for: a pointer inserted twice would take two slots, so
        // callers insert it once.
        size_t i = Slot(p);
        while (m_Entries[i].pointer != nullptr)
            i = (i + 1) & (m_Capacity - 1);
        m_Entries[i] = Entry{p, size};
        m_Count++;
        return true;
    }

    bool Contains(const void* p) { return Find(p, nullptr); }
    // The recorded size, 0 when absent.
    size_t SizeOf(const void* p)
    {
        size_t size = 0;
        Find(p, &size);
        return size;
    }

    bool Find(const void* p, size_t* size)
    {
        ScopedLock lock(m_Mutex);
        if (m_Capacity == 0)
            return false;
        for (size_t i = Slot(p); m_Entries[i].pointer != nullptr; i = (i + 1) & (m_Capacity - 1))
        {
            if (m_Entries[i].pointer == p)
            {
                if (size != nullptr)
                    *size = m_Entries[i].size;
                return true;
            }
        }
        return false;
    }

    bool Remove(const void* p)
    {
        ScopedLock lock(m_Mutex);
        if (m_Capacity == 0)
            return false;
        size_t i = Slot(p);
        while (m_Entries[i].pointer != p)
        {
            if (m_Entries[i].pointer == nullptr)
                return false;
            i = (i + 1) & (m_Capacity - 1);
        }
        // Shift later members of the probe run back into the hole.
        size_t hole = i;
        for (size_t j = (i + 1) & (m_Capacity - 1); m_Entries[j].pointer != nullptr; j = (j + 1) & (m_Capacity - 1))
        {
            const size_t home = Slot(m_Entries[j].pointer);
            // An entry may move into the hole only if the hole is not before its home slot. With
            // the hole at 6 and an entry at 8, home 5 gives 3 >= 2 and it moves; home 7 gives 1 >=
            // 2 and it stays, since a probe starting at 7 would miss it at 6.
            if (((j - home) & (m_Capacity - 1)) >= ((j - hole) & (m_Capacity - 1)))
            {
                m_Entries[hole] = m_Entries[j];
                hole = j;
            }
        }
        m_Entries[hole] = Entry{nullptr, 0};
        m_Count--;
        return true;
    }

private:
    struct Entry
    {
        const void* pointer;
        size_t size;
    };

    size_t Slot(const void* p) const
    {
        uint64_t h = reinterpret_cast<uintptr_t>(p) >> 4;
        h *= 0x9E3779B97F4A7C15ull;
        // The mask stands in for a modulo, which needs a power-of-two capacity: Grow starts at 256
        // and doubles.
        return static_cast<size_t>(h >> 20) & (m_Capacity - 1);
    }

    bool Grow()
    {
        const size_t oldCapacity = m_Capacity;
        Entry* oldEntries = m_Entries;
        const size_t capacity = oldCapacity ? oldCapacity * 2 : 256;
        // Zeroed memory is a table of empty slots. On failure the old table is still in place and
        // intact.
        Entry* entries = static_cast<Entry*>(calloc(capacity, sizeof(Entry)));
        if (entries == nullptr)
            return false;
        m_Entries = entries;
        // Set before the entries move, because Slot masks with it.
        m_Capacity = capacity;
        for (size_t k = 0; k < oldCapacity; ++k)
        {
            if (oldEntries[k].pointer == nullptr)
                continue;
            size_t i = Slot(oldEntries[k].pointer);
            while (m_Entries[i].pointer != nullptr)
                i = (i + 1) & (m_Capacity - 1);
            m_Entries[i] = oldEntries[k];
        }
        free(oldEntries);
        return true;
    }

    Mutex m_Mutex;
    Entry* m_Entries = nullptr;
    size_t m_Capacity = 0;
    size_t m_Count = 0;
};
