#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

class Object;
struct TypeRecord;

// How CreateObjectFromType registers a new object in the object table.
enum ObjectCreationMode : int32_t
{
    // Register under the object-table mutex.
    kCreateObjectDefault = 0,
    // With a given instance ID the caller registers the object later (loading thread).
    kCreateObjectFromNonMainThread = 1,
    // The caller already holds the object-table mutex.
    kCreateObjectDefaultNoLock = 2,
};

typedef Object* (*TypeFactoryFunction)(MemLabel label, ObjectCreationMode mode);
typedef void (*TypeHookFunction)();

// One attribute of a class: the attribute type's record and a constant value.
struct TypeAttribute
{
    const TypeRecord* type;
    const void* value;
};

constexpr uint32_t kRuntimeTypeIndexUnassigned = 0x80000000u;

// Describes one class. Every class owns one static record, which reads as a
// placeholder until the class is registered.
struct TypeRecord
{
    const TypeRecord* base = nullptr;
    TypeFactoryFunction factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    int32_t persistentTypeID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
    uint32_t descendantCount = 0;
    bool isAbstract = false;
    bool isSealed = false;
    const TypeAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;

    // This class is `other` or derives from it. A placeholder lies outside
    // every range and has an empty one of its own.
    bool IsDerivedFrom(const TypeRecord* other) const
    {
        return runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    bool HasAttribute(const TypeRecord* attributeType) const
    {
        for (uint64_t i = 0; i < attributeCount; ++i)
            if (attributes[i].type == attributeType)
                return true;
        return false;
    }
};

// What a class's registrar passes to TypeRegistry::RegisterType: the record
// as it should read once registered, the class's own static record and the
// optional start-up and shutdown hooks.
struct TypeRegistration
{
    TypeRecord record;
    TypeRecord* destination = nullptr;
    TypeHookFunction initializeHook = nullptr;
    TypeHookFunction postInitializeHook = nullptr;
    TypeHookFunction cleanupHook = nullptr;
};

// Runtime type indices stay below 2047, the flags-word value of "not assigned".
constexpr uint32_t kRuntimeTypeArrayCapacity = 2047;

// Maps a runtime type index to its record.
struct RuntimeTypeArray
{
    int32_t count;
    const TypeRecord* types[kRuntimeTypeArrayCapacity];

    const TypeRecord* Get(uint32_t index) const
    {
        return index < static_cast<uint32_t>(count) ? types[index] : nullptr;
    }
};
