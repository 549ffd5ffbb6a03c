#include "Runtime/Core/PPtr.h"

#include "Runtime/Core/ObjectTable.h"

namespace
{
// Everything but the lock-free hit, out of line so that the hit saves and
// restores no registers; a thread's first lookup comes here too.
[[gnu::noinline]] Object* ResolveInstanceIDSlow(ObjectTable* table, int32_t instanceID)
{
    if (table != nullptr)
        if (Object* object = table->Find(instanceID))
            return object;
    return LoadPersistentObject(instanceID);
}
} // namespace

Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    ObjectTable* table = GetObjectTable();
    Object* object;
    if (table != nullptr && table->TryFindWithoutLock(instanceID, object) && object != nullptr) [[likely]]
        return object;
    return ResolveInstanceIDSlow(table, instanceID);
}
