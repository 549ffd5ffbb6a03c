#include "Runtime/Serialization/SerializeTraits.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Strings/CommonStringLookup.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <cstring>

namespace
{
// The reference type names made so far; type trees and converting readers
// keep pointers to them, so they live until the runtime cleanup.
Mutex s_PPtrNamesMutex;
dynamic_array<char*>* s_PPtrNames = nullptr;

void FreePPtrNames(void*)
{
    ScopedLock lock(s_PPtrNamesMutex);
    if (s_PPtrNames == nullptr)
        return;
    for (char* name : *s_PPtrNames)
        CORVA_FREE(kMemSerialization, name);
    CORVA_DELETE(s_PPtrNames, kMemSerialization);
    s_PPtrNames = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PPtrNamesCleanup(nullptr, &FreePPtrNames);
} // namespace

const char* PPtrTypeString(const char* className)
{
    const size_t length = std::strlen(className) + 6; // "PPtr<" and ">"
    char local[128];
    core::string longName(kMemTempAlloc);
    char* text = local;
    if (length + 1 > sizeof(local))
    {
        longName.resize(length);
        text = longName.mutable_data();
    }
    std::memcpy(text, "PPtr<", 5);
    std::memcpy(text + 5, className, length - 6);
    text[length - 1] = '>';
    text[length] = '\0';

    // The common reference types compare by pointer.
    if (const char* common = FindCommonString(text))
        return common;
    const int32_t offset = FindCommonStringOffset(text);
    if (offset >= 0)
        return CommonStringTable + offset;

    ScopedLock lock(s_PPtrNamesMutex);
    if (s_PPtrNames == nullptr)
        s_PPtrNames = CORVA_NEW(dynamic_array<char*>, kMemSerialization)(kMemSerialization);
    for (char* name : *s_PPtrNames)
        if (std::strcmp(name, text) == 0)
            return name;
    char* copy = static_cast<char*>(CORVA_MALLOC(kMemSerialization, length + 1));
    std::memcpy(copy, text, length + 1);
    s_PPtrNames->push_back(copy);
    return copy;
}

int32_t PPtrFileReferenceToInstanceID(int32_t fileID, int64_t pathID)
{
    return LocalIdentifierToInstanceID(fileID, pathID);
}

void PPtrInstanceIDToFileReference(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    LocalSerializedObjectIdentifier identifier;
    InstanceIDToLocalIdentifier(instanceID, identifier);
    fileID = identifier.localSerializedFileIndex;
    pathID = identifier.localIdentifierInFile;
}
