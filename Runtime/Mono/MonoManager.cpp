/*
 * Keeps the tables that tie managed classes to engine types and script assets, and opens the
 * script assemblies they are looked up in. AfterLoad drives the start-up: it opens the images,
 * runs the managed initializers, fills the common classes, builds the class table from them and
 * announces the loaded domain last. Later lookups read those results by type index, class pointer,
 * assembly name or script ID. The script cache map is shared under a mutex, while the other tables
 * are used without a lock.
 */
#include "Runtime/Mono/MonoManager.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

CORVA_IMPLEMENT_OBJECT_CLASS(MonoManager);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{
// Where the class of an engine type is looked for, in this order.
const char* const kEngineNamespaces[] = {
    "CorvaEngine",           "CorvaEngine.Audio", "CorvaEngine.Playables", "CorvaEngine.Playables.Audio",
    "CorvaEngine.U2D",       "CorvaEngine.AI",    "CorvaEngine.Profiling", "CorvaEngine.VR",
    "CorvaEngine.Rendering", "CorvaEngine.Video",
};

// The first class of the name in the engine namespaces; with a base class,
// only one that is or derives from it.
const Nakri::ClassInfo* FindEngineClassByName(const char* name, const Nakri::ClassInfo* requiredBase,
                                              bool testDerivation)
{
    // The order of the namespaces decides between equal names. A class that fails the derivation
    // test does not end the search, so a later namespace can still supply one that passes.
    for (const char* nameSpace : kEngineNamespaces)
    {
        const Nakri::ClassInfo* klass = FindScriptingClassInAssembly(kCorvaEngineImageName, nameSpace, name);
        if (klass == nullptr)
            continue;
        // With the test on and no base class nothing matches, so a missing engine base class
        // yields null for every name.
        if (!testDerivation || (requiredBase != nullptr && klass->IsSubclassOf(requiredBase)))
            return klass;
    }
    return nullptr;
}

// Without folders and without the extension: "Managed/Game.dll" gives "Game".
std::string_view AssemblyBaseName(std::string_view fileName)
{
    const size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    // Only the last dot cuts: "Game.Core.dll" gives "Game.Core".
    const size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos)
        fileName = fileName.substr(0, dot);
    return fileName;
}

// For an image named "Game.dll" both "Game.dll" and "Game" match. The asked name itself is not
// shortened, so "Managed/Game.dll" does not match that image.
bool ImageMatches(const Nakri::Image& image, std::string_view assemblyName)
{
    return assemblyName == image.GetName() || assemblyName == AssemblyBaseName(image.GetName());
}
} // namespace

ScriptingManager::ScriptingManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scripts(kMemScriptManager), m_CommonClasses{}, m_ClassTable(kMemScriptManager),
      m_NativeTypeMap(kMemScriptManager)
{
    SetGameManager(kManagerMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    // The map owns one reference to each cache and gives it back here; references taken through
    // AcquireScriptCache belong to their holders.
    for (const auto& entry : m_ScriptCaches)
        if (entry.second != nullptr)
            entry.second->Release();
}

// Adds no reference: the pointer is good only while the map or another holder keeps the cache. A
// caller that wants to hold on to it uses AcquireScriptCache.
MonoScriptCache* ScriptingManager::FindScriptCache(uint64_t classKey) const
{
    ScopedLock lock(m_ScriptCacheMutex);
    const auto found = m_ScriptCaches.find(classKey);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

MonoScriptCache* ScriptingManager::AcquireScriptCache(uint64_t classKey)
{
    // Found and retained under the lock: a release elsewhere cannot free it in between.
    ScopedLock lock(m_ScriptCacheMutex);
    const auto found = m_ScriptCaches.find(classKey);
    if (found == m_ScriptCaches.end() || found->second == nullptr)
        return nullptr;
    found->second->Retain();
    return found->second;
}

// On success the map takes over the caller's reference, since nothing is retained here. On false,
// for a null cache or a class key already taken, the caller still owns its reference and the
// stored cache stays.
bool ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return false;
    ScopedLock lock(m_ScriptCacheMutex);
    MonoScriptCache*& stored = m_ScriptCaches[cache->GetClassKey()];
    if (stored != nullptr)
        return false;
    stored = cache;
    return true;
}

void ScriptingManager::ReleaseScriptCache(uint64_t classKey)
{
    ScopedLock lock(m_ScriptCacheMutex);
    const auto found = m_ScriptCaches.find(classKey);
    // A count of 1 is the map's own reference. At 2 or more somebody else still uses the cache and
    // it stays listed, so a user has to drop its own reference before this call can remove the
    // entry.
    if (found == m_ScriptCaches.end() || found->second == nullptr || found->second->GetReferenceCount() >= 2)
        return;
    MonoScriptCache* cache = found->second;
    // Unlisted before the release, so the map never holds a pointer to a freed cache.
    m_ScriptCaches.erase(found);
    cache->Release();
}

// Keeps the list ascending and free of duplicates, which the binary search relies on: 20 added to
// {10, 30} goes to index 1, and a second 20 changes nothing.
void ScriptingManager::RegisterMonoScript(int32_t scriptInstanceID)
{
    int32_t* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), scriptInstanceID);
    if (position != m_Scripts.end() && *position == scriptInstanceID)
        return;
    m_Scripts.insert(position, scriptInstanceID);
}

// Resolves the listed scripts one after another in list order until one has the class. IDs that
// resolve to nothing are skipped.
MonoScript* ScriptingManager::FindMonoScriptByClass(const Nakri::ClassInfo* klass) const
{
    // By index: loading a listed script may add to the list.
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        if (MonoScript* script = PPtr<MonoScript>(m_Scripts[i]).Resolve())
            if (script->GetClass() == klass)
                return script;
    return nullptr;
}

MonoScript* ScriptingManager::FindMonoScriptByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const std::string_view whole(name);
    // Split at the last dot: "Game.UI.Panel" gives the namespace "Game.UI" and the class "Panel".
    const size_t dot = whole.rfind('.');
    const std::string_view className = dot == std::string_view::npos ? whole : whole.substr(dot + 1);
    const std::string_view nameSpace = dot == std::string_view::npos ? std::string_view() : whole.substr(0, dot);
    for (size_t i = 0; i < m_Scripts.size(); ++i)
    {
        MonoScript* script = PPtr<MonoScript>(m_Scripts[i]).Resolve();
        if (script == nullptr)
            continue;
        const core::string& scriptClass = script->GetScriptClassName();
        const core::string& scriptNamespace = script->GetNamespace();
        if (std::string_view(scriptClass.data(), scriptClass.size()) != className)
            continue;
        // A name without a dot accepts the class in whichever namespace comes first in the list. A
        // leading dot, as in ".Panel", asks for the class with an empty namespace.
        if (dot == std::string_view::npos ||
            std::string_view(scriptNamespace.data(), scriptNamespace.size()) == nameSpace)
            return script;
    }
    return nullptr;
}

void ScriptingManager::NormalizeScriptList()
{
    // Sorting has to come first because std::unique drops only neighbouring equals: {30, 10, 30}
    // becomes {10, 30, 30}, then {10, 30}.
    std::sort(m_Scripts.begin(), m_Scripts.end());
    m_Scripts.resize(size_t(std::unique(m_Scripts.begin(), m_Scripts.end()) - m_Scripts.begin()));
}

const Nakri::ClassInfo* ScriptingManager::GetClassForNativeType(const TypeRecord* type) const
{
    // The bounds test also covers a table not built yet and a type whose index lies beyond the
    // size at the last rebuild.
    if (type == nullptr || type->runtimeTypeIndex >= m_ClassTable.size())
        return nullptr;
    return m_ClassTable[type->runtimeTypeIndex];
}

const TypeRecord* ScriptingManager::GetNativeTypeForClass(const Nakri::ClassInfo* klass) const
{
    if (klass == nullptr)
        return nullptr;
    // Must use the same ordering as the sort in RebuildClassTable. std::less orders pointers to
    // unrelated objects, which a plain < does not guarantee.
    const auto position = std::lower_bound(m_NativeTypeMap.begin(), m_NativeTypeMap.end(), klass,
                                           [](const NativeTypePair& pair, const Nakri::ClassInfo* key)
                                           { return std::less<const Nakri::ClassInfo*>()(pair.first, key); });
    return position != m_NativeTypeMap.end() && position->first == klass ? position->second : nullptr;
}

void ScriptingManager::RebuildClassTable()
{
    TypeRegistry* registry = GetTypeRegistryPtr();
    m_NativeTypeMap.clear();
    m_ClassTable.clear();
    if (registry == nullptr)
        return;
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    registry->FindAllDerivedTypes(&TypeRecords::Object, types, 0);
    // Sized by all runtime types, not just those found above, because the type index is the
    // position. Types outside the Object hierarchy keep null.
    m_ClassTable.resize(size_t(std::max(registry->GetRuntimeTypeArray().count, 0)),
                        static_cast<const Nakri::ClassInfo*>(nullptr));

    const Nakri::ClassInfo* engineObject = FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "Object");
    for (const TypeRecord* type : types)
    {
        const Nakri::ClassInfo* klass = nullptr;
        // Climbs the base chain until a managed class is found, so a native type without a class
        // of its own is shown to scripts as its nearest base that has one.
        for (const TypeRecord* named = type; named != nullptr; named = named->base)
        {
            klass = FindEngineClassByName(named->className, engineObject, true);
            if (klass != nullptr)
            {
                // Only an exact name gives a reverse pair. If type A borrows the class of its base
                // B, the table maps A to that class, but the class still leads back to B alone.
                if (named == type)
                    m_NativeTypeMap.push_back(NativeTypePair(klass, type));
                break;
            }
            if (named == &TypeRecords::Object)
                break;
        }
        if (type->runtimeTypeIndex < m_ClassTable.size())
            m_ClassTable[type->runtimeTypeIndex] = klass;
    }

    // A pair without a class would answer for every class not found.
    const NativeTypePair fixedPairs[] = {
        {FindEngineClassByName("Collision", nullptr, false), &TypeRecords::Collision},
        {FindEngineClassByName("Collision2D", nullptr, false), &TypeRecords::Collision2D},
        {m_CommonClasses.boolean, &TypeRecords::Bool},
        {m_CommonClasses.int32, &TypeRecords::Int},
        {m_CommonClasses.single, &TypeRecords::Float},
    };
    // These pairs serve the class-to-type direction only; the class table is not touched. The
    // collision classes were looked up without the derivation test, which admits only classes
    // under the engine's Object.
    for (const NativeTypePair& pair : fixedPairs)
        if (pair.first != nullptr)
            m_NativeTypeMap.push_back(pair);

    // Stable, so that pairs of the same class keep their insertion order and the std::unique below
    // keeps the first: a pair from the type walk wins over a fixed one.
    std::stable_sort(m_NativeTypeMap.begin(), m_NativeTypeMap.end(),
                     [](const NativeTypePair& a, const NativeTypePair& b)
                     { return std::less<const Nakri::ClassInfo*>()(a.first, b.first); });
    const auto end = std::unique(m_NativeTypeMap.begin(), m_NativeTypeMap.end(),
                                 [](const NativeTypePair& a, const NativeTypePair& b) { return a.first == b.first; });
    m_NativeTypeMap.resize(size_t(end - m_NativeTypeMap.begin()));
}

MonoManager::MonoManager(MemLabel label, ObjectCreationMode mode)
    : ScriptingManager(label, mode), m_AssemblyNames(kMemScriptManager), m_AssemblyImages(kMemScriptManager)
{
}

MonoManager::~MonoManager()
{
    // Undoes the installation made in AfterLoad, so the log stops asking for script stacks once
    // the manager goes.
    SetScriptStackTraceProvider(nullptr);
}

void MonoManager::LoadAssemblies()
{
    // Image i belongs to name i. An empty name or an assembly that does not open leaves its place
    // null instead of moving the later ones up, which keeps assembly indices stable.
    m_AssemblyImages.resize(m_AssemblyNames.size(), static_cast<const Nakri::Image*>(nullptr));
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i].empty())
            continue;
        Nakri::Domain* domain = Nakri::GetRootDomain();
        Nakri::Assembly* assembly = domain != nullptr ? domain->OpenAssembly(m_AssemblyNames[i].c_str()) : nullptr;
        m_AssemblyImages[i] = assembly != nullptr ? assembly->GetImage() : nullptr;
    }
}

void MonoManager::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Without a running runtime (a start without scripting) nothing opens and
    // no managed code can run: the images stay null.
    if (Nakri::GetRuntimeState() != Nakri::RuntimeState::Running)
    {
        m_AssemblyImages.resize(m_AssemblyNames.size(), static_cast<const Nakri::Image*>(nullptr));
        return;
    }
    LoadAssemblies();

    // Missing methods were logged by their lookups; their calls are skipped.
    if (const Nakri::MethodInfo* initialize = GetCoreScriptingClasses().Method(kCoreSynchronizationContextInitialize))
    {
        ScriptingInvocation invocation(initialize);
        invocation.Invoke(nullptr);
    }
    if (const Nakri::MethodInfo* registerCatcher = FindScriptingMethodByName(
            kCorvaEngineImageName, "CorvaEngine", "UnhandledExceptionHandler", "RegisterUECatcher"))
    {
        ScriptingInvocation invocation(registerCatcher);
        invocation.Invoke(nullptr);
    }
    // Scripts' console output goes to the engine's log from here on.
    if (const Nakri::MethodInfo* initialize = GetCoreScriptingClasses().Method(kCoreClassLibraryInitializerInit))
    {
        ScriptingInvocation invocation(initialize);
        invocation.Invoke(nullptr);
    }

    RebuildScriptingClassCaches();
    // Has to precede the next steps: RebuildClassTable takes the bool, int and float classes from
    // here, and the transfer command tables are built from the same set.
    FillCommonScriptingClasses(m_CommonClasses);
    RebuildClassTable();
    SetScriptStackTraceProvider(&ExtractScriptStackTraceForLog);
    BuildTransferCommandTables(m_CommonClasses);
    // Comes last so that listeners find the images, the class table and the transfer commands
    // ready.
    EngineCallbacks::Get().scriptingDomainLoaded.Invoke();
}

const Nakri::ClassInfo* MonoManager::FindClass(const char* assemblyName, const char* nameSpace,
                                               const char* className) const
{
    if (assemblyName == nullptr || nameSpace == nullptr || className == nullptr)
        return nullptr;
    // The core library is answered from the runtime's own image, and a miss there does not fall
    // back to the listed assemblies.
    if (std::strcmp(assemblyName, kCorlibAssemblyName) == 0)
    {
        const Nakri::Image* corlib = Nakri::GetCorlibImage();
        return corlib != nullptr ? corlib->FindClass(nameSpace, className) : nullptr;
    }
    const Nakri::ClassInfo* found = nullptr;
    // Runs through all images without stopping, so the last match wins: if images 0 and 2 both
    // match the name and hold the class, the one from image 2 is returned.
    for (const Nakri::Image* image : m_AssemblyImages)
        if (image != nullptr && ImageMatches(*image, assemblyName))
            if (const Nakri::ClassInfo* klass = image->FindClass(nameSpace, className))
                found = klass;
    return found;
}

// Null stands both for an index out of range and for an assembly that did not open.
const Nakri::Image* MonoManager::GetAssemblyImage(int32_t index) const
{
    return index >= 0 && size_t(index) < m_AssemblyImages.size() ? m_AssemblyImages[size_t(index)] : nullptr;
}

int32_t MonoManager::GetAssemblyIndex(const Nakri::Image* image) const
{
    // Without this test a null image would match the place of an assembly that did not open and
    // get its index.
    if (image == nullptr)
        return -1;
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return int32_t(i);
    return -1;
}

MonoManager* GetMonoManagerPtr()
{
    return GetGameManagerOfType<MonoManager>(kManagerMonoManager);
}

MonoManager* GetMonoManager()
{
    return GetMonoManagerPtr();
}

ScriptingManager* GetScriptingManager()
{
    return GetMonoManagerPtr();
}
