#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/ObjectTableSerial.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace
{
// -1 and -2 are the empty and deleted keys: never an object's ID.
bool IsReservedID(int32_t instanceID)
{
    return instanceID == ObjectTable::kEmptyKey || instanceID == ObjectTable::kDeletedKey;
}

// Bucket arrays beyond this would not fit an allocation size.
constexpr size_t kLargestBucketCount = SIZE_MAX / 16 / 2 + 1;

size_t ValidBucketCount(size_t requested)
{
    size_t count = ObjectTable::kMinimumBucketCount;
    while (count < requested && count < kLargestBucketCount)
        count *= 2;
    return count;
}

constexpr uint64_t BucketBit(size_t index)
{
    return uint64_t(1) << (index % 64);
}
} // namespace

// Until the first successful rebuild the map has no buckets: the guards below
// keep it untouched, and the first insertion tries again.
ObjectTable::ObjectTable(size_t bucketCount)
    : m_ReservedBuckets(nullptr),
      m_Map(0, JenkinsIntegerHasher(), std::equal_to<int32_t>(), BucketAllocator<Entry>(&m_ReservedBuckets)),
      m_DeletedBuckets(nullptr), m_Elements(0), m_Deleted(0), m_ConsiderShrink(false)
{
    Rebuild(ValidBucketCount(bucketCount));
}

ObjectTable::~ObjectTable()
{
    FreeWithLabel(m_DeletedBuckets, kMemSTL);
}

size_t ObjectTable::BucketIndex(const Entry& entry) const
{
    return static_cast<size_t>(&entry - &*m_Map.begin(size_t(0)));
}

// A new map's deleted key is unset until set_deleted_key, whose copy path
// (taken only when entries were deleted) GCC cannot rule out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
bool ObjectTable::Rebuild(size_t bucketCount)
{
    static_assert(sizeof(Entry) == 16, "buckets are {ID, pointer}");
    const size_t words = (bucketCount + 63) / 64;
    void* buckets = AllocateWithLabel(bucketCount * sizeof(Entry), kBucketAlignment, kMemSTL,
                                      kAllocateOptionReturnNullIfOutOfMemory, "", 0);
    uint64_t* deleted = static_cast<uint64_t*>(AllocateWithLabel(
        words * sizeof(uint64_t), kDefaultMemoryAlignment, kMemSTL, kAllocateOptionReturnNullIfOutOfMemory, "", 0));
    if (buckets == nullptr || deleted == nullptr)
    {
        FreeWithLabel(buckets, kMemSTL);
        FreeWithLabel(deleted, kMemSTL);
        CORVA_REPORT_RETURN(false, kLogModeError,
                            "The object table could not be rebuilt with %zu buckets: out of memory.", bucketCount);
    }
    std::memset(deleted, 0, words * sizeof(uint64_t));

    // The largest expected size that still gives exactly bucketCount buckets.
    Map map(bucketCount / 2 - 1, JenkinsIntegerHasher(), std::equal_to<int32_t>(),
            BucketAllocator<Entry>(&m_ReservedBuckets));
    // No shrinking and no growth before the map is full: PrepareForInsertion
    // chooses every size, and a rebuild that failed must not be retried
    // inside the map, whose allocations cannot fail softly.
    map.set_resizing_parameters(0.0f, 1.0f);
    map.set_deleted_key(kDeletedKey);
    m_ReservedBuckets = buckets;
    map.set_empty_key(kEmptyKey);
    assert(m_ReservedBuckets == nullptr && map.bucket_count() == bucketCount);
    if (m_Map.size() != 0)
        for (Map::const_iterator it = m_Map.begin(); it != m_Map.end(); ++it)
            map.insert(*it);

    m_Map.swap(map);
    m_ReadBuckets.store(reinterpret_cast<uintptr_t>(&*m_Map.begin(size_t(0))) | uintptr_t(__builtin_ctzll(bucketCount)),
                        std::memory_order_relaxed);
    // The old buckets go when the old map does, below.
    if (map.bucket_count() != 0)
        m_Lock.WaitForOptimisticReaders();
    FreeWithLabel(m_DeletedBuckets, kMemSTL);
    m_DeletedBuckets = deleted;
    m_Elements = m_Map.size();
    m_Deleted = 0;
    return true;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void ObjectTable::PrepareForInsertion()
{
    const size_t buckets = GetBucketCountUnlocked();
    const size_t live = m_Elements - m_Deleted;
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        if (live * 5 < buckets && buckets > kMinimumBucketCount)
        {
            size_t size = buckets / 2;
            while (size > kMinimumBucketCount && live * 5 < size)
                size /= 2;
            Rebuild(size);
        }
    }
    // Deleted entries count: they lengthen the probe paths until a rebuild drops them.
    if ((m_Elements + 1) * 2 > GetBucketCountUnlocked())
    {
        size_t size = kMinimumBucketCount;
        while ((live + 1) * 2 >= size)
            size *= 2;
        Rebuild(size);
    }
}

bool ObjectTable::Insert(int32_t instanceID, Object* object)
{
    if (IsReservedID(instanceID))
        return false;
    WriteLockScope lock(m_Lock);
    PrepareForInsertion();
    // A failed rebuild leaves the table as it was: refuse rather than fill it up.
    const size_t buckets = GetBucketCountUnlocked();
    if (m_Elements + 1 >= buckets)
        CORVA_REPORT_RETURN(false, kLogModeError, "The object table is full; instance ID %d was not registered.",
                            instanceID);

    const std::pair<Map::iterator, bool> result = m_Map.insert(Entry(instanceID, object));
    assert(m_Map.bucket_count() == buckets && "the map resized itself");
    if (!result.second)
        return false;
    // The map takes the first deleted bucket on the probe path, else an empty one.
    const size_t index = BucketIndex(*result.first);
    uint64_t& word = m_DeletedBuckets[index / 64];
    if (word & BucketBit(index))
    {
        word &= ~BucketBit(index);
        --m_Deleted;
    }
    else
        ++m_Elements;
    return true;
}

void ObjectTable::Erase(int32_t instanceID, const Object* object)
{
    if (IsReservedID(instanceID))
        return;
    WriteLockScope lock(m_Lock);
    if (m_DeletedBuckets == nullptr)
        return;
    Map::iterator it = m_Map.find(instanceID);
    if (it == m_Map.end() || it->second != object)
        return;
    const size_t index = BucketIndex(*it);
    m_Map.erase(it);
    m_DeletedBuckets[index / 64] |= BucketBit(index);
    ++m_Deleted;
    m_ConsiderShrink = true;
    m_EraseCount.fetch_add(1, std::memory_order_release);
}

Object* ObjectTable::FindLocked(int32_t instanceID) const
{
    if (IsReservedID(instanceID))
        return nullptr;
    ReadLockScope lock(m_Lock);
    if (m_DeletedBuckets == nullptr)
        return nullptr;
    Map::const_iterator it = m_Map.find(instanceID);
    return it != m_Map.end() ? it->second : nullptr;
}

bool ObjectTable::Contains(int32_t instanceID) const
{
    if (IsReservedID(instanceID))
        return false;
    ReadLockScope lock(m_Lock);
    return m_DeletedBuckets != nullptr && m_Map.find(instanceID) != m_Map.end();
}

size_t ObjectTable::GetBucketCountUnlocked() const
{
    return m_DeletedBuckets != nullptr ? m_Map.bucket_count() : 0;
}

size_t ObjectTable::GetBucketCount() const
{
    ReadLockScope lock(m_Lock);
    return GetBucketCountUnlocked();
}

size_t ObjectTable::GetCount() const
{
    ReadLockScope lock(m_Lock);
    return m_Map.size();
}

namespace
{
std::atomic<uint64_t> s_ObjectTableSerial{0};
} // namespace

uint64_t GetObjectTableSerial()
{
    return s_ObjectTableSerial.load(std::memory_order_acquire);
}

void CreateObjectTable()
{
    if (GetObjectTable() != nullptr)
        return;
    s_ObjectTableSerial.fetch_add(1, std::memory_order_acq_rel);
    ObjectTableInstance::s_Table.store(CORVA_NEW(ObjectTable, kMemBaseObject)(), std::memory_order_release);
}

void DestroyObjectTable()
{
    ObjectTable* table = ObjectTableInstance::s_Table.exchange(nullptr, std::memory_order_acq_rel);
    CORVA_DELETE(table, kMemBaseObject);
}
