/*
 * Loads small scenes written on the spot through RuntimeSceneManager and checks what activation
 * does around them: messages, callback lists, clean-up order, ID assignment, stream closing and
 * preloading. A test usually loads level0 with LoadFirst, writes level1, then loads that in the
 * mode under test and compares the effects it recorded. Recorders append to file-level vectors,
 * which SetUp empties so that nothing carries over from the test before. Managers swapped in
 * through Install are put back in TearDown, before the base fixture drops the scenes. The
 * parameterised suites run one body per load mode, stream setting or preload layout.
 */
#include "Runtime/SceneManager/LoadSceneOperation.h"

#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/SceneSwitch.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/SceneManager/SceneTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Classes/Corva/KeyboardDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace SceneTest;

namespace
{
// What the engine-wide steps of a scene switch did, in order.
std::vector<std::string> g_Steps;

// Stands in for the delayed-call manager and, in its slot, the physics
// manager: both record what the switch asks of them.
class RecordingManager : public DelayedCallManager
{
public:
    RecordingManager(MemLabel label, ObjectCreationMode mode) : DelayedCallManager(label, mode) {}
    void AfterLoad(int32_t mode) override
    {
        g_Steps.push_back(std::string(tag) + " after-load " + std::to_string(mode));
    }
    void Update(int32_t mask) override { g_Steps.push_back(std::string(tag) + " update " + std::to_string(mask)); }
    // Set right after Install and written first in each step, since two instances can sit in
    // different slots and share g_Steps: "physics after-load 0" against "delayed calls update 16".
    const char* tag = "";
};

// Every OnLevelWasLoaded a transform receives: its game object's name and the argument.
std::vector<std::pair<std::string, int32_t>> g_LevelLoadedMessages;

// The casts here rest on the registration: the callback is registered for the Transform type with
// an Int argument, so the receiver is a Transform and the data holds an int32_t.
void RecordLevelLoaded(Object* receiver, int32_t, MessageData* data)
{
    const GameObject* gameObject = static_cast<Transform*>(receiver)->GetGameObjectPtr();
    g_LevelLoadedMessages.push_back({gameObject != nullptr ? gameObject->GetName() : "", data->GetData<int32_t>()});
}

// At file level because the time source is a lambda without captures, which can still read a
// variable of static storage. Tests move it by hand, so level time does not depend on how fast
// they run.
double s_Now = 0.0;

class SceneActivationTest : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        g_Steps.clear();
        g_LevelLoadedMessages.clear();
    }
    void TearDown() override
    {
        // Runs before the base TearDown, so that the scenes are dropped with the previous managers
        // back in their slots.
        for (const auto& [slot, previous] : m_SavedManagers)
        {
            // The slot is the only place that still names the manager made by Install, so it is
            // read before the previous one overwrites it. Destruction comes last, when the slot no
            // longer points at the object.
            GameManager* made = GetGameManager(slot);
            SetGameManager(slot, previous);
            DestroySingleObject(made);
        }
        m_SavedManagers.clear();
        TimeManager::SetTimeSource(nullptr);
        Fixture::TearDown();
    }

    RuntimeSceneManager& Scenes() { return GetRuntimeSceneManager(); }

    // Puts a fresh, reset T into the slot and remembers what was there. Use it once per slot in a
    // test: TearDown undoes the entries in the order they were made, so a second entry for the
    // same slot would be restored last and leave the first replacement behind.
    template <class T> T& Install(int32_t slot)
    {
        T* manager =
            static_cast<T*>(Object::AllocateInstanceID(ProduceObject<T>(kMemBaseObject, kCreateObjectDefault)));
        manager->Reset();
        m_SavedManagers.push_back({slot, GetGameManager(slot)});
        SetGameManager(slot, manager);
        return *manager;
    }

    // Writes level0 and its shared assets before loading them, and creates the initial scene
    // first. The build index 0 matches the first path that the fixture puts in its build settings.
    SceneRecord* LoadFirst()
    {
        WriteScene(0, {"A"});
        Scenes().CreateInitialScene();
        return Scenes().LoadScene("Assets/Scenes/First.corva", "level0", "sharedassets0.assets", 0,
                                  RuntimeSceneManager::kLoadFirstScene);
    }

    // Expects level1 and sharedassets1.assets to be in the scratch folder already, so a test calls
    // WriteScene(1, ...) or writes the files itself beforehand.
    SceneRecord* LoadSecond(int32_t mode)
    {
        return Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1, mode);
    }

    // Objects read from files (positive IDs) that pass the test.
    template <class Predicate> static int CountLoaded(Predicate predicate)
    {
        int count = 0;
        // The ID is tested first, so the predicate never sees an object made at run time. Without
        // that test, the originals that WriteScene leaves in memory would be counted along with
        // their loaded copies.
        GetObjectTable()->ForEach([&](int32_t id, Object* object) { count += id > 0 && predicate(*object); });
        return count;
    }
    // The type test guards the cast: m_Value is read only when the object is an Asset.
    static bool IsAssetWithValue(const Object& object, int32_t value)
    {
        return object.Is<PersistenceTest::Asset>() &&
               static_cast<const PersistenceTest::Asset&>(object).m_Value == value;
    }

    std::vector<std::pair<int32_t, GameManager*>> m_SavedManagers;
};

struct ActivationCase
{
    const char* name;
    int32_t mode;
    // OnLevelWasLoaded, the after-first-activation list and the time manager's notice.
    bool announced;
};

class ActivationNoticeTest : public SceneActivationTest, public testing::WithParamInterface<ActivationCase>
{
};

// The first scene is loaded with every notice watched; then the second in the case's mode.
TEST_P(ActivationNoticeTest, OnlyAReplacingLoadSendsTheLevelMessageAndTellsTheListAndTheClock)
{
    const ActivationCase& c = GetParam();
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(&TypeRecords::Transform, kOnLevelWasLoaded, &RecordLevelLoaded, &TypeRecords::Int);
    handler.ResolveCallbacks();
    int afterFirst = 0;
    // Kept in a variable because Unregister has to be given the same function and user pointer as
    // Register.
    auto count = [](void* user) { ++*static_cast<int*>(user); };
    EngineCallbacks::Get().afterFirstActivation.Register(count, &afterFirst);
    s_Now = 100.0;
    TimeManager::SetTimeSource([] { return s_Now; });
    // Installed before LoadFirst, so that the notices of both loads reach this manager.
    TimeManager& time = Install<TimeManager>(kManagerTimeManager);
    time.ResetTime(true);
    auto frames = [&](int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The source moves before Update, so each frame sees a new time. With steps of 0.5,
            // frames(4) takes s_Now from 100.0 to 102.0.
            s_Now += 0.5;
            time.Update();
        }
    };

    LoadFirst();
    EXPECT_TRUE(g_LevelLoadedMessages.empty()) << "the first scene gets no OnLevelWasLoaded";
    EXPECT_EQ(1, afterFirst);
    frames(4);
    const double before = time.GetTimeSinceLevelLoad();
    // A level time of zero here would make the two outcomes below look the same: restarted at 0.0,
    // or left as it was.
    ASSERT_GT(before, 0.0);

    WriteScene(1, {"C"});
    LoadSecond(c.mode);
    // The list holds the address of a local, so the entry has to go before the test returns.
    EngineCallbacks::Get().afterFirstActivation.Unregister(count, &afterFirst);

    // Tested by mode and not by the announced flag: a first-scene load is announced to the list
    // and the clock, yet sends no level message.
    if (c.mode == RuntimeSceneManager::kLoadSingle)
    {
        // Every active game object hears it with the new scene's build index.
        std::vector<std::pair<std::string, int32_t>> expected = {{"C", 1}, {"Child", 1}};
        // Sorted because the order of delivery is not under test. "C" sorts before "Child", as in
        // the expected list, and the first scene's "A" must not appear.
        std::sort(g_LevelLoadedMessages.begin(), g_LevelLoadedMessages.end());
        EXPECT_EQ(expected, g_LevelLoadedMessages);
    }
    else
        EXPECT_TRUE(g_LevelLoadedMessages.empty());
    // LoadFirst already counted one, so a replacing load makes it 2 and an additive one leaves it
    // at 1.
    EXPECT_EQ(c.announced ? 2 : 1, afterFirst);
    // No frame runs between the load and this reading, so an untouched level time is exactly the
    // value read before, and comparing doubles for equality holds.
    if (c.announced)
        EXPECT_EQ(0.0, time.GetTimeSinceLevelLoad()) << "level time restarts";
    else
        EXPECT_EQ(before, time.GetTimeSinceLevelLoad());
}

TEST_P(ActivationNoticeTest, OnlyAReplacingLoadHidesTheOnScreenKeyboard)
{
    const ActivationCase& c = GetParam();
    LoadFirst();
    KeyboardSetParams(0, true, false, false, false, "typed", "");
    // Without this the additive case could not tell a keyboard left up from one that never came
    // up.
    ASSERT_TRUE(KeyboardIsActive());
    WriteScene(1, {"C"});
    LoadSecond(c.mode);
    EXPECT_EQ(!c.announced, KeyboardIsActive());
    EXPECT_EQ(c.announced, KeyboardIsDone());
    // After an additive load the keyboard is still active, so it is put away before the next test.
    KeyboardHide();
}

// Entries outside their lists are reported with their index, which shows
// when each list ran without a scripting runtime.
TEST_P(ActivationNoticeTest, OnlyTheFirstSceneRunsTheStartUpMethodsBeforeItsObjectsWakeAndOnceItIsLoaded)
{
    const ActivationCase& c = GetParam();
    LoadFirst();
    // Installed after LoadFirst, so that the entries below are met only by the load under test. In
    // the FirstScene case that is a second load in the first-scene mode.
    RuntimeInitializeOnLoadManager& startUp =
        Install<RuntimeInitializeOnLoadManager>(kManagerRuntimeInitializeOnLoadManager);
    // Each list gets its own number, so a number in the log tells which list was run: 100 and 101
    // for those before the objects wake, 200 and 201 for those after.
    startUp.m_BeforeCorvaMethodExecutionOrders.push_back(100);
    startUp.m_BeforeMethodExecutionOrders.push_back(101);
    startUp.m_AfterCorvaMethodExecutionOrders.push_back(200);
    startUp.m_AfterMethodExecutionOrders.push_back(201);
    RuntimeInitializeOnLoadManager::InitializeClass();
    // Both callbacks print to the log instead of a vector, which puts them into one sequence with
    // the reports about the indices.
    auto awoken = [](int, LoadedObjectQueue&, int) { PrintfConsole("[objects awoken]\n"); };
    auto active = [](int, int) { PrintfConsole("[scene active]\n"); };
    EngineCallbacks::Get().afterSceneAwake.Register(awoken);
    EngineCallbacks::Get().activeSceneChanged.Register(active);
    WriteScene(1, {"C"});
    std::vector<std::string> order;
    {
        // The lines are read inside the block because they belong to the capture, which lives no
        // longer than that. Lines without one of the marks are passed over.
        LogCapture capture;
        LoadSecond(c.mode);
        for (const LogCapture::Line& line : capture.lines)
            for (const char* mark : {"(100)", "(101)", "(200)", "(201)", "[objects awoken]", "[scene active]"})
                if (line.text.find(mark) != std::string::npos)
                    order.push_back(mark);
    }
    EngineCallbacks::Get().afterSceneAwake.Unregister(awoken);
    EngineCallbacks::Get().activeSceneChanged.Unregister(active);

    // A single load replaces the scene and so changes the active one, but runs no start-up method.
    // An additive load leaves the active scene alone, so only the waking of its objects shows.
    std::vector<std::string> expected;
    if (c.mode == RuntimeSceneManager::kLoadFirstScene)
        expected = {"(100)", "(101)", "[objects awoken]", "[scene active]", "(200)", "(201)"};
    else if (c.mode == RuntimeSceneManager::kLoadSingle)
        expected = {"[objects awoken]", "[scene active]"};
    else
        expected = {"[objects awoken]"};
    EXPECT_EQ(expected, order);
}

INSTANTIATE_TEST_SUITE_P(Modes, ActivationNoticeTest,
                         testing::Values(ActivationCase{"Single", RuntimeSceneManager::kLoadSingle, true},
                                         ActivationCase{"Additive", RuntimeSceneManager::kLoadAdditive, false},
                                         ActivationCase{"FirstScene", RuntimeSceneManager::kLoadFirstScene, true}),
                         [](const testing::TestParamInfo<ActivationCase>& info) { return info.param.name; });

TEST_F(SceneActivationTest, TheSwitchCleanupRunsItsStepsInOrder)
{
    // One recorder per slot, with different tags. Since both record AfterLoad as well as Update,
    // the exact comparison also shows that neither manager gets the call meant for the other.
    Install<RecordingManager>(kManagerDelayedCallManager).tag = "delayed calls";
    Install<RecordingManager>(kManagerPhysicsManager).tag = "physics";
    auto sceneSwitch = [] { g_Steps.push_back("scene switch list"); };
    EngineCallbacks::Get().sceneSwitch.Register(sceneSwitch);
    SceneSwitchCleanup();
    EngineCallbacks::Get().sceneSwitch.Unregister(sceneSwitch);
    const std::vector<std::string> expected = {"scene switch list", "physics after-load 0", "delayed calls update 16"};
    EXPECT_EQ(expected, g_Steps);
}

TEST_F(SceneActivationTest, ASingleLoadCleansUpAfterTheScenesObjectsWoke)
{
    LoadFirst();
    WriteScene(1, {"C"});
    // Installed after LoadFirst, so the first load leaves no steps in the list. The delayed-call
    // slot gets no recorder here, which is why its update is missing from the expected steps.
    Install<RecordingManager>(kManagerPhysicsManager).tag = "physics";
    auto awake = [](int, LoadedObjectQueue&, int) { g_Steps.push_back("after awake"); };
    auto sceneSwitch = [] { g_Steps.push_back("scene switch list"); };
    EngineCallbacks::Get().afterSceneAwake.Register(awake);
    EngineCallbacks::Get().sceneSwitch.Register(sceneSwitch);
    LoadSecond(RuntimeSceneManager::kLoadSingle);
    EngineCallbacks::Get().sceneSwitch.Unregister(sceneSwitch);
    EngineCallbacks::Get().afterSceneAwake.Unregister(awake);
    const std::vector<std::string> expected = {"after awake", "scene switch list", "physics after-load 0"};
    EXPECT_EQ(expected, g_Steps);
}

TEST_F(SceneActivationTest, TheUnusedAssetCollectionKeepsEveryScenesLevelManagers)
{
    SceneRecord* first = LoadFirst();
    WriteScene(1, {"C"});
    SceneRecord* second = LoadSecond(RuntimeSceneManager::kLoadAdditive);
    // levelManagers starts at the first per-scene slot, so the slot number is shifted down before
    // indexing. The entries are instance IDs, which stay usable for a lookup after the object is
    // gone.
    const int32_t firstManager = first->levelManagers[kTestManagerSlot - RuntimeSceneManager::kFirstLevelManagerSlot];
    const int32_t secondManager = second->levelManagers[kTestManagerSlot - RuntimeSceneManager::kFirstLevelManagerSlot];
    ASSERT_NE(0, firstManager);
    ASSERT_NE(0, secondManager);
    // Makes the check on the second manager meaningful: the manager table does not hold it, so
    // surviving the collection has to come from its scene's record.
    ASSERT_NE(GetGameManager(kTestManagerSlot), Live(secondManager)) << "an additive scene's manager is not installed";
    // A control that nothing refers to. If it were still alive, the two managers surviving would
    // prove nothing.
    const int32_t unused = Make<PersistenceTest::Asset>().GetInstanceID();
    // Taken off the fixture's list because the collection is expected to destroy it.
    m_Made.pop_back();

    UnloadUnusedAssets(false);
    EXPECT_EQ(nullptr, Live(unused)) << "the collection ran";
    EXPECT_NE(nullptr, Live(firstManager));
    EXPECT_NE(nullptr, Live(secondManager));
}

TEST_F(SceneActivationTest, GlobalManagersInALevelFileAreNotLoaded)
{
    LoadFirst();
    // Run for the shared-assets file; the level1 it writes is replaced below by one with a global
    // manager inside.
    WriteScene(1, {"C"}, 1, false);
    SerializedFileWriter level;
    // Identifiers come out as C 1, its transform 2, the time manager 3, D 4 and its transform 5.
    // With the manager in the middle, finding D among the roots shows that reading went on past
    // it.
    int64_t next = 1;
    AddWithComponents(level, MakeGameObject("C"), next);
    level.AddObject(Make<TimeManager>(), next++);
    AddWithComponents(level, MakeGameObject("D"), next);
    Write(level, "level1");
    for (GameObject* gameObject : m_Written)
        DestroyObjectChecked(gameObject);
    m_Written.clear();

    SceneRecord* second = LoadSecond(RuntimeSceneManager::kLoadAdditive);
    EXPECT_EQ((std::vector<std::string>{"C", "D"}), RootNames(*second));
    // The manager made for writing is still in memory with a run-time ID, so only positive IDs may
    // be counted here.
    EXPECT_EQ(0, CountLoaded([](const Object& object) { return object.Is<TimeManager>(); }));
}

TEST_F(SceneActivationTest, TheLevelsObjectsTakeAFreshBlockOfIDsInFileOrder)
{
    SceneRecord* first = LoadFirst();
    // IDs are noted before the second load, to be compared with those it hands out.
    const int32_t firstRoot = first->roots.front()->GetOwner()->GetGameObjectPtr()->GetInstanceID();
    const int32_t firstManager = first->levelManagers[kTestManagerSlot - RuntimeSceneManager::kFirstLevelManagerSlot];
    WriteScene(1, {"C", "D"});
    SceneRecord* second = LoadSecond(RuntimeSceneManager::kLoadAdditive);
    // As written: C, its transform, Child, its transform, D, its transform, the manager.
    std::vector<int32_t> ids;
    // Collects each root with its transform, then its children with theirs, which is the order
    // WriteScene put them into the file. Rising IDs along this walk therefore mean file order.
    for (const ListNode<Transform>* node = second->roots.begin(); node != second->roots.end(); node = node->GetNext())
    {
        Transform& root = *node->GetOwner();
        ids.push_back(root.GetGameObjectPtr()->GetInstanceID());
        ids.push_back(root.GetInstanceID());
        for (size_t i = 0; i < root.GetChildrenCount(); ++i)
        {
            ids.push_back(root.GetChild(i).GetGameObjectPtr()->GetInstanceID());
            ids.push_back(root.GetChild(i).GetInstanceID());
        }
    }
    ids.push_back(second->levelManagers[kTestManagerSlot - RuntimeSceneManager::kFirstLevelManagerSlot]);
    // Checked before the loop, so that a missing child or root fails here and not as a puzzling
    // comparison.
    ASSERT_EQ(7u, ids.size());
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i - 1], ids[i]) << i;
    // Above every file object's ID handed out before.
    EXPECT_LT(firstRoot, ids.front());
    // The manager is the last object of level0, at identifier 5 after A, Child and their
    // transforms, so both ends of the first scene's objects are compared with the new block.
    EXPECT_LT(firstManager, ids.front());
}

struct StreamCase
{
    const char* name;
    bool keepLevel;
    bool keepShared;
};

class SceneStreamTest : public SceneActivationTest, public testing::WithParamInterface<StreamCase>
{
};

TEST_P(SceneStreamTest, TheLoadClosesTheStreamsThatAreNotKept)
{
    const StreamCase& c = GetParam();
    LoadFirst();
    WriteScene(1, {"C"});
    // Set before the streams are opened and the load runs, since the load decides by these flags
    // which streams to close.
    Manager().SetStreamKept("level1", c.keepLevel);
    Manager().SetStreamKept("sharedassets1.assets", c.keepShared);
    // Opened beforehand and held: a closed stream opens as another file.
    Manager().InsertPathName("level1", true);
    Manager().InsertPathName("sharedassets1.assets", true);
    SerializedFile* level = Manager().GetSerializedFile("level1");
    SerializedFile* shared = Manager().GetSerializedFile("sharedassets1.assets");
    ASSERT_NE(nullptr, level);
    ASSERT_NE(nullptr, shared);
    // The extra reference keeps the old object alive even if the manager lets go of it. Otherwise
    // a newly opened file could be given the same address, and the pointer comparison below would
    // pass by chance.
    level->Retain();
    shared->Retain();
    SceneRecord* second = LoadSecond(RuntimeSceneManager::kLoadAdditive);
    EXPECT_EQ((std::vector<std::string>{"C"}), RootNames(*second));
    // The same pointer means that the stream stayed open through the load; a different one means
    // that it was closed and this call opened it anew.
    EXPECT_EQ(c.keepLevel, Manager().GetSerializedFile("level1") == level);
    EXPECT_EQ(c.keepShared, Manager().GetSerializedFile("sharedassets1.assets") == shared);
    // Released only after both comparisons, which need the old addresses to stay taken.
    level->Release();
    shared->Release();
    // Cleared whatever the case had set, so that the next one does not start with a kept stream.
    Manager().SetStreamKept("level1", false);
    Manager().SetStreamKept("sharedassets1.assets", false);
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneStreamTest,
                         testing::Values(StreamCase{"NoneKept", false, false}, StreamCase{"LevelKept", true, false},
                                         StreamCase{"SharedAssetsKept", false, true},
                                         StreamCase{"BothKept", true, true}),
                         [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

struct PreloadCase
{
    const char* name;
    // What the shared-assets file holds at local identifier 1, if it is named at all.
    bool named;
    // Chooses the object at identifier 1: a PreloadData, or a plain asset holding the same
    // reference.
    bool preloadData;
};

class ScenePreloadTest : public SceneActivationTest, public testing::WithParamInterface<PreloadCase>
{
};

// The shared-assets file names an asset of a third file at 1, in a preload
// list or in a plain asset's reference: only the list loads it.
TEST_P(ScenePreloadTest, OnlyAPreloadListAtOneLoadsWhatItNames)
{
    const PreloadCase& c = GetParam();
    LoadFirst();
    // Gives the level file; the shared assets written along with it are replaced further down.
    WriteScene(1, {"C"});
    SerializedFileWriter extra;
    PersistenceTest::Asset& named = Make<PersistenceTest::Asset>();
    named.m_Value = 4242;
    // Noted while the object exists, because it is needed for the fixture's list after the object
    // has been destroyed.
    const int32_t namedID = named.GetInstanceID();
    extra.AddObject(named, 2);
    Write(extra, "extra.assets");

    SerializedFileWriter shared;
    // Ties the instance ID to identifier 2 of extra.assets, the place where the asset was added
    // above. The reference in the list or the holder can then be written as one to another file.
    shared.AddExternalObject(named.GetInstanceID(), shared.AddExternal("extra.assets"), 2);
    if (c.preloadData)
    {
        PreloadData& preload = Make<PreloadData>();
        preload.GetAssets().push_back(PPtr<Object>(&named));
        shared.AddObject(preload, 1);
    }
    else
    {
        PersistenceTest::Asset& holder = Make<PersistenceTest::Asset>();
        holder.m_Value = 55;
        holder.m_Reference = PPtr<Object>(&named);
        shared.AddObject(holder, 1);
    }
    // Present in both layouts at identifier 2 with its own value, to show whether the
    // shared-assets file itself was read.
    PersistenceTest::Asset& other = Make<PersistenceTest::Asset>();
    other.m_Value = 7;
    shared.AddObject(other, 2);
    Write(shared, "sharedassets1.assets");
    // Only a load brings it back.
    DestroySingleObject(&named);
    // Already destroyed by hand, so the fixture must not keep it on its list of objects to deal
    // with.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), namedID));

    LogCapture capture;
    SceneRecord* second =
        Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", c.named ? "sharedassets1.assets" : "", 1, 1);
    EXPECT_EQ((std::vector<std::string>{"C"}), RootNames(*second));
    EXPECT_EQ("", capture.Text());
    int preloaded = 0;
    // Needs no test of the ID: the original was destroyed above, so an asset with 4242 can only
    // have come from the load.
    GetObjectTable()->ForEach([&](int32_t, Object* object) { preloaded += IsAssetWithValue(*object, 4242); });
    EXPECT_EQ(c.named && c.preloadData ? 1 : 0, preloaded);
    // The shared-assets file is loaded whole when it is named.
    EXPECT_EQ(c.named ? 1 : 0, CountLoaded([](const Object& o) { return IsAssetWithValue(o, 7); }));
    if (!c.preloadData)
    {
        // Shows that the holder itself was loaded, so the missing 4242 is down to its reference
        // not being followed. The original holder is still in memory, hence the count of positive
        // IDs only.
        EXPECT_EQ(c.named ? 1 : 0, CountLoaded([](const Object& o) { return IsAssetWithValue(o, 55); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScenePreloadTest,
                         testing::Values(PreloadCase{"PreloadList", true, true},
                                         PreloadCase{"NoPreloadList", true, false},
                                         PreloadCase{"NoSharedAssetsFile", false, false}),
                         [](const testing::TestParamInfo<PreloadCase>& info) { return info.param.name; });
} // namespace
