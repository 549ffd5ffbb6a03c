#include "Runtime/Core/PPtr.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Serialization/CommonString.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstdio>
#include <cstring>

namespace
{
Mutex s_PPtrTypeNameMutex;
const PPtrTypeName* s_PPtrTypeNames = nullptr;
} // namespace

const PPtrTypeName* GetPPtrTypeName(const char* className)
{
    ScopedLock lock(s_PPtrTypeNameMutex);
    const PPtrTypeName* head = s_PPtrTypeNames;
    for (const PPtrTypeName* name = head; name != nullptr; name = name->next)
        if (name->className == className)
            return name;

    const size_t length = std::strlen(className) + sizeof("PPtr<>");
    char* text = static_cast<char*>(CORVA_MALLOC(kMemPermanent, length));
    std::snprintf(text, length, "PPtr<%s>", className);
    PPtrTypeName* name = static_cast<PPtrTypeName*>(CORVA_MALLOC(kMemPermanent, sizeof(PPtrTypeName)));
    name->className = className;
    name->typeString = text;
    // The common names are compared as pointers into the table.
    const int32_t common = FindCommonStringOffset(text);
    if (common >= 0)
    {
        name->typeString = CommonStringTable + common;
        CORVA_FREE(kMemPermanent, text);
    }
    name->next = head;
    s_PPtrTypeNames = name;
    return name;
}

Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (ObjectTable* table = GetObjectTable())
        if (Object* object = table->Find(instanceID))
            return object;
    return LoadPersistentObject(instanceID);
}
