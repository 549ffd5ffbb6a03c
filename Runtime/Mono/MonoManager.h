#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace Nakri
{
class ClassInfo;
class Image;
} // namespace Nakri

class MonoScript;
class MonoScriptCache;

// A script asset reference as m_Scripts stores it.
struct MonoScriptReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferPPtr(instanceID, transfer); }
};

// What the engine knows of the managed side: the script assets it has seen,
// the core-library classes, the managed class of every engine type and the
// engine type of every managed class that stands for one. It lives in
// game-manager slot 5 from its construction on.
class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabel label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // Inserts the script's instance ID at its sorted place unless listed.
    void RegisterMonoScript(int32_t scriptInstanceID);
    // Ascending, without duplicates.
    const dynamic_array<int32_t>& GetScriptList() const { return m_Scripts; }
    // The first listed script (in ID order, loaded when needed) whose class
    // is the class; null when none.
    MonoScript* FindMonoScriptByClass(const Nakri::ClassInfo* klass) const;
    // "Namespace.Class" (split at the last dot) or a bare class name, which
    // matches in any namespace.
    MonoScript* FindMonoScriptByName(const char* name) const;

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }

    // The class table entry of the type (no walk to base types); null for a
    // type without one.
    const Nakri::ClassInfo* GetClassForNativeType(const TypeRecord* type) const;
    // The engine type a managed class stands for, or null.
    const TypeRecord* GetNativeTypeForClass(const Nakri::ClassInfo* klass) const;

    using NativeTypePair = std::pair<const Nakri::ClassInfo*, const TypeRecord*>;
    const dynamic_array<NativeTypePair>& GetNativeTypeMap() const { return m_NativeTypeMap; }
    const dynamic_array<const Nakri::ClassInfo*>& GetClassTable() const { return m_ClassTable; }

    // Fills the class table and the native-type map from the type registry.
    void RebuildClassTable();

    // The script caches by class key. The map keeps the reference a
    // registered cache came with. Any thread: a cache may be released
    // wherever a script object is destroyed, and script assets resolve
    // their class where they are read.
    MonoScriptCache* FindScriptCache(uint64_t classKey) const;
    // The stored cache with one more reference; null when none.
    MonoScriptCache* AcquireScriptCache(uint64_t classKey);
    // Stores the cache under its key unless a cache is stored there already
    // (false).
    bool RegisterScriptCache(MonoScriptCache* cache);
    // Drops the entry and releases its cache once nothing but the map holds it.
    void ReleaseScriptCache(uint64_t classKey);

protected:
    // Sorts the list and drops repeats, as the stored set is.
    void NormalizeScriptList();

    dynamic_array<int32_t> m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    dynamic_array<const Nakri::ClassInfo*> m_ClassTable;
    using ScriptCacheMap = std::map<uint64_t, MonoScriptCache*, std::less<uint64_t>,
                                    stl_allocator<std::pair<const uint64_t, MonoScriptCache*>, kMemScriptManager>>;
    ScriptCacheMap m_ScriptCaches;
    mutable Mutex m_ScriptCacheMutex;
    dynamic_array<NativeTypePair> m_NativeTypeMap;
};

// The script assemblies (m_AssemblyNames) and their images, opened after load.
class MonoManager : public ScriptingManager
{
    CORVA_DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)

public:
    MonoManager(MemLabel label, ObjectCreationMode mode);
    ~MonoManager() override;

    // Opens the assemblies and prepares what the bridge finds by name.
    void AfterLoad(int32_t mode) override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // Searches the loaded images (nested classes excluded); "mscorlib.dll"
    // is the core library. Of several matching images the last one that has
    // the class wins.
    const Nakri::ClassInfo* FindClass(const char* assemblyName, const char* nameSpace, const char* className) const;

    // Null for an index outside the list, an empty name or one that did not open.
    const Nakri::Image* GetAssemblyImage(int32_t index) const;
    // -1 when the image is not listed.
    int32_t GetAssemblyIndex(const Nakri::Image* image) const;
    int32_t GetAssemblyCount() const { return int32_t(m_AssemblyNames.size()); }
    const core::string& GetAssemblyName(int32_t index) const { return m_AssemblyNames[size_t(index)]; }

    dynamic_array<core::string>& GetAssemblyNames() { return m_AssemblyNames; }
    dynamic_array<int32_t>& GetScripts() { return m_Scripts; }

private:
    void LoadAssemblies();

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<const Nakri::Image*> m_AssemblyImages;
};

namespace mono_manager_detail
{
// m_Scripts: a "set" of script references.
struct ScriptListField
{
    dynamic_array<MonoScriptReference>& references;

    static const char* GetTypeString() { return "set"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(references, kNoTransferMetaFlags);
    }
};
} // namespace mono_manager_detail

template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);

    // A reader that finds no stored list leaves the present one.
    dynamic_array<MonoScriptReference> references(kMemTempAlloc);
    references.resize(m_Scripts.size());
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        references[i].instanceID = m_Scripts[i];
    mono_manager_detail::ScriptListField scripts{references};
    transfer.Transfer(scripts, "m_Scripts");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Scripts.resize(references.size());
        for (size_t i = 0; i < references.size(); ++i)
            m_Scripts[i] = references[i].instanceID;
        // Remapped IDs may come back in another order or twice.
        NormalizeScriptList();
    }

    TransferAlignedVector(transfer, m_AssemblyNames, "m_AssemblyNames");

    // Stored data's types are read and dropped; nothing is written.
    dynamic_array<int32_t> assemblyTypes(kMemTempAlloc);
    TransferAlignedVector(transfer, assemblyTypes, "m_AssemblyTypes");
}

// Game-manager slot 5; null before the global managers are loaded.
MonoManager* GetMonoManager();
MonoManager* GetMonoManagerPtr();
ScriptingManager* GetScriptingManager();
