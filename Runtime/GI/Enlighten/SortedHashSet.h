#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Hashing/SpookyHash.h"

#include <algorithm>
#include <cstring>

// The key of a record: its first 16 bytes, as a Hash128 (first word, then
// second). Records are plain values that start with such a key.
template <class Record> inline Hash128 GetSortedHashKey(const Record& record)
{
    static_assert(sizeof(Record) >= sizeof(Hash128), "a record starts with its 16-byte key");
    Hash128 key;
    std::memcpy(key.u64, &record, sizeof(key.u64));
    return key;
}

// A set of records sorted by key. Insertions append; the first read after
// one sorts and drops repeated keys. The content hash (running SpookyHash of
// the keys in order, seeds 0) is recomputed only when stale; two sets are
// equal when their content hashes are.
template <class Record> class SortedHashSet
{
public:
    explicit SortedHashSet(MemLabel label = kMemGI) : m_Records(label) {}

    void Insert(const Record& record)
    {
        m_Records.push_back(record);
        m_NeedsSort = true;
        m_HashStale = true;
    }
    void Clear()
    {
        m_Records.clear();
        m_NeedsSort = false;
        m_HashStale = true;
    }
    // Marks the set for sorting and rehashing (after edits in place).
    void MarkDirty()
    {
        m_NeedsSort = true;
        m_HashStale = true;
    }
    const dynamic_array<Record>& GetSorted() const
    {
        Sort();
        return m_Records;
    }
    size_t size() const { return GetSorted().size(); }
    bool empty() const { return GetSorted().empty(); }
    // The record with the key, or null.
    const Record* Find(const Hash128& key) const
    {
        const dynamic_array<Record>& records = GetSorted();
        const auto at = std::lower_bound(records.begin(), records.end(), key, [](const Record& r, const Hash128& k)
                                         { return GetSortedHashKey(r) < k; });
        return at != records.end() && GetSortedHashKey(*at) == key ? &*at : nullptr;
    }
    Hash128 GetContentHash() const
    {
        Sort();
        if (m_HashStale)
        {
            Hash128 hash;
            for (const Record& record : m_Records)
            {
                const Hash128 key = GetSortedHashKey(record);
                SpookyHash128(key.u64, sizeof(key.u64), &hash.u64[0], &hash.u64[1]);
            }
            m_Hash = hash;
            m_HashStale = false;
        }
        return m_Hash;
    }
    // Removes the records with the keys (each found by binary search; the
    // found positions are refilled from the end of the array).
    void Erase(const dynamic_array<Hash128>& keys)
    {
        Sort();
        dynamic_array<size_t> positions(kMemTempAlloc);
        for (const Hash128& key : keys)
            if (const Record* found = Find(key))
                positions.push_back(size_t(found - m_Records.data()));
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (size_t i = positions.size(); i-- > 0;)
        {
            m_Records[positions[i]] = m_Records.back();
            m_Records.pop_back();
        }
        if (!positions.empty())
            MarkDirty();
    }

    // Walks both sets once: keys only in the old set go to removed, keys
    // only in the new set to added; answers the sum of both counts.
    template <class OldRecord, class NewRecord>
    static size_t Difference(const SortedHashSet<OldRecord>& oldSet, const SortedHashSet<NewRecord>& newSet,
                             dynamic_array<OldRecord>& removed, dynamic_array<NewRecord>& added)
    {
        const dynamic_array<OldRecord>& a = oldSet.GetSorted();
        const dynamic_array<NewRecord>& b = newSet.GetSorted();
        size_t i = 0, j = 0;
        while (i < a.size() || j < b.size())
        {
            if (j == b.size() || (i < a.size() && GetSortedHashKey(a[i]) < GetSortedHashKey(b[j])))
                removed.push_back(a[i++]);
            else if (i == a.size() || GetSortedHashKey(b[j]) < GetSortedHashKey(a[i]))
                added.push_back(b[j++]);
            else
                ++i, ++j;
        }
        return removed.size() + added.size();
    }

private:
    void Sort() const
    {
        if (!m_NeedsSort)
            return;
        std::sort(m_Records.begin(), m_Records.end(), [](const Record& x, const Record& y)
                  { return GetSortedHashKey(x) < GetSortedHashKey(y); });
        m_Records.erase(std::unique(m_Records.begin(), m_Records.end(), [](const Record& x, const Record& y)
                                    { return GetSortedHashKey(x) == GetSortedHashKey(y); }),
                        m_Records.end());
        m_NeedsSort = false;
    }

    mutable dynamic_array<Record> m_Records;
    mutable bool m_NeedsSort = false;
    mutable Hash128 m_Hash;
    mutable bool m_HashStale = true;
};
