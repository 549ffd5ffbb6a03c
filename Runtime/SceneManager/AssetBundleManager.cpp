/*
 * Finds scenes inside loaded asset bundles and works out which objects a load must bring in. One
 * manager, held in s_Holder, keeps a name-sorted bundle list, two scene maps and a map of loads in
 * flight, and searches them under m_Lock for reading. ExpandPreloadDependencies widens a list of
 * instance IDs through the bundles' preload tables and leaves it in ID order, so SortPreloadList
 * has to come after it to put scripts in front. Handing out a request's loaded assets uses none of
 * this state: the request's IDs are resolved and filtered by script type.
 */
#include "Runtime/SceneManager/AssetBundleManager.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/SceneManager/AssetBundleRequest.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
// The static holder: where the manager lives and how memory reports name it.
struct AssetBundleManagerHolder
{
    AssetBundleManager* manager = nullptr;
    char areaName[32] = "AssetBundle";
    char objectName[32] = "AssetBundleManager";
};
AssetBundleManagerHolder s_Holder;

void CreateAssetBundleManager(void*)
{
    // Allocated and constructed in two steps so that the block carries the manager label and the
    // holder's area name; the cleanup has to free it under the same label.
    void* memory = NewWithLabel(sizeof(AssetBundleManager), kMemManager, 16, s_Holder.areaName, 0);
    s_Holder.manager = new (CorvaPlacementTag(), memory) AssetBundleManager();
}

void DestroyAssetBundleManager(void*)
{
    if (s_Holder.manager == nullptr)
        return;
    DeleteWithLabel(s_Holder.manager, kMemManager);
    // With the pointer reset, a second cleanup does nothing and a later GetAssetBundleManager
    // builds a new manager instead of returning freed memory.
    s_Holder.manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AssetBundleManagerRegistration(&CreateAssetBundleManager,
                                                                     &DestroyAssetBundleManager, 1);

// Holds the lock for one scope, so the early returns in the lookups release it too.
class ScopedReadLock
{
public:
    explicit ScopedReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ScopedReadLock() { m_Lock.ReadUnlock(); }

private:
    ReadWriteLock& m_Lock;
};

bool EqualsIgnoringCase(const core::string& a, const core::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    return true;
}

// Drops the folders, then the extension: "Assets/Levels/Intro.corva" gives "Intro".
core::string NameWithoutExtension(const core::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path.c_str()).c_str());
}

bool IsFullScenePath(const core::string& name)
{
    static const char kSuffix[] = ".corva";
    return BeginsWithCaseInsensitive(name.c_str(), "Assets/") &&
           EndsWithCaseInsensitive(name.c_str(), name.size(), kSuffix, sizeof(kSuffix) - 1);
}

// Without an object table nothing counts as in memory, so the dependency walk expands each ID it
// meets.
bool InMemory(int32_t instanceID)
{
    const ObjectTable* table = GetObjectTable();
    return table != nullptr && table->Find(instanceID) != nullptr;
}

template <class Map> void PrepareStringMap(Map& map)
{
    // dense_hash_map needs its empty key before the first insert and its deleted key before the
    // first erase. Both are reserved from then on, so neither may be registered as a scene.
    map.set_empty_key(core::string());
    map.set_deleted_key(core::string(AssetBundleManager::kDeletedStringKey));
}
} // namespace

const char AssetBundleManager::kDeletedStringKey[] = "/\\?%*:|\"<>";

AssetBundleManager& GetAssetBundleManager()
{
    // Tests and tools that run without the runtime registry still get one.
    if (s_Holder.manager == nullptr)
        CreateAssetBundleManager(nullptr);
    return *s_Holder.manager;
}

core::string ToLower(const core::string& text)
{
    core::string lower(text);
    for (char& c : lower)
        c = ToLower(c);
    return lower;
}

AssetBundleManager::AssetBundleManager()
{
    // Loads are keyed by address, so null and the all-ones address are the two reserved keys here.
    m_LoadsInFlight.set_empty_key(nullptr);
    m_LoadsInFlight.set_deleted_key(reinterpret_cast<const void*>(~uintptr_t(0)));
    PrepareStringMap(m_ScenesByPath);
    PrepareStringMap(m_ScenesByName);
}

// Takes no lock itself: the caller must hold m_Lock. The binary search compares with strcmp, so a
// list sorted in another order would hide bundles that are present.
AssetBundleEntry* AssetBundleManager::FindBundleByName(const core::string& name) const
{
    const BundleList::const_iterator found =
        std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
                         [](const std::pair<InternedString, AssetBundleEntry*>& entry, const core::string& key)
                         { return std::strcmp(entry.first.c_str(), key.c_str()) < 0; });
    // lower_bound gives the first name not below the key, which need not equal it: "b" searched
    // among "a" and "c" stops at "c" and yields null.
    if (found == m_BundlesByName.end() || std::strcmp(found->first.c_str(), name.c_str()) != 0)
        return nullptr;
    return found->second;
}

// A name without a slash is looked up as a short name, one with a slash as a path. On false
// outLevelFile is untouched, but outScenePath may already have been overwritten.
bool AssetBundleManager::FindSceneInBundles(const core::string& name, core::string& outScenePath,
                                            core::string& outLevelFile)
{
    const AssetBundleEntry* entry = nullptr;
    {
        ScopedReadLock lock(m_Lock);
        if (name.find('/') == core::string::npos)
        {
            const SceneMap::const_iterator found = m_ScenesByName.find(name);
            if (found == m_ScenesByName.end())
                return false;
            entry = found->second;
            // The short-name map yields only the bundle, so the path is the bundle's first whose
            // bare name matches. If none does, it stays empty and the lookup still goes on.
            outScenePath.clear();
            for (const core::string& path : entry->scenePaths)
                if (EqualsIgnoringCase(NameWithoutExtension(path), name))
                {
                    outScenePath = path;
                    break;
                }
        }
        else
        {
            const core::string key = IsFullScenePath(name) ? name : BuildSettings::CompleteScenePath(name);
            const SceneMap::const_iterator found = m_ScenesByPath.find(key);
            if (found == m_ScenesByPath.end())
                return false;
            outScenePath = found->first;
            entry = found->second;
        }
    }
    if (entry == nullptr || !entry->holdsScenes || entry->firstFileName.empty())
        return false;
    // With the first file "CAB-1" and the scene "Assets/Intro.corva", the folder is
    // "archive:/CAB-1/" and the file "BuildPlayer-Intro".
    outLevelFile = AppendPathName(GetBundleArchivePath(entry->firstFileName).c_str(),
                                  (core::string("BuildPlayer-") + NameWithoutExtension(name)).c_str());
    return true;
}

core::string AssetBundleManager::GetBundleArchivePath(const core::string& fileName)
{
    core::string folder;
    if (BeginsWith(fileName.c_str(), "CustomAssetBundle") || BeginsWith(fileName.c_str(), "CAB"))
        folder = fileName + "/";
    else if (BeginsWith(fileName.c_str(), "BuildPlayer"))
        folder = NameWithoutExtension(fileName) + "/";
    return core::string("archive:/") + folder;
}

// Walks the dependencies with an explicit stack, so long chains cannot exhaust the call stack. The
// set admits each ID once, which ends cycles, and its ascending order becomes the order of the
// result.
void AssetBundleManager::ExpandPreloadDependencies(const dynamic_array<core::string>& dependencyNames,
                                                   dynamic_array<int32_t>& list)
{
    struct WorkItem
    {
        int32_t instanceID;
        const AssetBundleEntry* bundle;
        // Where to search when the asset is not in its own bundle: the caller's names for the
        // starting IDs, the holder's dependencies for IDs found through it.
        const dynamic_array<core::string>* names;
    };
    std::set<int32_t> seen;
    std::vector<WorkItem> work;
    auto visit = [&](int32_t instanceID, const AssetBundleEntry* bundle, const dynamic_array<core::string>* names)
    {
        if (!seen.insert(instanceID).second)
            return;
        // An object already in memory stays in the result but is not expanded.
        if (!InMemory(instanceID))
            work.push_back(WorkItem{instanceID, bundle, names});
    };
    for (int32_t instanceID : list)
        visit(instanceID, nullptr, &dependencyNames);

    while (!work.empty())
    {
        const WorkItem item = work.back();
        work.pop_back();
        const AssetBundleEntry* holder = nullptr;
        std::pair<int32_t, int32_t> range(0, 0);
        {
            ScopedReadLock lock(m_Lock);
            auto holds = [&](const AssetBundleEntry* bundle)
            {
                if (bundle == nullptr)
                    return false;
                const auto found = bundle->assetRanges.find(item.instanceID);
                if (found == bundle->assetRanges.end())
                    return false;
                holder = bundle;
                range = found->second;
                return true;
            };
            // The bundle that listed the asset is tried first, then the named ones in order; the
            // first with a range for it wins.
            if (!holds(item.bundle))
                for (const core::string& name : *item.names)
                    if (holds(FindBundleByName(name)))
                        break;
        }
        if (holder == nullptr)
            continue;
        const int32_t tableSize = static_cast<int32_t>(holder->preloadTable.size());
        // The range is cut to the table: first 4 and count 3 in a table of 6 visit entries 4 and
        // 5.
        for (int32_t i = std::max(range.first, 0); i < range.first + range.second && i < tableSize; ++i)
            visit(holder->preloadTable[i], holder, &holder->dependencies);
    }
    list.assign(seen.begin(), seen.end());
}

// With onlyScripts the other objects are dropped from the list, not just moved back. Without a
// persistent manager the list stays as it came.
void AssetBundleManager::SortPreloadList(dynamic_array<int32_t>& list, bool onlyScripts)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent == nullptr || list.empty())
        return;
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    dynamic_array<SerializedObjectIdentifier> identifiers(kMemTempAlloc);
    // Entry i of both arrays describes list[i], so the list must not change until the records are
    // built.
    persistent->GetSerializedClassesAndIdentifiers(list, types, identifiers);

    struct Record
    {
        int32_t instanceID;
        int32_t fileIndex;
        int64_t localIdentifier;
        int32_t key;
    };
    std::vector<Record> records;
    records.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        const bool script = types[i] != nullptr && types[i]->IsDerivedFrom(&TypeRecords::MonoScript);
        if (onlyScripts && !script)
            continue;
        records.push_back(Record{list[i], identifiers[i].fileIndex, identifiers[i].localIdentifier, script ? -1 : 0});
    }
    // Scripts have key -1 and the rest 0, so a script in file 3 still precedes a texture in file
    // 1. Records equal in key, file and identifier keep their incoming order.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b)
                     {
                         if (a.key != b.key)
                             return a.key < b.key;
                         if (a.fileIndex != b.fileIndex)
                             return a.fileIndex < b.fileIndex;
                         return a.localIdentifier < b.localIdentifier;
                     });
    list.clear();
    for (const Record& record : records)
        list.push_back(record.instanceID);
}

// Appends to out without clearing it. The set merges objects shared by several loads, so each is
// added once, in ascending order.
void AssetBundleManager::CollectBundleLoadObjects(dynamic_array<int32_t>& out)
{
    std::set<int32_t> objects;
    {
        ScopedReadLock lock(m_Lock);
        if (m_LoadsInFlight.empty())
            return;
        for (const auto& entry : m_LoadsInFlight)
        {
            if (entry.second == nullptr || !entry.second->done)
                continue;
            objects.insert(entry.second->loadedObjects.begin(), entry.second->loadedObjects.end());
            objects.insert(entry.second->dependencyObjects.begin(), entry.second->dependencyObjects.end());
        }
    }
    for (int32_t instanceID : objects)
        out.push_back(instanceID);
}

// Stopping at the first match spares creating wrappers for the objects behind it. An unknown
// requested type leaves the result empty.
void AssetBundleManager::CollectLoadedAssets(AssetBundleRequest& request, bool firstOnly, dynamic_array<Object*>& out)
{
    out.clear();
    if (!request.IsDone())
        GetPreloadManager().WaitForAllAndIntegrate();
    const Nakri::ClassInfo* requested = GetScriptingClassFromSystemType(request.GetRequestedType());
    if (requested == nullptr)
        return;
    for (int32_t instanceID : request.GetLoadedObjects())
    {
        Object* object = ResolveInstanceID(instanceID);
        if (object == nullptr)
            continue;
        // The type test needs a script class, so an object without a wrapper gets one here, even
        // if it then fails the test.
        const System::Object* wrapper = GetOrCreateScriptingWrapper(object);
        if (wrapper == nullptr || !IsScriptingSubclassOf(wrapper->GetClass(), requested))
            continue;
        out.push_back(object);
        if (firstOnly)
            return;
    }
}

Object* AssetBundleManager::GetLoadedAsset(AssetBundleRequest& request)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    CollectLoadedAssets(request, true, found);
    return found.empty() ? nullptr : found.front();
}

void AssetBundleManager::GetLoadedAssets(AssetBundleRequest& request, dynamic_array<Object*>& out)
{
    CollectLoadedAssets(request, false, out);
}
