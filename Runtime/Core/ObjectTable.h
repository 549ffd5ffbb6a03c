#pragma once

#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Services/Threads/SlottedReadWriteLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

class Object;

// The map from instance ID to object: a dense_hash_map with Jenkins' integer
// mix, empty key -1 and deleted key -2. The map's own resizing is switched
// off; the table sizes it itself before each insertion: it shrinks when
// erasures left fewer than one fifth of the buckets live, then rebuilds
// without the deleted entries when live and deleted ones would exceed half of
// the buckets; never below 32 buckets. Writers hold the object-table mutex;
// the table's own reader-writer lock keeps lookups from other threads safe
// while the loading thread inserts and rebuilds. Lookups far outnumber
// changes and come from several threads at once: the lock gives each thread
// a reader slot of its own, and a lookup first reads without the lock and
// keeps the answer when no writer came meanwhile.
class ObjectTable
{
public:
    static constexpr size_t kInitialBucketCount = 131072;
    static constexpr size_t kMinimumBucketCount = 32;
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;

    // The bucket count is rounded up to a power of two of at least 32.
    explicit ObjectTable(size_t bucketCount = kInitialBucketCount);
    ~ObjectTable();
    ObjectTable(const ObjectTable&) = delete;
    ObjectTable& operator=(const ObjectTable&) = delete;

    // An ID that is already present keeps its first object (false).
    bool Insert(int32_t instanceID, Object* object);
    // Erases the entry only when it maps to this object.
    void Erase(int32_t instanceID, const Object* object);
    // Null for an absent ID. Inline: lookups are the engine's most frequent
    // call into the table, and the lock-free path is a handful of loads.
    Object* Find(int32_t instanceID) const
    {
        Object* object;
        if (FindWithoutLock(instanceID, object))
            return object;
        return FindLocked(instanceID);
    }
    // The lookup without taking the lock: false when it cannot answer (a
    // writer at work, a thread that cannot read so, or the ID not met on its
    // probe path), and Find then takes the lock.
    bool FindWithoutLock(int32_t instanceID, Object*& outObject) const;
    // FindWithoutLock, except that on a thread without a reader slot yet it
    // is false (Find gives the thread one): it then calls nothing, so that a
    // caller that inlines it saves no registers around it.
    bool TryFindWithoutLock(int32_t instanceID, Object*& outObject) const;
    bool Contains(int32_t instanceID) const;

    size_t GetBucketCount() const;
    // Live entries.
    size_t GetCount() const;
    // Grows with every erasure: holders of many instance IDs skip looking
    // them up again while it has not moved (an ID can only change object
    // after an erasure).
    uint64_t GetEraseCount() const { return m_EraseCount.load(std::memory_order_acquire); }

    // Calls function(instanceID, object) for every live entry, in bucket
    // order. The function must not change the table.
    template <class Function> void ForEach(Function function) const
    {
        ReadLockScope lock(m_Lock);
        if (m_DeletedBuckets == nullptr)
            return;
        for (Map::const_iterator it = m_Map.begin(); it != m_Map.end(); ++it)
            function(it->first, it->second);
    }

private:
    // The STL-labelled allocator, except that the first allocation after a
    // reservation takes the reserved block: a rebuild gets its memory before
    // it touches the map, so running out of memory fails the rebuild, not
    // the map.
    template <class T> class BucketAllocator : public DenseHashMapAllocator<T, kMemSTL>
    {
    public:
        template <class U> struct rebind
        {
            typedef BucketAllocator<U> other;
        };

        explicit BucketAllocator(void** reserved) : m_Reserved(reserved) {}
        template <class U> BucketAllocator(const BucketAllocator<U>& other) : m_Reserved(other.m_Reserved) {}

        T* allocate(size_t n)
        {
            if (void* block = *m_Reserved)
            {
                *m_Reserved = nullptr;
                return static_cast<T*>(block);
            }
            return DenseHashMapAllocator<T, kMemSTL>::allocate(n);
        }

    private:
        template <class U> friend class BucketAllocator;
        void** m_Reserved;
    };

    typedef std::pair<const int32_t, Object*> Entry;
    typedef google::dense_hash_map<int32_t, Object*, JenkinsIntegerHasher, std::equal_to<int32_t>,
                                   BucketAllocator<Entry>>
        Map;

    // A bucket array's address leaves its low six bits free for the base-2
    // logarithm of its bucket count, so that lock-free lookups read both in
    // one load.
    static constexpr size_t kBucketAlignment = 64;
    static constexpr uintptr_t kBucketShiftBits = kBucketAlignment - 1;
    static_assert(alignof(Entry) <= kBucketAlignment, "bucket arrays are 64-byte aligned");

    Object* FindLocked(int32_t instanceID) const;
    // The probes of a lock-free lookup, after the reading began.
    bool ProbeWithoutLock(int32_t instanceID, uint32_t ticket, Object*& outObject) const;

    // Position of an entry in the bucket array.
    size_t BucketIndex(const Entry& entry) const;
    // 0 while no rebuild has succeeded yet.
    size_t GetBucketCountUnlocked() const;
    void PrepareForInsertion();
    // Moves the live entries into a map of exactly bucketCount buckets; false
    // (table unchanged) when out of memory.
    bool Rebuild(size_t bucketCount);

    void* m_ReservedBuckets;
    Map m_Map;
    // One bit per bucket that holds the deleted key: the map does not say
    // whether an insertion reused such a bucket or took an empty one. Null
    // until the first rebuild gave the map its buckets.
    uint64_t* m_DeletedBuckets;
    // Live and deleted entries.
    size_t m_Elements;
    size_t m_Deleted;
    // Set by an erasure: the next insertion considers shrinking.
    bool m_ConsiderShrink;
    mutable SlottedReadWriteLock m_Lock;
    // The map's buckets with the logarithm of their count in the low bits,
    // as lock-free lookups see them; changed only under the write lock, and
    // an array they leave is freed only after those lookups are done with it.
    std::atomic<uintptr_t> m_ReadBuckets{0};
    std::atomic<uint64_t> m_EraseCount{0};
};

// The lock-free lookup reads buckets that a writer may be changing: as
// atomics, so that the compiler reads each once, and, for the thread
// sanitizer, unwatched (the answer is thrown away when a writer came).
#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#define CORVA_IGNORE_READS_BEGIN() AnnotateIgnoreReadsBegin(__FILE__, __LINE__)
#define CORVA_IGNORE_READS_END() AnnotateIgnoreReadsEnd(__FILE__, __LINE__)
#else
#define CORVA_IGNORE_READS_BEGIN()
#define CORVA_IGNORE_READS_END()
#endif

inline bool ObjectTable::FindWithoutLock(int32_t instanceID, Object*& outObject) const
{
    uint32_t ticket;
    if (instanceID == kEmptyKey || instanceID == kDeletedKey || !m_Lock.BeginOptimisticRead(ticket))
        return false;
    return ProbeWithoutLock(instanceID, ticket, outObject);
}

inline bool ObjectTable::TryFindWithoutLock(int32_t instanceID, Object*& outObject) const
{
    uint32_t ticket;
    if (instanceID == kEmptyKey || instanceID == kDeletedKey || !m_Lock.TryBeginOptimisticRead(ticket))
        return false;
    return ProbeWithoutLock(instanceID, ticket, outObject);
}

inline bool ObjectTable::ProbeWithoutLock(int32_t instanceID, uint32_t ticket, Object*& outObject) const
{
    // Array and count come from one load: they always belong together.
    const uintptr_t read = m_ReadBuckets.load(std::memory_order_relaxed);
    const Entry* buckets = reinterpret_cast<const Entry*>(read & ~kBucketShiftBits);
    const size_t mask = (size_t(1) << (read & kBucketShiftBits)) - 1;
    Object* object = nullptr;
    bool found = false;
    if (buckets != nullptr)
    {
        CORVA_IGNORE_READS_BEGIN();
        // The map's own probe sequence: hash, then steps of 1, 2, 3, ...
        size_t index = JenkinsIntegerHasher()(instanceID) & mask;
        for (size_t probes = 1; probes <= mask + 1; ++probes)
        {
            const int32_t key = __atomic_load_n(&buckets[index].first, __ATOMIC_RELAXED);
            if (key == instanceID)
            {
                object = __atomic_load_n(&buckets[index].second, __ATOMIC_RELAXED);
                found = true;
                break;
            }
            if (key == kEmptyKey)
                break;
            index = (index + probes) & mask;
        }
        CORVA_IGNORE_READS_END();
    }
    if (!m_Lock.EndOptimisticRead(ticket) || !found)
        return false;
    outObject = object;
    return true;
}

namespace ObjectTableInstance
{
// Set between CreateObjectTable and DestroyObjectTable.
inline std::atomic<ObjectTable*> s_Table{nullptr};
} // namespace ObjectTableInstance

// The process-wide table, between the object model's runtime initialisation
// and its cleanup; null outside.
inline ObjectTable* GetObjectTable()
{
    return ObjectTableInstance::s_Table.load(std::memory_order_acquire);
}
void CreateObjectTable();
// Frees the table; the objects in it are not destroyed.
void DestroyObjectTable();
