/*
 * Tests how the manager table is filled, read and cleared, and how start-up loads managers from
 * two data files. Each fixture test starts with an emptied table and a FakeFiles that has taken
 * the place of the persistent manager and of the manager loader. The loading tests put objects
 * into the fake files, run LoadGlobalGameManagers or LoadRemainingGlobalGameManagers, and compare
 * the error text, the slots and the recorded lookups. In the manager file, a manager's local ID is
 * its slot plus one.
 */
#include "Runtime/Core/GameManager.h"

#include "Runtime/Core/TagManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Stand-ins for the managers that other parts of the engine implement: they
// carry the real class records, so is-a tests see the real classes.
#define CORVA_TEST_MANAGER(Name)                                                                                       \
    class Test##Name : public GlobalGameManager                                                                        \
    {                                                                                                                  \
        CORVA_DECLARE_OBJECT_CLASS(Name, GlobalGameManager)                                                            \
                                                                                                                       \
    public:                                                                                                            \
        Test##Name(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}                        \
    };

CORVA_TEST_MANAGER(PlayerSettings)
CORVA_TEST_MANAGER(InputManager)
CORVA_TEST_MANAGER(BuildSettings)
CORVA_TEST_MANAGER(GraphicsSettings)
CORVA_TEST_MANAGER(QualitySettings)
CORVA_TEST_MANAGER(RuntimeInitializeOnLoadManager)
CORVA_TEST_MANAGER(RenderSettings)

template <class T> T* NewStandIn()
{
    // Builds the object from the C++ type T instead of a class record, then gives it an instance
    // ID, which FakeFiles::PutLoaded relies on.
    EnsureObjectModelStarted();
    return static_cast<T*>(Object::AllocateInstanceID(ProduceObject<T>(kMemBaseObject, kCreateObjectDefault)));
}

const char* const kManagersFile = "globalgamemanagers";
const char* const kAssetsFile = "globalgamemanagers.assets";

// Files as the persistent manager would present them: objects already in
// memory keep their IDs, objects "in the file" are produced on their first load.
class FakeFiles : public PersistentManagerInterface, public GlobalManagerLoader
{
public:
    // The previous interfaces are read before the body replaces them. Instances may be nested, as
    // the local ones inside the fixture's are, so long as they end in reverse order.
    FakeFiles() : m_PreviousManager(GetPersistentManagerInterface()), m_PreviousLoader(GetGlobalManagerLoader())
    {
        SetPersistentManagerInterface(this);
        SetGlobalManagerLoader(this);
    }
    // Puts the interfaces back before destroying anything, so destruction cannot reach this fake
    // through them. The objects in created are destroyed here, so a test must not also destroy one
    // it passed to PutLoaded.
    ~FakeFiles() override
    {
        SetPersistentManagerInterface(m_PreviousManager);
        SetGlobalManagerLoader(m_PreviousLoader);
        for (Object* object : created)
            DestroySingleObject(object);
    }

    // Ties the file position to the ID the object already has and takes over its ownership.
    // LoadObject returns null for such an ID, because m_Stored has no entry for it; the object has
    // to be found in memory.
    void PutLoaded(const char* path, int64_t localID, Object* object)
    {
        m_IDs[{path, localID}] = object->GetInstanceID();
        created.push_back(object);
    }
    void PutInFile(const char* path, int64_t localID, const TypeRecord* type)
    {
        // This lookup is recorded in queried like one made by the loader, so a test that checks
        // all lookups clears the list after its setup.
        const int32_t id = InstanceIDFromPathAndLocalID(path, localID);
        m_Stored[id] = type;
    }

    int32_t InstanceIDFromPathAndLocalID(const char* path, int64_t localID) override
    {
        queried.push_back({path, localID});
        // A pair seen for the first time gets an entry of 0, which means no ID yet, and then the
        // next even number: 2, 4, 6. Asking again returns the same ID. An ID is handed out even
        // when nothing is stored there; LoadObject then returns null.
        int32_t& id = m_IDs[{path, localID}];
        if (id == 0)
        {
            id = m_NextID;
            m_NextID += 2;
        }
        return id;
    }
    void LoadObjects(const int32_t* instanceIDs, size_t count) override
    {
        preloaded.assign(instanceIDs, instanceIDs + count);
    }
    int32_t LoadFileCompletely(const char* path) override
    {
        completed.push_back(path);
        return completeResult;
    }

    Object* LoadObject(int32_t instanceID) override
    {
        std::map<int32_t, const TypeRecord*>::iterator it = m_Stored.find(instanceID);
        if (it == m_Stored.end())
            return nullptr;
        // The object takes the ID that was given out for its file position. Creation comes before
        // the erase, which ends the iterator; after it, a second load of the same ID returns null.
        Object* object = CreateObjectFromType(it->second, instanceID, kMemBaseObject, kCreateObjectDefault);
        m_Stored.erase(it);
        created.push_back(object);
        return object;
    }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    bool IsObjectAvailable(int32_t instanceID) override { return m_Stored.count(instanceID) != 0; }
    Object* FindLoadedObjectThreadSafe(int32_t) override { return nullptr; }
    Object* FindOrLoadObjectThreadSafe(int32_t instanceID) override { return LoadObject(instanceID); }
    void InstanceIDToLocalIdentifier(int32_t, LocalSerializedObjectIdentifier& out) override
    {
        out = LocalSerializedObjectIdentifier();
    }
    int32_t LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier&) override { return 0; }

    // Lookups by path and local ID, in call order, including those made by PutInFile.
    std::vector<std::pair<std::string, int64_t>> queried;
    std::vector<int32_t> preloaded;
    std::vector<std::string> completed;
    // Owned objects in order of arrival. After a full PutFirstSix this matches the loading order,
    // so created[i] can be compared with the slots.
    std::vector<Object*> created;
    // What LoadFileCompletely returns; the loader takes 0 as success, and the tests use 1 for
    // failure.
    int32_t completeResult = 0;

private:
    PersistentManagerInterface* m_PreviousManager;
    GlobalManagerLoader* m_PreviousLoader;
    std::map<std::pair<std::string, int64_t>, int32_t> m_IDs;
    std::map<int32_t, const TypeRecord*> m_Stored;
    int32_t m_NextID = 2;
};

std::string FailedToLoad(const char* className, int slot)
{
    return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot) +
           ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support "
           "versions.";
}

// The six managers that start-up needs before graphics, in their file, but
// for the one of the slot given.
void PutFirstSix(FakeFiles& files, int32_t except = -1)
{
    // The default of -1 matches no slot, so all six are added. They go in by loading order rather
    // than by slot, and each local ID is slot plus one: BuildSettings in slot 10 is stored at 11.
    if (except != kManagerPlayerSettings)
        files.PutLoaded(kManagersFile, 1, NewStandIn<TestPlayerSettings>());
    if (except != kManagerInputManager)
        files.PutLoaded(kManagersFile, 2, NewStandIn<TestInputManager>());
    if (except != kManagerBuildSettings)
        files.PutLoaded(kManagersFile, 11, NewStandIn<TestBuildSettings>());
    if (except != kManagerGraphicsSettings)
        files.PutLoaded(kManagersFile, 7, NewStandIn<TestGraphicsSettings>());
    if (except != kManagerQualitySettings)
        files.PutLoaded(kManagersFile, 12, NewStandIn<TestQualitySettings>());
    if (except != kManagerRuntimeInitializeOnLoadManager)
        files.PutLoaded(kManagersFile, 19, NewStandIn<TestRuntimeInitializeOnLoadManager>());
}

class GameManagerTest : public testing::Test
{
protected:
    // Declared before files so that it is destroyed after it: the managers are destroyed while the
    // test's table is in place, and only then do the earlier contents come back.
    ManagerTableScope table;
    FakeFiles files;
};

TEST_F(GameManagerTest, ExpectedClassesByName)
{
    struct Slot
    {
        int32_t slot;
        const char* name;
        // False for a class without a type record in this build: its slot keeps the name, but its
        // expected type is null.
        bool registered;
    };
    const Slot slots[] = {
        {0, "PlayerSettings", true},
        {1, "InputManager", true},
        {2, "TagManager", true},
        {3, "AudioManager", true},
        {4, "ScriptMapper", true},
        {5, "MonoManager", true},
        {6, "GraphicsSettings", true},
        {7, "TimeManager", true},
        {8, "DelayedCallManager", true},
        {9, "PhysicsManager", true},
        {10, "BuildSettings", true},
        {11, "QualitySettings", true},
        {12, "ResourceManager", true},
        {13, "NetworkManager", true},
        {14, "MasterServerInterface", true},
        {15, "NavMeshProjectSettings", false},
        {16, "Physics2DSettings", true},
        {17, "ClusterInputManager", false},
        {18, "RuntimeInitializeOnLoadManager", true},
        {19, "CloudWebServicesManager", false},
        {20, "CorvaAnalyticsManager", false},
        {21, "CorvaConnectSettings", false},
        {22, "CrashReportManager", false},
        {23, "PerformanceReportingManager", false},
        {24, "OcclusionCullingSettings", false},
        {25, "RenderSettings", true},
        {26, "LightmapSettings", true},
        {27, "NavMeshSettings", false},
    };
    ASSERT_EQ(size_t(kManagerCount), std::size(slots));
    for (const Slot& s : slots)
    {
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(s.name, GetManagerSlotClassName(s.slot));
        const TypeRecord* expected = GetManagerTable().expectedTypes[s.slot];
        if (s.registered)
        {
            ASSERT_NE(nullptr, expected);
            EXPECT_STREQ(s.name, expected->className);
        }
        else
            EXPECT_EQ(nullptr, expected);
    }
    EXPECT_EQ(&TypeRecords::TimeManager, GetManagerTable().expectedTypes[kManagerTimeManager]);
}

TEST_F(GameManagerTest, SlotsTakeAnyManager)
{
    TimeManager* time = NewTestObject<TimeManager>();
    // Setting a slot does not check the class, so a TimeManager fits in the InputManager slot.
    // GetTimeManager goes by its own slot, which is still empty.
    SetGameManager(kManagerInputManager, time);
    SetGameManager(kManagerNavMeshSettings, time);
    EXPECT_EQ(time, GetGameManager(kManagerInputManager));
    EXPECT_TRUE(GetGameManagerIfExists(kManagerNavMeshSettings));
    EXPECT_FALSE(GetGameManagerIfExists(kManagerTimeManager));
    EXPECT_EQ(nullptr, GetTimeManager());
    EXPECT_TRUE(time->IsGameManager());
    EXPECT_TRUE(IsGamePlaying());

    SetGameManager(kManagerInputManager, nullptr);
    EXPECT_EQ(nullptr, GetGameManager(kManagerInputManager));

    LogCapture capture;
    // One past the last slot and one before the first: each call logs a message and stores
    // nothing, and reading such a slot gives null.
    SetGameManager(kManagerCount, time);
    SetGameManager(-1, time);
    EXPECT_EQ(2, CountOccurrences(capture.Text(), "outside the manager table"));
    EXPECT_EQ(nullptr, GetGameManager(kManagerCount));
    EXPECT_EQ(nullptr, GetGameManager(-1));
    DestroySingleObject(time);
}

TEST_F(GameManagerTest, DestroyingAManagerClearsEverySlotThatHoldsIt)
{
    TimeManager* time = NewTestObject<TimeManager>();
    TimeManager* other = NewTestObject<TimeManager>();
    SetGameManager(kManagerTimeManager, time);
    // The same manager sits in three slots, so clearing must go over the whole table and not stop
    // at the first match. The other one, of the same class, must stay, so the match is by object.
    SetGameManager(kManagerPhysicsManager, time);
    SetGameManager(kManagerNavMeshSettings, time);
    SetGameManager(kManagerAudioManager, other);

    DestroySingleObject(time);
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(slot == kManagerAudioManager ? other : nullptr, GetGameManager(slot)) << slot;
    DestroySingleObject(other);
    EXPECT_EQ(nullptr, GetGameManager(kManagerAudioManager));
}

TEST_F(GameManagerTest, ManagersAreNamedAfterTheirClass)
{
    TagManager* tags = NewTestObject<TagManager>();
    TestRenderSettings* render = NewStandIn<TestRenderSettings>();
    EXPECT_STREQ("TagManager", tags->GetName());
    EXPECT_STREQ("RenderSettings", render->GetName());
    DestroySingleObject(tags);
    DestroySingleObject(render);
}

TEST_F(GameManagerTest, LoadGlobalGameManagersFillsTheFirstSix)
{
    PutFirstSix(files);
    EXPECT_EQ("", std::string(LoadGlobalGameManagers(kManagersFile).c_str()));
    // Slots in the order the loader asks for them, which is not ascending: 10 comes before 6. The
    // loop uses one index for queried and created alike, so PutFirstSix must keep the same order.
    const int32_t slots[] = {0, 1, 10, 6, 11, 18};
    for (size_t i = 0; i < std::size(slots); ++i)
    {
        ASSERT_LT(i, files.queried.size());
        EXPECT_EQ(kManagersFile, files.queried[i].first);
        EXPECT_EQ(slots[i] + 1, files.queried[i].second);
        EXPECT_EQ(files.created[i], GetGameManager(slots[i]));
    }
    // Then the script manager, which the data may leave out.
    ASSERT_EQ(std::size(slots) + 1, files.queried.size());
    EXPECT_EQ(kManagerMonoManager + 1, files.queried.back().second);
    EXPECT_EQ(nullptr, GetGameManager(kManagerMonoManager));
}

TEST_F(GameManagerTest, LoadGlobalGameManagersStopsAtTheFirstBadManager)
{
    struct Case
    {
        const char* what;
        int64_t localID;
        const TypeRecord* stored; // null: nothing at that local ID
        int32_t slot;
        // Whether the failing slot ends up filled. A manager of the wrong class is still in its
        // slot after the error; an object that is no manager never gets in.
        bool slotHoldsIt;
    };
    const Case cases[] = {
        {"wrong manager class", 2, &TypeRecords::TimeManager, 1, true},
        {"missing", 11, nullptr, 10, false},
        {"not a manager", 7, &TypeRecords::PreloadData, 6, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a table and files of its own on top of the fixture's, so managers from
        // one case cannot affect the next.
        ManagerTableScope clean;
        FakeFiles local;
        PutFirstSix(local, c.slot);
        if (c.stored != nullptr)
            local.PutInFile(kManagersFile, c.localID, c.stored);

        const std::string error(LoadGlobalGameManagers(kManagersFile).c_str());
        EXPECT_EQ(FailedToLoad(GetManagerSlotClassName(c.slot), c.slot), error);
        // Slots loaded before the failure keep their managers.
        EXPECT_EQ(local.created[0], GetGameManager(kManagerPlayerSettings));
        if (c.slotHoldsIt)
        {
            ASSERT_NE(nullptr, GetGameManager(c.slot));
            EXPECT_TRUE(GetGameManager(c.slot)->Is<TimeManager>());
        }
        else
            EXPECT_EQ(nullptr, GetGameManager(c.slot));
        // Nothing after the failing slot was asked for.
        EXPECT_EQ(c.slot + 1, local.queried.back().second);
    }
}

TEST_F(GameManagerTest, LoadRemainingGlobalGameManagers)
{
    PutFirstSix(files);
    ASSERT_EQ("", std::string(LoadGlobalGameManagers(kManagersFile).c_str()));
    const std::vector<Object*> firstSix = files.created;
    files.PutInFile(kManagersFile, kManagerTagManager + 1, &TypeRecords::TagManager);
    files.PutInFile(kManagersFile, kManagerTimeManager + 1, &TypeRecords::TimeManager);
    // No class check in this step.
    files.PutInFile(kManagersFile, kManagerDelayedCallManager + 1, &TypeRecords::TagManager);
    // PreloadData must exist at local ID 1, or the call returns an error even when the managers
    // load.
    files.PutInFile(kAssetsFile, 1, &TypeRecords::PreloadData);
    TimeManager* keep = NewTestObject<TimeManager>();
    SetGameManager(kManagerAudioManager, keep);
    // Drops the lookups of the first step and those made by PutInFile, so the loop below sees just
    // the second step.
    files.queried.clear();

    // Bit 3 clear: the audio slot is left alone.
    const uint32_t mask = ~(1u << kManagerAudioManager);
    EXPECT_EQ("", std::string(LoadRemainingGlobalGameManagers(kManagersFile, kAssetsFile, mask).c_str()));
    EXPECT_EQ(firstSix[0], GetGameManager(kManagerPlayerSettings));
    EXPECT_EQ(firstSix[1], GetGameManager(kManagerInputManager));
    EXPECT_NE(nullptr, GetTagManager());
    EXPECT_NE(nullptr, GetTimeManager());
    EXPECT_TRUE(GetGameManager(kManagerDelayedCallManager)->Is<TagManager>());
    // A TagManager sits in the slot, yet the typed getter gives null instead of a wrongly cast
    // pointer.
    EXPECT_EQ(nullptr, GetDelayedCallManager());
    EXPECT_EQ(keep, GetGameManager(kManagerAudioManager));
    // Registered but absent from the file: the slot stays empty and the call still succeeds.
    EXPECT_EQ(nullptr, GetGameManager(kManagerPhysicsManager));

    // Slots of classes this build lacks are never asked for.
    for (const std::pair<std::string, int64_t>& query : files.queried)
    {
        if (query.first != kManagersFile)
            continue;
        const int32_t slot = static_cast<int32_t>(query.second - 1);
        EXPECT_NE(nullptr, GetManagerTable().expectedTypes[slot]) << slot;
        EXPECT_NE(kManagerAudioManager, slot);
        EXPECT_LT(slot, kGlobalManagerCount);
    }
    const int32_t unregistered[] = {15, 17, 19, 20, 21, 22, 23, 24, 27};
    for (int32_t slot : unregistered)
        EXPECT_EQ(nullptr, GetGameManager(slot)) << slot;
    EXPECT_EQ((std::vector<std::string>{kAssetsFile}), files.completed);
    // Never passed to files, so the test destroys it itself.
    DestroySingleObject(keep);
}

TEST_F(GameManagerTest, PreloadDataOfTheManagersAssets)
{
    struct Case
    {
        const char* what;
        const TypeRecord* atLocalID1;
        int32_t completeResult;
        const char* expected;
    };
    const Case cases[] = {
        {"missing", nullptr, 0, "PreloadData is missing. It should always be there."},
        {"another class", &TypeRecords::TagManager, 0, "PreloadData is missing. It should always be there."},
        {"load fails", &TypeRecords::PreloadData, 1, "PlayerInitEngineGraphics: Loading game manager assets failed"},
        {"loads", &TypeRecords::PreloadData, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ManagerTableScope clean;
        FakeFiles local;
        local.completeResult = c.completeResult;
        if (c.atLocalID1 != nullptr)
            local.PutInFile(kAssetsFile, 1, c.atLocalID1);
        // The mask allows every slot, yet the manager file holds nothing, and absent managers are
        // no error in this step. An error text here therefore comes from the preload step.
        const std::string error(LoadRemainingGlobalGameManagers(kManagersFile, kAssetsFile, ~0u).c_str());
        EXPECT_EQ(c.expected, error);
        // The assets file is loaded as a whole exactly when PreloadData was found, including the
        // case where that load then fails.
        EXPECT_EQ(c.atLocalID1 == &TypeRecords::PreloadData, !local.completed.empty());
    }

    // The listed assets are loaded first, in their order.
    PreloadData* preload = NewTestObject<PreloadData>();
    // The IDs need no objects behind them, because LoadObjects just records them. Sorting them or
    // dropping the negative one would fail the comparison.
    preload->GetAssets().push_back(PPtr<Object>(40));
    preload->GetAssets().push_back(PPtr<Object>(-14));
    preload->GetAssets().push_back(PPtr<Object>(12));
    files.PutLoaded(kAssetsFile, 1, preload);
    // The mask of 0 leaves the manager slots alone, but the preload step still runs. The FakeFiles
    // of the cases have ended, so the fixture's is in use again.
    EXPECT_EQ("", std::string(LoadRemainingGlobalGameManagers(kManagersFile, kAssetsFile, 0).c_str()));
    EXPECT_EQ((std::vector<int32_t>{40, -14, 12}), files.preloaded);
}

// Not a fixture test, because the fixture's FakeFiles would install a loader.
TEST(GameManagerWithoutLoader, NothingCanBeFound)
{
    ManagerTableScope table;
    ASSERT_EQ(nullptr, GetGlobalManagerLoader());
    EXPECT_EQ(FailedToLoad("PlayerSettings", 0), std::string(LoadGlobalGameManagers(kManagersFile).c_str()));
    EXPECT_EQ("PreloadData is missing. It should always be there.",
              std::string(LoadRemainingGlobalGameManagers(kManagersFile, kAssetsFile, ~0u).c_str()));
}
} // namespace
