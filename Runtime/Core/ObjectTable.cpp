#include "Runtime/Core/ObjectTable.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>

namespace
{
std::atomic<ObjectTable*> s_ObjectTable{nullptr};

// -1 and -2 are the empty and deleted keys: never an object's ID.
bool IsReservedID(int32_t instanceID)
{
    return instanceID == ObjectTable::kEmptyKey || instanceID == ObjectTable::kDeletedKey;
}

size_t ValidBucketCount(size_t requested)
{
    size_t count = ObjectTable::kMinimumBucketCount;
    while (count < requested)
        count *= 2;
    return count;
}
} // namespace

ObjectTable::ObjectTable(size_t bucketCount)
    : m_Buckets(nullptr), m_BucketCount(0), m_Elements(0), m_Deleted(0), m_ConsiderShrink(false)
{
    const size_t count = ValidBucketCount(bucketCount);
    m_Buckets = AllocateBuckets(count);
    if (m_Buckets != nullptr)
        m_BucketCount = count;
}

ObjectTable::~ObjectTable()
{
    FreeWithLabel(m_Buckets, kMemSTL);
}

ObjectTable::Bucket* ObjectTable::AllocateBuckets(size_t count)
{
    Bucket* buckets = static_cast<Bucket*>(
        AllocateWithLabel(count * sizeof(Bucket), kDefaultMemoryAlignment, kMemSTL, kAllocateOptionNone, "", 0));
    if (buckets != nullptr)
        for (size_t i = 0; i < count; ++i)
            buckets[i] = Bucket{kEmptyKey, nullptr};
    return buckets;
}

size_t ObjectTable::FindBucket(int32_t instanceID) const
{
    if (m_BucketCount == 0)
        return 0;
    const size_t mask = m_BucketCount - 1;
    size_t position = JenkinsIntegerHash(static_cast<uint32_t>(instanceID)) & mask;
    for (size_t probe = 1; probe <= m_BucketCount; ++probe)
    {
        const int32_t key = m_Buckets[position].key;
        if (key == instanceID)
            return position;
        if (key == kEmptyKey)
            break;
        position = (position + probe) & mask;
    }
    return m_BucketCount;
}

bool ObjectTable::Rebuild(size_t bucketCount)
{
    Bucket* buckets = AllocateBuckets(bucketCount);
    if (buckets == nullptr)
        return false;
    const size_t mask = bucketCount - 1;
    for (size_t i = 0; i < m_BucketCount; ++i)
    {
        const Bucket& entry = m_Buckets[i];
        if (entry.key == kEmptyKey || entry.key == kDeletedKey)
            continue;
        size_t position = JenkinsIntegerHash(static_cast<uint32_t>(entry.key)) & mask;
        for (size_t probe = 1; buckets[position].key != kEmptyKey; ++probe)
            position = (position + probe) & mask;
        buckets[position] = entry;
    }
    FreeWithLabel(m_Buckets, kMemSTL);
    m_Buckets = buckets;
    m_BucketCount = bucketCount;
    m_Elements -= m_Deleted;
    m_Deleted = 0;
    return true;
}

void ObjectTable::PrepareForInsertion()
{
    const size_t live = m_Elements - m_Deleted;
    if (m_ConsiderShrink)
    {
        m_ConsiderShrink = false;
        if (live * 5 < m_BucketCount && m_BucketCount > kMinimumBucketCount)
        {
            size_t size = m_BucketCount / 2;
            while (size > kMinimumBucketCount && live * 5 < size)
                size /= 2;
            Rebuild(size);
        }
    }
    // Deleted entries count: they lengthen the probe paths until a rebuild drops them.
    if ((m_Elements + 1) * 2 > m_BucketCount)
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
    if (m_Elements + 1 >= m_BucketCount)
        CORVA_REPORT_RETURN(false, kLogModeError, "The object table is full; instance ID %d was not registered.",
                            instanceID);

    const size_t mask = m_BucketCount - 1;
    size_t position = JenkinsIntegerHash(static_cast<uint32_t>(instanceID)) & mask;
    size_t firstDeleted = m_BucketCount;
    for (size_t probe = 1;; ++probe)
    {
        const int32_t key = m_Buckets[position].key;
        if (key == instanceID)
            return false;
        if (key == kEmptyKey)
            break;
        if (key == kDeletedKey && firstDeleted == m_BucketCount)
            firstDeleted = position;
        position = (position + probe) & mask;
    }
    if (firstDeleted != m_BucketCount)
    {
        position = firstDeleted;
        --m_Deleted;
    }
    else
        ++m_Elements;
    m_Buckets[position] = Bucket{instanceID, object};
    return true;
}

void ObjectTable::Erase(int32_t instanceID, const Object* object)
{
    if (IsReservedID(instanceID))
        return;
    WriteLockScope lock(m_Lock);
    const size_t position = FindBucket(instanceID);
    if (position == m_BucketCount || m_Buckets[position].value != object)
        return;
    m_Buckets[position] = Bucket{kDeletedKey, nullptr};
    ++m_Deleted;
    m_ConsiderShrink = true;
}

Object* ObjectTable::Find(int32_t instanceID) const
{
    if (IsReservedID(instanceID))
        return nullptr;
    ReadLockScope lock(m_Lock);
    const size_t position = FindBucket(instanceID);
    return position != m_BucketCount ? m_Buckets[position].value : nullptr;
}

bool ObjectTable::Contains(int32_t instanceID) const
{
    if (IsReservedID(instanceID))
        return false;
    ReadLockScope lock(m_Lock);
    return FindBucket(instanceID) != m_BucketCount;
}

size_t ObjectTable::GetBucketCount() const
{
    ReadLockScope lock(m_Lock);
    return m_BucketCount;
}

size_t ObjectTable::GetCount() const
{
    ReadLockScope lock(m_Lock);
    return m_Elements - m_Deleted;
}

ObjectTable* GetObjectTable()
{
    return s_ObjectTable.load(std::memory_order_acquire);
}

void CreateObjectTable()
{
    if (GetObjectTable() == nullptr)
        s_ObjectTable.store(CORVA_NEW(ObjectTable, kMemBaseObject)(), std::memory_order_release);
}

void DestroyObjectTable()
{
    ObjectTable* table = s_ObjectTable.exchange(nullptr, std::memory_order_acq_rel);
    CORVA_DELETE(table, kMemBaseObject);
}
