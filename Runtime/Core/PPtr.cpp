#include "Runtime/Core/PPtr.h"

#include "Runtime/Core/ObjectTable.h"

Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (ObjectTable* table = GetObjectTable())
        if (Object* object = table->Find(instanceID))
            return object;
    return LoadPersistentObject(instanceID);
}
