/*
 * Fills the AssetBundleManager obtained from GetAssetBundleManager() with hand-made entries and
 * checks what its queries return. Most tests build AssetBundleEntry or AssetBundleLoad objects as
 * locals, put their addresses into the manager's containers under its write lock, then call the
 * method under test. The manager outlives a single test, so the fixture empties those containers
 * after each one. The archive path and string hash tests need no manager state and run without the
 * fixture.
 */
#include "Runtime/SceneManager/AssetBundleManager.h"

#include "Runtime/Mono/MonoScript.h"
#include "tests/Runtime/SceneManager/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SceneTest;

namespace
{
class AssetBundleManagerTest : public Fixture
{
protected:
    void TearDown() override
    {
        // The containers still hold addresses of locals from the test body, which has returned by
        // now. They are emptied here so that a later test cannot look one of them up.
        AssetBundleManager& bundles = GetAssetBundleManager();
        bundles.GetLock().WriteLock();
        bundles.GetScenesByName().clear();
        bundles.GetScenesByPath().clear();
        bundles.GetBundlesByName().clear();
        bundles.GetLoadsInFlight().clear();
        bundles.GetLock().WriteUnlock();
        Fixture::TearDown();
    }
};

TEST_F(AssetBundleManagerTest, WithoutBundlesThePreloadListIsDeduplicatedScriptsFirstThenByFileAndPosition)
{
    // The first file holds three plain assets. The second holds one asset and, at position 5, a
    // script, so neither file order nor position alone would put the script in front.
    SerializedFileWriter first;
    for (int64_t id : {1, 2, 3})
        first.AddObject(Make<PersistenceTest::Asset>(), id);
    const std::string firstPath = Write(first, "first.assets");
    SerializedFileWriter second;
    second.AddObject(Make<PersistenceTest::Asset>(), 1);
    second.AddObject(Make<MonoScript>(), 5);
    const std::string secondPath = Write(second, "second.assets");
    const int32_t a1 = IDOf(firstPath, 1), a2 = IDOf(firstPath, 2), a3 = IDOf(firstPath, 3);
    const int32_t b1 = IDOf(secondPath, 1), script = IDOf(secondPath, 5);
    Open(firstPath);
    Open(secondPath);

    // Seven entries go in, with b1 and a3 twice, and five come out. The script leads, then a1, a2,
    // a3 by position in the first file, then b1 from the second. The name list passed to the
    // expansion is empty, so no bundle adds to the list.
    dynamic_array<int32_t> list(kMemTempAlloc);
    for (int32_t id : {b1, a3, script, a1, b1, a3, a2})
        list.push_back(id);
    AssetBundleManager& bundles = GetAssetBundleManager();
    bundles.ExpandPreloadDependencies(dynamic_array<core::string>(kMemTempAlloc), list);
    bundles.SortPreloadList(list, false);
    EXPECT_EQ((std::vector<int32_t>{script, a1, a2, a3, b1}), std::vector<int32_t>(list.begin(), list.end()));

    // With true the same call also filters: the four assets are dropped in place and the script
    // alone remains.
    bundles.SortPreloadList(list, true);
    EXPECT_EQ(std::vector<int32_t>{script}, std::vector<int32_t>(list.begin(), list.end()));
}

TEST(AssetBundleArchivePath, FollowsTheFileNamePrefix)
{
    // CAB- and CustomAssetBundle- names are kept whole. A BuildPlayer- name loses its extension,
    // so a level and its .sharedAssets file map to the same archive. A name with none of these
    // prefixes, such as level0, yields the bare root.
    const std::pair<const char*, const char*> cases[] = {
        {"CAB-1234abcd", "archive:/CAB-1234abcd/"},
        {"CustomAssetBundle-77", "archive:/CustomAssetBundle-77/"},
        {"BuildPlayer-Level.sharedAssets", "archive:/BuildPlayer-Level/"},
        {"BuildPlayer-Level", "archive:/BuildPlayer-Level/"},
        {"level0", "archive:/"},
        {"", "archive:/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, std::string(AssetBundleManager::GetBundleArchivePath(core::string(c.first)).c_str()))
            << c.first;
}

TEST_F(AssetBundleManagerTest, ScenesOfARegisteredBundleAreFoundByShortNameAndByPath)
{
    AssetBundleEntry entry;
    entry.holdsScenes = true;
    entry.firstFileName = "CAB-feed";
    // The wanted scene is second in the list, so a lookup that simply took the entry's first path
    // would fail the castle case.
    entry.scenePaths.push_back(core::string("Assets/Bundled/Other.corva"));
    entry.scenePaths.push_back(core::string("Assets/Bundled/Castle.corva"));
    AssetBundleManager& bundles = GetAssetBundleManager();
    bundles.GetLock().WriteLock();
    // One entry is reachable through two maps, by lower-case short name and by full path. The
    // cases below show which map answers which spelling.
    bundles.GetScenesByName()[core::string("castle")] = &entry;
    bundles.GetScenesByPath()[core::string("Assets/Bundled/Castle.corva")] = &entry;
    bundles.GetLock().WriteUnlock();

    struct Case
    {
        const char* name;
        bool found;
        const char* path;
        const char* level;
    };
    // The level is the archive path of firstFileName, then BuildPlayer-, then a scene name. A hit
    // by short name uses the name as asked for, giving BuildPlayer-castle. A hit by path uses the
    // file name within the path, giving BuildPlayer-Castle.
    const Case cases[] = {
        // The short name's key is exact; the path match ignores case.
        {"castle", true, "Assets/Bundled/Castle.corva", "archive:/CAB-feed/BuildPlayer-castle"},
        {"Castle", false, "", ""},
        {"assets/bundled/Castle.CORVA", false, "", ""},
        {"Assets/Bundled/Castle.corva", true, "Assets/Bundled/Castle.corva", "archive:/CAB-feed/BuildPlayer-Castle"},
        // Completed to the full path by the build settings.
        {"Bundled/Castle", true, "Assets/Bundled/Castle.corva", "archive:/CAB-feed/BuildPlayer-Castle"},
        {"Bundled/Moat", false, "", ""},
    };
    for (const Case& c : cases)
    {
        core::string path, level;
        EXPECT_EQ(c.found, bundles.FindSceneInBundles(core::string(c.name), path, level)) << c.name;
        // For a miss the return value alone is checked, so the path and level columns of those
        // rows carry no expectation.
        if (c.found)
        {
            EXPECT_EQ(c.path, std::string(path.c_str())) << c.name;
            EXPECT_EQ(c.level, std::string(level.c_str())) << c.name;
        }
    }

    // A bundle without scenes answers nothing.
    entry.holdsScenes = false;
    core::string path, level;
    EXPECT_FALSE(bundles.FindSceneInBundles(core::string("castle"), path, level));
}

TEST_F(AssetBundleManagerTest, DependenciesComeFromTheItemsOwnBundleThenFromTheBundlesItNames)
{
    // IDs far above anything the fixture loads, so none is in memory.
    constexpr int32_t kAsset = 1000000, kNeedA = 1000002, kNeedB = 1000004, kFromB = 1000006, kFromC = 1000008,
                      kNeedOfLive = 1000010;
    const int32_t live = Make<PersistenceTest::Asset>().GetInstanceID();
    AssetBundleEntry a, b, c;
    // A range is a start index and a count into preloadTable. {0, 2} gives kAsset the entries
    // kNeedA and kNeedB, and {2, 1} gives live the single entry kNeedOfLive.
    a.assetRanges[kAsset] = {0, 2};
    a.assetRanges[live] = {2, 1};
    a.preloadTable.push_back(kNeedA);
    a.preloadTable.push_back(kNeedB);
    a.preloadTable.push_back(kNeedOfLive);
    a.dependencies.push_back(core::string("b"));
    // b holds kNeedA; kNeedB is only in c, which nothing names.
    b.assetRanges[kNeedA] = {0, 1};
    b.preloadTable.push_back(kFromB);
    c.assetRanges[kNeedB] = {0, 1};
    c.preloadTable.push_back(kFromC);
    AssetBundleManager& bundles = GetAssetBundleManager();
    bundles.GetLock().WriteLock();
    for (auto [name, entry] : {std::pair{"a", &a}, std::pair{"b", &b}, std::pair{"c", &c}})
        bundles.GetBundlesByName().push_back({InternedString(name), entry});
    bundles.GetLock().WriteUnlock();

    dynamic_array<core::string> names(kMemTempAlloc);
    // Bundle a alone is named. Bundle b is reached through a's dependencies, while c is registered
    // but must stay unused.
    names.push_back(core::string("a"));
    dynamic_array<int32_t> list(kMemTempAlloc);
    for (int32_t id : {kAsset, live, kAsset})
        list.push_back(id);
    // kAsset brings kNeedA and kNeedB from a, and kNeedA brings kFromB from b. kFromC stays out
    // because c is not searched, kNeedOfLive because live is already loaded, and the second kAsset
    // is merged with the first.
    bundles.ExpandPreloadDependencies(names, list);
    // An object in memory brings nothing more.
    EXPECT_EQ((std::vector<int32_t>{live, kAsset, kNeedA, kNeedB, kFromB}),
              std::vector<int32_t>(list.begin(), list.end()));
}

TEST_F(AssetBundleManagerTest, FinishedBundleLoadsReportBothListsOnceInOrderAfterWhatTheOutputHeld)
{
    AssetBundleLoad done, running;
    done.done = true;
    // The two lists share the ID 3 and are not in order, so the expected 3, 5, 9 shows both
    // merging and sorting. The 7 of the running load must not appear.
    for (int32_t id : {9, 3})
        done.loadedObjects.push_back(id);
    for (int32_t id : {3, 5})
        done.dependencyObjects.push_back(id);
    running.loadedObjects.push_back(7);
    AssetBundleManager& bundles = GetAssetBundleManager();
    bundles.GetLock().WriteLock();
    // Each load's own address doubles as its key, which keeps the two keys distinct.
    bundles.GetLoadsInFlight()[&done] = &done;
    bundles.GetLoadsInFlight()[&running] = &running;
    bundles.GetLock().WriteUnlock();

    dynamic_array<int32_t> out(kMemTempAlloc);
    // 11 is larger than every collected ID yet stays in front: what the output already held is not
    // sorted in with the new IDs.
    out.push_back(11);
    bundles.CollectBundleLoadObjects(out);
    EXPECT_EQ((std::vector<int32_t>{11, 3, 5, 9}), std::vector<int32_t>(out.begin(), out.end()));
}

TEST_F(AssetBundleManagerTest, TheStringMapsTakeEveryRealKeyBesideTheirEmptyAndDeletedKeys)
{
    EXPECT_EQ(10u, std::string(AssetBundleManager::kDeletedStringKey).size());
    EXPECT_EQ("/\\?%*:|\"<>", std::string(AssetBundleManager::kDeletedStringKey));
    AssetBundleManager& bundles = GetAssetBundleManager();
    AssetBundleManager::SceneMap& map = bundles.GetScenesByName();
    EXPECT_EQ(core::string(), map.empty_key());
    EXPECT_EQ(core::string(AssetBundleManager::kDeletedStringKey), map.deleted_key());
    AssetBundleEntry entry;
    bundles.GetLock().WriteLock();
    // The map reserves two whole strings as markers for unused and erased slots, so a real key
    // must equal neither. "/" and "\\?" are parts of the deleted key and must still work as
    // ordinary keys. Four go in and one is erased, which leaves three.
    for (const char* key : {"a", "/", "\\?", "Level/Name"})
        map[core::string(key)] = &entry;
    map.erase(core::string("a"));
    bundles.GetLock().WriteUnlock();
    EXPECT_EQ(3u, map.size());
    EXPECT_EQ(map.end(), map.find(core::string("a")));
    EXPECT_NE(map.end(), map.find(core::string("\\?")));
}

TEST(StringHash, IsXXH32WithTheEngineSeed)
{
    EXPECT_EQ(XXH32("Level", 5, 0x8F37154Bu), StringHash("Level", 5));
    // Seed 0 must give a different value, otherwise the check above could not tell whether the
    // seed is applied. The hasher used for string keys must agree with the function that takes a
    // pointer and a length.
    EXPECT_NE(XXH32("Level", 5, 0), StringHash("Level", 5));
    EXPECT_EQ(StringHash("Level", 5), StringHasher()(core::string("Level")));
}
} // namespace
