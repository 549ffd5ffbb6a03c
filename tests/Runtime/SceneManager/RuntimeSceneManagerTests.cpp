/*
 * Runs scene loads, activations, unloads and merges through the process-wide scene manager, and
 * checks the scene lists, states, reference counts, installed level managers and logged text they
 * leave behind. A typical test writes level files, loads the first scene, then starts a second
 * load and steps the preload queue by a blocking call, by WaitForAllAndIntegrate or frame by
 * frame. Load modes are passed as numbers: 0 is a single load, 1 additive, 2 the first scene. An
 * operation handed back by an asynchronous load carries a reference that the test gives up with
 * Release, while the record from a blocking load is used without one. Callbacks and the audio
 * module are global and are pointed at locals here, so they must be taken out again before the
 * test returns.
 */
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SceneSwitch.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/SceneManager/SceneTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/NullAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace SceneTest;

namespace
{
class SceneManagerTest : public Fixture
{
protected:
    RuntimeSceneManager& Scenes() { return GetRuntimeSceneManager(); }

    // Counts the queued operations of each kind, without running them (the
    // loading thread starts only at the first integration step).
    static std::pair<int, int> QueuedSceneAndUnloadOperations()
    {
        // first counts scene loads, second counts unused-asset unloads.
        std::pair<int, int> counts(0, 0);
        GetPreloadManager().ForEachQueuedOperation(
            [&](PreloadManagerOperation& operation, bool)
            {
                // The cast gives null for another class, so the comparison adds 1 for a match and
                // 0 otherwise; an operation of some third kind changes neither count.
                counts.first += dynamic_cast<LoadSceneOperation*>(&operation) != nullptr;
                counts.second += dynamic_cast<UnloadUnusedAssetsOperation*>(&operation) != nullptr;
            });
        return counts;
    }

    // Compares addresses, so a different record for the same scene path does not match.
    static bool InList(const dynamic_array<SceneRecord*>& list, const SceneRecord* scene)
    {
        return std::find(list.begin(), list.end(), scene) != list.end();
    }

    // Reads the manager installed globally in the slot, not one that merely belongs to a loaded
    // scene. The result -100 means an empty slot or a manager of another class, and stays distinct
    // from the values the tests expect: -1 for a default manager, and 0, 1 or 5 for loaded ones.
    static int32_t ManagerValue(int32_t slot)
    {
        GameManager* manager = GetGameManager(slot);
        return manager != nullptr && manager->Is<TestLevelManager>() ? static_cast<TestLevelManager*>(manager)->value
                                                                     : -100;
    }

    // The first scene as start-up loads it; the empty scene before it is gone.
    SceneRecord* LoadFirst(const std::vector<std::string>& roots = {"A", "B"})
    {
        // The level has to be on disk before the load, and the initial scene has to exist before
        // it too, since a first-scene load replaces it. The load blocks, so callers can read the
        // record's roots at once.
        WriteScene(0, roots);
        Scenes().CreateInitialScene();
        return Scenes().LoadScene("Assets/Scenes/First.corva", "level0", "sharedassets0.assets", 0,
                                  RuntimeSceneManager::kLoadFirstScene);
    }

    // Passing -1 as the index leaves the choice to the name. The result is null when the name does
    // not resolve; otherwise the caller must Release it.
    LoadSceneOperation* Async(const std::string& name, int32_t mode, bool mustComplete = false)
    {
        return Scenes().LoadSceneAsyncByNameOrIndex(core::string(name.c_str()), -1, mode, mustComplete);
    }
};

// One request that must fail to resolve, with the text it must log.
struct ResolutionFailure
{
    // Becomes the suffix of the generated test name, so it must be unique in the list and made of
    // characters valid in an identifier.
    const char* name;
    const char* sceneName;
    int32_t buildIndex;
    // Searched for as a substring, so a row may give just the start of the logged message, as the
    // row for index 7 does.
    const char* message;
};

class SceneResolutionFailureTest : public SceneManagerTest, public testing::WithParamInterface<ResolutionFailure>
{
};

TEST_P(SceneResolutionFailureTest, LogsItsErrorAndGivesNull)
{
    const ResolutionFailure& c = GetParam();
    // Has to exist before the request, or the error would be logged before anything captures it.
    LogCapture capture;
    EXPECT_EQ(nullptr, Scenes().LoadSceneAsyncByNameOrIndex(core::string(c.sceneName), c.buildIndex, 0, false));
    EXPECT_NE(std::string::npos, capture.Text().find(c.message)) << capture.Text();
    // A failed request must leave nothing behind: no queued operation and no scene record. The
    // list can be expected to be empty because this test creates no initial scene.
    EXPECT_EQ(std::make_pair(0, 0), QueuedSceneAndUnloadOperations());
    EXPECT_TRUE(Scenes().GetScenes().empty());
}

// The build list holds two scenes, at indices 0 and 1, so 2 is the first index past its end.
// "First" is a valid name, yet index 7 beside it is the one reported. With an empty name, a
// negative index counts as no index at all and is quoted in the message, whether it is -1 or -5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneResolutionFailureTest,
    testing::Values(
        ResolutionFailure{"UnknownName", "Nowhere", -1,
                          "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or "
                          "the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu "
                          "File->Build Settings..."},
        ResolutionFailure{"IndexEqualToTheSceneCount", "", 2,
                          "Scene with build index: 2 couldn't be loaded because it has not been added to the build "
                          "settings.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        ResolutionFailure{"IndexGivenWinsOverAName", "First", 7, "Scene with build index: 7 couldn't be loaded"},
        ResolutionFailure{"EmptyNameNoIndex", "", -1,
                          "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        ResolutionFailure{"NegativeIndex", "", -5,
                          "Cannot load scene: Invalid scene name (empty string) and invalid build index -5"}),
    [](const testing::TestParamInfo<ResolutionFailure>& info) { return info.param.name; });

// One load mode and what it puts in the queue besides the scene load.
struct QueueCase
{
    const char* name;
    int32_t mode;
    // Expected unused-asset unloads: 1 for a single load, 0 for an additive or first-scene load.
    int unloads;
};

class SceneQueueTest : public SceneManagerTest, public testing::WithParamInterface<QueueCase>
{
};

TEST_P(SceneQueueTest, TheLoadRecordsItsSceneAndQueuesItsOperations)
{
    const QueueCase& c = GetParam();
    SceneRecord* scene = nullptr;
    // No level file is written first: the test looks at the queue without running it, so nothing
    // tries to read "level1".
    LoadSceneOperation* operation = Scenes().LoadSceneAsync("Assets/Scenes/Second.corva", "level1",
                                                            "sharedassets1.assets", 1, c.mode, false, &scene);
    ASSERT_NE(nullptr, operation);
    // The out parameter and the operation must refer to the same record, not to two copies.
    EXPECT_EQ(scene, &operation->GetScene());
    EXPECT_EQ("Second", std::string(scene->name.c_str()));
    EXPECT_EQ("", std::string(operation->GetDebugName().c_str())) << "as every load operation's";
    EXPECT_EQ(SceneRecord::kLoading, scene->state);
    EXPECT_EQ(kMemSceneLoad, scene->memoryLabel);
    // Handles made at run time are negative and even, such as -2 or -4. The remainder test also
    // catches odd negatives, because -3 % 2 is -1 in C++ and not 0.
    EXPECT_LT(scene->handle, 0);
    EXPECT_EQ(0, scene->handle % 2);
    // The scene list, the loading list and the operation.
    EXPECT_EQ(3, scene->referenceCount.load());
    EXPECT_TRUE(InList(Scenes().GetScenes(), scene));
    EXPECT_TRUE(InList(Scenes().GetLoadingScenes(), scene));
    EXPECT_EQ(std::make_pair(1, c.unloads), QueuedSceneAndUnloadOperations());
    // The unused-asset unload runs behind the scene load.
    std::vector<bool> order;
    // The cast result is stored as a bool, true for a scene load. A single load therefore gives
    // {true, false} and the other modes {true}, so the front entry must be true in all three
    // cases.
    GetPreloadManager().ForEachQueuedOperation([&](PreloadManagerOperation& queued, bool)
                                               { order.push_back(dynamic_cast<LoadSceneOperation*>(&queued)); });
    EXPECT_TRUE(order.front());
    // Gives up the reference handed to the caller; the checks above need the operation alive.
    operation->Release();
}

INSTANTIATE_TEST_SUITE_P(Modes, SceneQueueTest,
                         testing::Values(QueueCase{"Single", 0, 1}, QueueCase{"Additive", 1, 0},
                                         QueueCase{"FirstScene", 2, 0}),
                         [](const testing::TestParamInfo<QueueCase>& info) { return info.param.name; });

TEST_F(SceneManagerTest, ANameResolvesThroughTheBuildSettingsAndAnIndexDirectly)
{
    // One way of naming a scene, followed by the files and build index it must resolve to.
    struct Case
    {
        const char* name;
        int32_t index;
        const char* path;
        const char* level;
        const char* shared;
        int32_t buildIndex;
    };
    // The rows use a short name, a full path and a bare index. The index row leaves the name
    // empty, since an index of -1 is what makes the name count.
    const Case cases[] = {
        {"Second", -1, "Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1},
        {"Assets/Scenes/First.corva", -1, "Assets/Scenes/First.corva", "level0", "sharedassets0.assets", 0},
        {"", 1, "Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1},
    };
    for (const Case& c : cases)
    {
        // Mode 1 keeps unused-asset unloads out of the queue, and only the resolved fields are
        // read, so no level files are needed.
        LoadSceneOperation* operation = Scenes().LoadSceneAsyncByNameOrIndex(core::string(c.name), c.index, 1, false);
        ASSERT_NE(nullptr, operation) << c.name;
        // The record is reached through the operation, so the Release comes after the last
        // comparison.
        const SceneRecord& scene = operation->GetScene();
        EXPECT_EQ(c.path, std::string(scene.path.c_str())) << c.name;
        EXPECT_EQ(c.level, std::string(operation->GetLevelFile().c_str())) << c.name;
        EXPECT_EQ(c.shared, std::string(scene.sharedAssetsFile.c_str())) << c.name;
        EXPECT_EQ(c.buildIndex, scene.buildIndex) << c.name;
        operation->Release();
    }
}

TEST_F(SceneManagerTest, TheFirstSceneReplacesTheInitialSceneAndItsManagers)
{
    std::vector<std::pair<int, int>> changes;
    // Without captures the lambda converts to a plain function pointer, and the list reaches it
    // through the user pointer. Unregister is given the same function and pointer pair.
    auto record = [](void* user, int previous, int current) {
        static_cast<std::vector<std::pair<int, int>>*>(user)->push_back({previous, current});
    };
    // Registered before the initial scene is created, so that its activation is recorded as well.
    EngineCallbacks::Get().activeSceneChanged.Register(record, &changes);
    WriteScene(0, {"A", "B"});
    SceneRecord* initial = Scenes().CreateInitialScene();
    ASSERT_EQ(initial, Scenes().GetActiveScene());
    EXPECT_EQ(SceneRecord::kLoaded, initial->state);
    EXPECT_EQ(kMemSceneManager, initial->memoryLabel);
    // A default manager, made and installed.
    EXPECT_EQ(-1, ManagerValue(kTestManagerSlot));
    // Copied now because the first-scene load replaces this scene, and its record must not be read
    // after that.
    const int32_t initialHandle = initial->handle;

    LogCapture capture;
    SceneRecord* scene = nullptr;
    LoadSceneOperation* operation =
        Scenes().LoadSceneAsync("Assets/Scenes/First.corva", "level0", "sharedassets0.assets", 0, 2, false, &scene);
    // Runs the queue to its end on this call, so the operation can be expected to be done right
    // after it.
    GetPreloadManager().WaitForAllAndIntegrate();
    EngineCallbacks::Get().activeSceneChanged.Unregister(record, &changes);

    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    EXPECT_EQ(scene, Scenes().GetActiveScene());
    EXPECT_EQ(SceneRecord::kLoaded, scene->state);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), RootNames(*scene));
    EXPECT_EQ(1u, Scenes().GetScenes().size());
    EXPECT_TRUE(Scenes().GetLoadingScenes().empty());
    // The value goes from -1, the default manager's, to 0, the one stored in level 0.
    EXPECT_EQ(0, ManagerValue(kTestManagerSlot)) << "the loaded manager is installed";
    EXPECT_NE(std::string::npos, capture.Text().find("UnloadTime: ")) << capture.Text();
    // Both pairs have 0 as the previous handle. The first has no scene before it, and the second
    // reports 0 in place of the replaced initial scene's handle. An unload of the active scene
    // differs: it reports the old handle.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, initialHandle}, {0, scene->handle}}), changes);
}

TEST_F(SceneManagerTest, ASingleLoadKeepsTheDontDestroyOnLoadObjectsWithoutAMarkAndDestroysTheRest)
{
    SceneRecord* first = LoadFirst({"A", "B"});
    ASSERT_NE(nullptr, first);
    GameObject* a = first->roots.front()->GetOwner()->GetGameObjectPtr();
    // Instance IDs are kept in place of pointers, because a destroyed object can still be looked
    // up by ID and then gives null, while its pointer would dangle.
    const int32_t aID = a->GetInstanceID();
    const int32_t childID = a->GetTransformPtr()->GetChild(0).GetGameObjectPtr()->GetInstanceID();
    const int32_t bID = first->roots.back()->GetOwner()->GetGameObjectPtr()->GetInstanceID();
    // Through its transform: the whole game object moves.
    ASSERT_TRUE(Scenes().DontDestroyOnLoad(a->GetTransformPtr()));
    EXPECT_EQ(&Scenes().GetDontDestroyOnLoadScene(), a->GetTransformPtr()->GetScene());

    WriteScene(1, {"C"});
    LogCapture capture;
    SceneRecord* second = Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1, 0);
    // The load above blocks for the scene itself; this runs what is still queued, such as the
    // unused-asset unload behind a single load. The survivors are thus checked after both steps.
    GetPreloadManager().WaitForAllAndIntegrate();

    EXPECT_EQ(second, Scenes().GetActiveScene());
    EXPECT_EQ(1, ManagerValue(kTestManagerSlot));
    EXPECT_EQ((std::vector<std::string>{"C"}), RootNames(*second));
    EXPECT_EQ(nullptr, Live(bID));
    // The child was not passed to DontDestroyOnLoad but lives on with its root. The hide flag must
    // be clear on both once the switch is over.
    for (int32_t kept : {aID, childID})
    {
        Object* object = Live(kept);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(0u, object->GetHideFlags() & kHideFlagKeepAcrossSceneSwitch);
    }
    dynamic_array<SceneRecord*> loaded(kMemTempAlloc);
    Scenes().GetLoadedScenes(loaded);
    EXPECT_EQ(1u, loaded.size()) << "the DontDestroyOnLoad scene is never listed";
    // The capture starts after the first scene's load, so the single match belongs to the second
    // load alone.
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "UnloadTime: "));
}

// Records the audio module's scene hook and whether the old scene's first
// root was still alive when it ran.
class SceneHookAudio : public NullAudio
{
public:
    void VideoPlayersSceneLoad() override
    {
        ++calls;
        // Looks the object up by ID in the object table, so a root already destroyed gives null
        // and no stale pointer is touched.
        oldRootAlive = GetObjectTable()->Find(watched) != nullptr;
    }

    // Instance ID of the old scene's root; it must be set before the module is installed.
    int32_t watched = 0;
    int calls = 0;
    bool oldRootAlive = false;
};

TEST_F(SceneManagerTest, OnlyASingleActivationRunsTheAudioSceneHookBeforeTheOldObjectsGo)
{
    SceneRecord* first = LoadFirst({"A"});
    ASSERT_NE(nullptr, first);
    // The saved module goes back in before the local one dies. Checks between the swap and the
    // restore must not be ASSERTs, since an early return there would leave the global pointer at a
    // dead local.
    IAudio* const saved = GetIAudio();
    SceneHookAudio audio;
    audio.watched = first->roots.front()->GetOwner()->GetGameObjectPtr()->GetInstanceID();
    SetIAudio(&audio);
    WriteScene(1, {"C"});
    Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1, 1);
    GetPreloadManager().WaitForAllAndIntegrate();
    EXPECT_EQ(0, audio.calls) << "an additive load keeps the old objects";
    // The same level is loaded again, this time as a single load, so the difference in hook calls
    // comes from the mode alone.
    Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1, 0);
    GetPreloadManager().WaitForAllAndIntegrate();
    SetIAudio(saved);
    EXPECT_EQ(1, audio.calls);
    // The root was in the table when the hook ran and is gone now, which together show that the
    // hook comes before the destruction.
    EXPECT_TRUE(audio.oldRootAlive);
    EXPECT_EQ(nullptr, Live(audio.watched));
}

TEST_F(SceneManagerTest, AnAdditiveLoadLeavesTheActiveSceneAndItsManagers)
{
    SceneRecord* first = LoadFirst();
    WriteScene(1, {"C"});
    SceneRecord* second = Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1, 1);
    EXPECT_EQ(first, Scenes().GetActiveScene());
    EXPECT_EQ(0, ManagerValue(kTestManagerSlot));
    // A scene that is loaded but not active keeps its own managers: the global slot still reads 0
    // while this scene's manager holds 1. The cast has no class check, so the slot must hold a
    // TestLevelManager.
    EXPECT_EQ(1, static_cast<TestLevelManager*>(Scenes().GetSceneLevelManager(*second, kTestManagerSlot))->value);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), RootNames(*first));
    EXPECT_EQ((std::vector<std::string>{"C"}), RootNames(*second));
    ASSERT_TRUE(Scenes().SetActiveScene(second));
    EXPECT_EQ(1, ManagerValue(kTestManagerSlot)) << "activation installs the scene's managers";
}

TEST_F(SceneManagerTest, ProgressHoldsAtNineTenthsUntilActivationIsAllowed)
{
    LoadFirst();
    WriteScene(1, {"C"});
    LoadSceneOperation* operation = Async("Second", 1);
    ASSERT_NE(nullptr, operation);
    // Must come before the first frame, or the scene could activate before it is held back.
    operation->SetAllowSceneActivation(false);
    // Frames have to run inside the wait, because the loading thread does not start until the
    // first integration step. The loop ends when the level has been read but not activated.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            GetPreloadManager().UpdateMainThread();
            return operation->GetState() == PreloadManagerOperation::kPerformed;
        }));
    // Further frames must change nothing: the progress stays at 0.9 and the scene stays in its
    // loading state.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdateMainThread();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_EQ(SceneRecord::kLoading, operation->GetScene().state);
    operation->SetAllowSceneActivation(true);
    EXPECT_TRUE(UpdateUntilDone(GetPreloadManager(), *operation));
    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(SceneRecord::kLoaded, operation->GetScene().state);
    operation->Release();
}

TEST_F(SceneManagerTest, ActivationComesOneIntegrationStepAfterTheLastAsset)
{
    LoadFirst();
    WriteScene(1, {"C"});
    // Driven by hand, outside the preload manager.
    SceneRecord* scene = CORVA_NEW(SceneRecord, kMemSceneManager)(kMemSceneLoad);
    scene->sharedAssetsFile = "sharedassets1.assets";
    LoadSceneOperation* operation =
        CORVA_NEW(LoadSceneOperation, kMemFile)(kMemFile, *scene, core::string("level1"), 1, false);
    EXPECT_TRUE(operation->IntegrateTimeSliced(4)) << "not performed yet: nothing to hold";
    // Called directly on this thread. The preload manager is not involved, so the test also has to
    // set the performed state itself before integration can go on.
    operation->Perform();
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    operation->SetState(PreloadManagerOperation::kPerformed);
    // Even with a large budget the first step returns false, as it is the one that finds no assets
    // left. The second returns true, and only then may IntegrateMainThread activate the scene.
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000)) << "the step that finds everything integrated";
    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    operation->IntegrateMainThread();
    EXPECT_EQ(SceneRecord::kLoaded, scene->state);
    EXPECT_EQ((std::vector<std::string>{"C"}), RootNames(*scene));
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    EXPECT_EQ(1, scene->referenceCount.load());
    scene->Release();
}

TEST_F(SceneManagerTest, MustCompleteNextFrameFinishesInsideTheNextFrame)
{
    LoadFirst();
    WriteScene(1, {"C"});
    LoadSceneOperation* operation = Async("Second", 1, true);
    ASSERT_NE(nullptr, operation);
    // One frame must cover loading, integration and activation, where an ordinary asynchronous
    // load is driven over repeated frames.
    GetPreloadManager().UpdateMainThread();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(SceneRecord::kLoaded, operation->GetScene().state);
    operation->Release();
}

TEST_F(SceneManagerTest, AMissingLevelFileIsNamedAndItsSceneActivatesEmpty)
{
    Scenes().CreateInitialScene();
    LogCapture capture;
    // Paths are given directly, so the build list is not consulted and index 7 is accepted. The
    // missing file is logged but does not fail the load: the call returns a record that becomes
    // active, loaded and without roots.
    SceneRecord* scene = Scenes().LoadScene("Assets/Scenes/Gone.corva", "level7", "sharedassets7.assets", 7, 0);
    ASSERT_NE(nullptr, scene);
    EXPECT_NE(std::string::npos, capture.Text().find("'level7'")) << capture.Text();
    EXPECT_EQ(scene, Scenes().GetActiveScene());
    EXPECT_EQ(SceneRecord::kLoaded, scene->state);
    EXPECT_TRUE(scene->roots.empty());
    EXPECT_NE(std::string::npos, capture.Text().find("UnloadTime: ")) << "also for an empty scene";
}

TEST_F(SceneManagerTest, TwoManagersOfOneClassKeepTheFirstWithAnError)
{
    WriteScene(0, {"A"}, 1, false);
    SerializedFileWriter level;
    // File IDs count up from 1, so the manager with value 5 gets ID 1 and the one with 6 gets ID
    // 2. The first must win, which leaves 5 installed, and the error is logged once for the pair.
    int64_t next = 1;
    for (int value : {5, 6})
    {
        TestLevelManager& manager = Make<TestLevelManager>();
        manager.value = value;
        level.AddObject(manager, next++);
    }
    Write(level, "level0");
    Scenes().CreateInitialScene();
    LogCapture capture;
    Scenes().LoadScene("Assets/Scenes/First.corva", "level0", "sharedassets0.assets", 0, 0);
    EXPECT_EQ(1, CountOccurrences(capture.Text(), "Multiple managers are loaded of type: ZZTestLevelManager"))
        << capture.Text();
    EXPECT_EQ(5, ManagerValue(kTestManagerSlot));
}

TEST_F(SceneManagerTest, UnloadingFollowsTheSceneStates)
{
    SceneRecord* first = LoadFirst();
    {
        LogCapture capture;
        // The scene is the sole loaded one, so the unload is refused and the refusal is explained
        // in the log.
        EXPECT_FALSE(Scenes().UnloadScene(first));
        EXPECT_NE(std::string::npos,
                  capture.Text().find("Unloading the last loaded scene First(build index: 0), is not supported. Please "
                                      "use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to "
                                      "another scene."))
            << capture.Text();
    }
    WriteScene(1, {"C", "D"});
    // No frame has run yet, so the scene is still in its loading state when the next unload is
    // tried.
    LoadSceneOperation* loading = Async("Second", 1);
    {
        LogCapture capture;
        EXPECT_FALSE(Scenes().UnloadScene(&loading->GetScene()));
        EXPECT_EQ("", capture.Text()) << "a loading scene is refused silently";
    }
    GetPreloadManager().WaitForAllAndIntegrate();
    // The scene list keeps the record alive after the operation is released.
    SceneRecord* second = &loading->GetScene();
    loading->Release();

    std::vector<int> unloaded;
    auto record = [](void* user, int handle) { static_cast<std::vector<int>*>(user)->push_back(handle); };
    EngineCallbacks::Get().sceneUnloaded.Register(record, &unloaded);
    const int32_t cID = second->roots.front()->GetOwner()->GetGameObjectPtr()->GetInstanceID();
    // Copied before the unload, after which the record may no longer be read.
    const int32_t secondHandle = second->handle;
    ASSERT_TRUE(Scenes().SetActiveScene(second));
    std::vector<std::pair<int, int>> changes;
    auto recordChange = [](void* user, int previous, int current) {
        static_cast<std::vector<std::pair<int, int>>*>(user)->push_back({previous, current});
    };
    // Registered after SetActiveScene, so the list holds just the change caused by the unload and
    // not the switch to the second scene.
    EngineCallbacks::Get().activeSceneChanged.Register(recordChange, &changes);
    EXPECT_TRUE(Scenes().UnloadScene(second));
    EngineCallbacks::Get().activeSceneChanged.Unregister(recordChange, &changes);
    EngineCallbacks::Get().sceneUnloaded.Unregister(record, &unloaded);
    EXPECT_EQ(std::vector<int>{secondHandle}, unloaded);
    EXPECT_EQ(nullptr, Live(cID));
    EXPECT_EQ(first, Scenes().GetActiveScene()) << "the next loaded scene becomes active";
    EXPECT_EQ((std::vector<std::pair<int, int>>{{secondHandle, first->handle}}), changes)
        << "the unloaded scene is the previous one";
    // Making the first scene active again also puts its managers back: the slot returns from 1 to
    // 0.
    EXPECT_EQ(0, ManagerValue(kTestManagerSlot));
    EXPECT_EQ(1u, Scenes().GetScenes().size());
}

TEST_F(SceneManagerTest, MergingMovesTheRootsAndUnloadsTheSource)
{
    SceneRecord* first = LoadFirst();
    WriteScene(1, {"C"});
    SceneRecord* second = Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1, 1);
    // The merge unloads the source and takes it off the scene list. This extra reference keeps the
    // record readable for the state check and is given back at the end.
    second->Retain();
    Scenes().MergeScenes(second, first);
    // Moved roots go behind the ones the target already has.
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), RootNames(*first));
    EXPECT_EQ(SceneRecord::kUnloaded, second->state);
    EXPECT_EQ(1u, Scenes().GetScenes().size());
    second->Release();
}

TEST_F(SceneManagerTest, UnloadingTheLoadingScenesAtQuitEmptiesBothLists)
{
    LoadFirst();
    WriteScene(1, {"C"});
    LoadSceneOperation* operation = Async("Second", 1);
    SceneRecord& scene = operation->GetScene();
    // Called with the load still queued and no frame run. The first scene is loaded and not
    // loading, so it is the one left in the scene list.
    Scenes().UnloadLoadingScenes();
    EXPECT_TRUE(Scenes().GetLoadingScenes().empty());
    EXPECT_EQ(1u, Scenes().GetScenes().size());
    EXPECT_EQ(SceneRecord::kUnloaded, scene.state);
    EXPECT_EQ(1, scene.referenceCount.load()) << "only the operation holds it";
    operation->Release();
}

TEST_F(SceneManagerTest, DontDestroyOnLoadTakesRootsAndWarnsForChildren)
{
    SceneRecord* first = LoadFirst();
    GameObject* a = first->roots.front()->GetOwner()->GetGameObjectPtr();
    Transform& child = a->GetTransformPtr()->GetChild(0);
    // Neither a game object nor a component, so it is refused without a warning; a child transform
    // is refused with one.
    PersistenceTest::Asset& asset = Make<PersistenceTest::Asset>();
    LogCapture capture;
    EXPECT_FALSE(Scenes().DontDestroyOnLoad(&asset));
    EXPECT_EQ("", capture.Text());
    EXPECT_FALSE(Scenes().DontDestroyOnLoad(&child));
    EXPECT_NE(
        std::string::npos,
        capture.Text().find("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    EXPECT_EQ(first, child.GetScene());
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(a));
    EXPECT_EQ((std::vector<std::string>{"B"}), RootNames(*first));
    InstanceIDSet kept;
    // The collected IDs cover the kept root and its child, not just the object that was passed in.
    Scenes().CollectDontDestroyOnLoadReferences(kept);
    EXPECT_EQ(1u, kept.count(a->GetInstanceID()));
    EXPECT_EQ(1u, kept.count(child.GetGameObjectPtr()->GetInstanceID()));

    // A has already left the scene, so the front root is now B.
    Transform& b = *first->roots.front()->GetOwner();
    EXPECT_TRUE(Scenes().DontDestroyOnLoad(&b)) << "a root's component takes its game object along";
    EXPECT_TRUE(first->roots.empty());
    SceneRecord& survivors = Scenes().GetDontDestroyOnLoadScene();
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), RootNames(survivors));
    EXPECT_EQ(&survivors, b.GetScene());
    EXPECT_FALSE(InList(Scenes().GetScenes(), &survivors));
}

TEST_F(SceneManagerTest, ARootMadeDuringAnActivationJoinsTheActivatingScene)
{
    SceneRecord* first = LoadFirst();
    WriteScene(1, {"C"});
    // Creates a root while the second scene is activating, without naming a scene for it. It must
    // land in the activating scene although the first one is still the active scene.
    auto makeRoot = [](int, LoadedObjectQueue&, int) { CreateGameObject("MadeInAwake", "Transform", nullptr); };
    EngineCallbacks::Get().beforeSceneAwake.Register(makeRoot);
    SceneRecord* second = Scenes().LoadScene("Assets/Scenes/Second.corva", "level1", "sharedassets1.assets", 1, 1);
    EngineCallbacks::Get().beforeSceneAwake.Unregister(makeRoot);
    EXPECT_EQ(first, Scenes().GetActiveScene());
    const std::vector<std::string> roots = RootNames(*second);
    // Checks membership and not position, so the place of the new root among the scene's own is
    // left open.
    EXPECT_NE(roots.end(), std::find(roots.begin(), roots.end(), "MadeInAwake"));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), RootNames(*first));
}

TEST_F(SceneManagerTest, TheFirstSceneLoadsAsynchronouslyFromTheFirstBuildScene)
{
    WriteScene(0, {"A"});
    AsyncOperation* operation = PlayerLoadFirstScene(true);
    ASSERT_NE(nullptr, operation);
    LoadSceneOperation& load = *dynamic_cast<LoadSceneOperation*>(operation);
    EXPECT_EQ("Assets/Scenes/First.corva", std::string(load.GetScene().path.c_str()));
    EXPECT_EQ("level0", std::string(load.GetLevelFile().c_str()));
    EXPECT_EQ("sharedassets0.assets", std::string(load.GetScene().sharedAssetsFile.c_str()));
    EXPECT_EQ(0, load.GetScene().buildIndex);
    EXPECT_EQ(RuntimeSceneManager::kLoadFirstScene, load.GetMode());
    // Until the queued load activates, the active scene is the initial one, known by its empty
    // path. The list therefore holds two scenes now and one after the load is done.
    SceneRecord* initial = Scenes().GetActiveScene();
    ASSERT_NE(nullptr, initial);
    EXPECT_TRUE(initial->path.empty());
    EXPECT_EQ(2u, Scenes().GetScenes().size());
    EXPECT_TRUE(UpdateUntilDone(GetPreloadManager(), *operation));
    EXPECT_EQ(&load.GetScene(), Scenes().GetActiveScene());
    EXPECT_EQ(1u, Scenes().GetScenes().size());
    operation->Release();
}

TEST_F(SceneManagerTest, TheFirstSceneIsLoadedOnReturnWhenNotAsynchronous)
{
    WriteScene(0, {"A"});
    // Null is no failure here: the load has finished by the time the call returns, so there is no
    // operation to hand back.
    EXPECT_EQ(nullptr, PlayerLoadFirstScene(false));
    SceneRecord* scene = Scenes().GetActiveScene();
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(0, scene->buildIndex);
    EXPECT_EQ((std::vector<std::string>{"A"}), RootNames(*scene));
}
} // namespace
