#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"

#include <functional>
#include <map>

// All classes of the engine by persistent type ID and by name, numbered
// depth-first so that every class owns a contiguous range of runtime type
// indices. The process-wide registry lives from runtime initialisation to
// runtime cleanup (GetTypeRegistry); tests may build their own over their
// own records and type array.
class TypeRegistry
{
public:
    explicit TypeRegistry(RuntimeTypeArray& runtimeTypes);
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    void RegisterType(const TypeRegistration& registration);
    void RegisterNonObjectType(int32_t persistentTypeID, TypeRecord* destination, const char* name,
                               const char* classNamespace);

    // Numbers every registered class and fills the runtime type array. Runs
    // once, after all registrations; the class with persistent ID 0 is the root.
    void AssignRuntimeTypeIndices();

    // Registered classes only; needs no lock (written during start-up only).
    const TypeRecord* FindTypeByPersistentID(int32_t persistentTypeID) const;
    // The placeholder of an ID that no registered class has, created on the
    // first request; safe from any thread.
    const TypeRecord* FindTypeByPersistentIDLocked(int32_t persistentTypeID);
    // Mode bit 0: compare ignoring ASCII case (a linear scan). Namespaces take no part.
    const TypeRecord* FindTypeByName(const char* name, int mode) const;
    // Appends base and every class derived from it in index order; mode bit 0
    // leaves abstract classes out.
    void FindAllDerivedTypes(const TypeRecord* base, dynamic_array<const TypeRecord*>& out, int mode) const;

    // Ascending persistent ID for initialise and post-initialise, descending for cleanup.
    void CallInitializeClassHooks();
    void CallPostInitializeClassHooks();
    void CallCleanupClassHooks();

    RuntimeTypeArray& GetRuntimeTypeArray() const { return m_RuntimeTypes; }

private:
    struct Hooks
    {
        TypeHookFunction initialize;
        TypeHookFunction postInitialize;
        TypeHookFunction cleanup;
    };

    typedef labelled_dense_hash_map<int32_t, TypeRecord*, JenkinsIntegerHasher, std::equal_to<int32_t>, kMemPermanent>
        IDMap;
    typedef labelled_dense_hash_map<const char*, TypeRecord*, FNV1aStringHasher, CStringEqual, kMemPermanent> NameMap;
    typedef std::map<int32_t, Hooks, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Hooks>, kMemPermanent>>
        HookMap;

    IDMap m_TypesByID;
    NameMap m_TypesByName;
    HookMap m_Hooks;
    IDMap m_Placeholders;
    ReadWriteLock m_PlaceholderLock;
    RuntimeTypeArray& m_RuntimeTypes;
};

// The process-wide registry and type array; the registry exists between the
// object model's runtime initialisation and its cleanup (null outside).
TypeRegistry* GetTypeRegistryPtr();
inline TypeRegistry& GetTypeRegistry()
{
    return *GetTypeRegistryPtr();
}
RuntimeTypeArray& GetRuntimeTypeArray();

// Called by the object model's runtime initialisation and cleanup.
void CreateTypeRegistry();
void DestroyTypeRegistry();
