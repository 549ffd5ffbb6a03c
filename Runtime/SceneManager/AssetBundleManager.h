#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/StringHash.h"
#include "Runtime/Core/TypeSystem/DenseHashMap.h"
#include "Runtime/Services/Strings/InternedString.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class AssetBundleRequest;
class Object;

// What the manager needs to know of a loaded asset bundle; whoever loads
// bundles fills it and registers it under the write lock.
struct AssetBundleEntry
{
    dynamic_array<core::string> scenePaths;
    bool holdsScenes = false;
    // The name of the bundle archive's first file; empty for none.
    core::string firstFileName;
    // An asset's range {first, count} of the preload table.
    std::map<int32_t, std::pair<int32_t, int32_t>> assetRanges;
    dynamic_array<int32_t> preloadTable;
    dynamic_array<core::string> dependencies;
};

// A bundle load in flight.
struct AssetBundleLoad
{
    bool done = false;
    dynamic_array<int32_t> loadedObjects;
    dynamic_array<int32_t> dependencyObjects;
};

// The registry of loaded asset bundles that scene loads and the unused-asset
// collection consult. Every read takes the lock for reading, every change
// for writing; lookups may run on the loading thread.
class AssetBundleManager
{
public:
    // Characters no path holds: the string maps' deleted key.
    static const char kDeletedStringKey[];

    typedef google::dense_hash_map<core::string, AssetBundleEntry*, StringHasher> SceneMap;
    typedef google::dense_hash_map<const void*, AssetBundleLoad*> LoadMap;
    typedef std::vector<std::pair<InternedString, AssetBundleEntry*>> BundleList;

    AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // A scene named by its short name or its path: the scene path and the
    // level file inside the bundle archive.
    bool FindSceneInBundles(const core::string& name, core::string& outScenePath, core::string& outLevelFile);
    // Adds what the assets need from other bundles; the list comes out
    // deduplicated in ascending instance-ID order.
    void ExpandPreloadDependencies(const dynamic_array<core::string>& dependencyNames, dynamic_array<int32_t>& list);
    // Scripts first, then by file and position.
    void SortPreloadList(dynamic_array<int32_t>& list, bool onlyScripts);
    void CollectBundleLoadObjects(dynamic_array<int32_t>& out);

    static core::string GetBundleArchivePath(const core::string& fileName);

    // The request's loaded objects whose script wrappers are of its requested
    // type, in order; a request not done yet is completed first. The single
    // form gives the first match or null.
    Object* GetLoadedAsset(AssetBundleRequest& request);
    void GetLoadedAssets(AssetBundleRequest& request, dynamic_array<Object*>& out);

    // The structures behind the lookups, for whoever registers bundles: take
    // the lock for writing around changes.
    ReadWriteLock& GetLock() { return m_Lock; }
    // Kept sorted by the names' bytes.
    BundleList& GetBundlesByName() { return m_BundlesByName; }
    SceneMap& GetScenesByPath() { return m_ScenesByPath; }
    SceneMap& GetScenesByName() { return m_ScenesByName; }
    LoadMap& GetLoadsInFlight() { return m_LoadsInFlight; }

private:
    AssetBundleEntry* FindBundleByName(const core::string& name) const;
    static void CollectLoadedAssets(AssetBundleRequest& request, bool firstOnly, dynamic_array<Object*>& out);

    BundleList m_BundlesByName;
    LoadMap m_LoadsInFlight;
    SceneMap m_ScenesByPath;
    SceneMap m_ScenesByName;
    ReadWriteLock m_Lock;
};

AssetBundleManager& GetAssetBundleManager();

// A copy with the ASCII letters A to Z lower-cased.
core::string ToLower(const core::string& text);
