#include "Runtime/Core/ObjectTable.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>

namespace
{
std::atomic<ObjectTable*> s_ObjectTable{nullptr};

// -1 and -2 are the empty and deleted keys: never an object's ID.
bool IsReservedID(int32_t instanceID)
{
    return instanceID == -1 || instanceID == -2;
}
} // namespace

// The map is created for the largest element count that still fits the
// requested number of buckets below half occupancy.
ObjectTable::ObjectTable(size_t bucketCount) : m_Map(bucketCount >= 4 ? bucketCount / 2 - 1 : 0)
{
    m_Map.set_empty_key(-1);
    m_Map.set_deleted_key(-2);
}

bool ObjectTable::Insert(int32_t instanceID, Object* object)
{
    if (IsReservedID(instanceID))
        return false;
    WriteLockScope lock(m_Lock);
    return m_Map.insert(std::make_pair(instanceID, object)).second;
}

void ObjectTable::Erase(int32_t instanceID, const Object* object)
{
    if (IsReservedID(instanceID))
        return;
    WriteLockScope lock(m_Lock);
    Map::iterator it = m_Map.find(instanceID);
    if (it != m_Map.end() && it->second == object)
        m_Map.erase(it);
}

Object* ObjectTable::Find(int32_t instanceID) const
{
    if (IsReservedID(instanceID))
        return nullptr;
    ReadLockScope lock(m_Lock);
    Map::const_iterator it = m_Map.find(instanceID);
    return it != m_Map.end() ? it->second : nullptr;
}

bool ObjectTable::Contains(int32_t instanceID) const
{
    if (IsReservedID(instanceID))
        return false;
    ReadLockScope lock(m_Lock);
    return m_Map.find(instanceID) != m_Map.end();
}

size_t ObjectTable::GetBucketCount() const
{
    ReadLockScope lock(m_Lock);
    return m_Map.bucket_count();
}

size_t ObjectTable::GetCount() const
{
    ReadLockScope lock(m_Lock);
    return m_Map.size();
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
