#include "Runtime/Player/PlayerShutdown.h"
#include "tests/TestSupport/NullAudio.h"

#include "Platform/UIKit/PlayerPrefs.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
using testing_child::DelegateToChild;

// One list for every recorder, so the relative order of audio, callbacks, messages and hooks can
// be compared. It is a global because most recorders are plain functions or lambdas without
// captures. Tests clear it before the step they want to observe.
std::vector<std::string> g_Events;

// Writes the audio calls of a pause and of a quit into the shared list, which places them between
// the callback entries.
class RecordingAudio : public NullAudio
{
public:
    void SetPlayerPaused(bool paused) override { g_Events.push_back(paused ? "audio paused" : "audio resumed"); }
    void VideoPlayersQuit() override { g_Events.push_back("audio stopped"); }
};

// A named function rather than a lambda, because TearDown has to pass the same pointer to
// Unregister that SetUp passed to Register.
void RecordPauseCallback(bool inactive)
{
    g_Events.push_back(inactive ? "paused list true" : "paused list false");
}

// Build settings in their slot, the recording audio module and the
// application-paused list; the pause state goes back to 0 at the end.
class PlayerPauseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The build settings have to be in their slot before any test changes the pause, since
        // SetPlayerPause leaves the state alone while that slot is empty.
        m_Build = NewTestObject<BuildSettings>();
        SetGameManager(kManagerBuildSettings, m_Build);
        SetIAudio(&m_Audio);
        EngineCallbacks::Get().playerPauseChanged.Register(&RecordPauseCallback);
        // Cleared last, so nothing left by an earlier test or by this set-up counts as an event of
        // the test.
        g_Events.clear();
    }
    void TearDown() override
    {
        // Has to come first: with the build settings slot already empty the call would be ignored
        // and the pause state would leak into the next test. Passing false keeps the paused list
        // quiet.
        SetPlayerPause(kPlayerRunning, false);
        EngineCallbacks::Get().playerPauseChanged.Unregister(&RecordPauseCallback);
        // The audio module is a member of the fixture, so the global pointer to it is dropped
        // before the fixture goes away.
        SetIAudio(nullptr);
        SetGameManager(kManagerBuildSettings, nullptr);
        // Destroyed only after its slot was emptied, so the table never points at a dead object.
        DestroySingleObject(m_Build);
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    ManagerTableScope m_Managers;
    BuildSettings* m_Build = nullptr;
    RecordingAudio m_Audio;
};

// One change of the pause state from one value to another, with the state and the events it must
// leave behind. The states are 0 for running, 1 for paused and 2 for paused and inactive.
struct PauseCase
{
    const char* name;
    int32_t from;
    int32_t to;
    // Passed on as the second argument of SetPlayerPause; when false the paused list is not
    // called, while the audio still is.
    bool notify;
    // Differs from the requested state where the request is refused, as for 2 to 1, which stays at
    // 2.
    int32_t result;
    std::vector<std::string> events;
};

// Found by GoogleTest through argument lookup, so a failing case is reported by its name and not
// as raw bytes.
void PrintTo(const PauseCase& pause, std::ostream* out)
{
    *out << pause.name;
}

// The audio comes before the paused list whenever both are told. Entering 1 tells only the audio,
// entering 2 also calls the list with true, and going back to 0 calls it with false, even from 1,
// which never sent a true. Going from 1 to 2 pauses the audio a second time. A request for the
// current state, or for 1 while at 2, produces no events at all.
const PauseCase kPauseCases[] = {
    {"PauseWithoutNotices", 0, 1, true, 1, {"audio paused"}},
    {"InactiveWithNotices", 0, 2, true, 2, {"audio paused", "paused list true"}},
    {"InactiveWithoutNotices", 0, 2, false, 2, {"audio paused"}},
    {"ResumeWithNotices", 1, 0, true, 0, {"audio resumed", "paused list false"}},
    {"ResumeFromInactive", 2, 0, true, 0, {"audio resumed", "paused list false"}},
    {"PlainPauseNeverWeakensInactive", 2, 1, true, 2, {}},
    {"InactiveWhilePausedPausesAgain", 1, 2, true, 2, {"audio paused", "paused list true"}},
    {"SameState", 1, 1, true, 1, {}},
    {"SameRunningState", 0, 0, true, 0, {}},
};

class PlayerPauseRuleTest : public PlayerPauseTest, public testing::WithParamInterface<PauseCase>
{
};

// Brings the player to the starting state quietly, then records only the change under test. For a
// case starting at 0 the first call changes nothing.
TEST_P(PlayerPauseRuleTest, ChangesFollowThePauseRules)
{
    const PauseCase& pause = GetParam();
    SetPlayerPause(pause.from, false);
    // An assertion that stops the test, because the rest means nothing from a wrong starting
    // state.
    ASSERT_EQ(pause.from, GetPlayerPause());
    // Drops the audio event that reaching the starting state may have added, for example "audio
    // paused" when starting from 1.
    g_Events.clear();
    SetPlayerPause(pause.to, pause.notify);
    EXPECT_EQ(pause.result, GetPlayerPause());
    EXPECT_EQ(pause.events, g_Events);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerPauseRuleTest, testing::ValuesIn(kPauseCases),
                         [](const testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerPauseTest, NothingChangesBeforeTheBuildSettingsExist)
{
    // Only the slot is emptied; the fixture still owns the object.
    SetGameManager(kManagerBuildSettings, nullptr);
    SetPlayerPause(kPlayerPausedInactive, true);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_TRUE(g_Events.empty());
    // Put back so that TearDown works on the same table as in the other tests.
    SetGameManager(kManagerBuildSettings, m_Build);
}

// Drives the time manager from a hand-moved clock and checks that a pause makes the next frame use
// a fixed step instead of the measured one.
TEST_F(PlayerPauseTest, TheTimeManagerTakesANominalStepAfterAPause)
{
    TimeManager* time = NewTestObject<TimeManager>();
    SetGameManager(kManagerTimeManager, time);
    // Static because the time source is a lambda without captures and can only reach variables of
    // static storage.
    static double s_Now = 0.0;
    TimeManager::SetTimeSource([] { return s_Now; });
    time->Reset();
    time->ResetTime(true);
    // Two updates with the clock standing still get the first frames after the reset out of the
    // way, so the following step of 0.1 is measured normally.
    time->Update();
    time->Update();
    s_Now += 0.1;
    time->Update();
    // Shows that a normal frame takes the clock difference; without this the check after the pause
    // could pass for the wrong reason.
    ASSERT_NEAR(0.1f, time->GetDeltaTime(), 1e-4f);

    SetPlayerPause(kPlayerPaused, false);
    s_Now += 0.1;
    time->Update();
    // The clock moved by 0.1 again, yet the frame takes 0.02, so the pause itself told the time
    // manager to skip the measured difference.
    EXPECT_NEAR(0.02f, time->GetDeltaTime(), 1e-5f) << "the time away is not taken";
    // The source is process-wide, so it is removed before the test ends and other tests run.
    TimeManager::SetTimeSource(nullptr);
    DestroySingleObject(time);
}

// Calls PlayerLowMemory twice, first without and then with a script manager. The first call adds
// one entry, the second adds two with the list ahead of the managed method, giving three in all.
TEST_F(PlayerPauseTest, LowMemoryTellsTheListAndThenTheScripts)
{
    static std::vector<std::string>* s_Events = &g_Events;
    EngineCallbacks::Get().didReceiveLowMemory.Register([] { s_Events->push_back("low memory list"); });
    PlayerScriptingInterface scripting;
    scripting.invokeMethod = [](PlayerManagedMethod method)
    { s_Events->push_back(method == PlayerManagedMethod::kCallLowMemory ? "CallLowMemory" : "other method"); };
    // At this point hasScriptManager is not set by the test, so only the callback list is expected
    // to answer.
    SetPlayerScriptingInterface(scripting);
    PlayerLowMemory();
    // Without a script manager the managed method is not called.
    scripting.hasScriptManager = [] { return true; };
    // The interface is handed over again after the change to the local copy, so the second call
    // sees the new hook.
    SetPlayerScriptingInterface(scripting);
    PlayerLowMemory();
    SetPlayerScriptingInterface(PlayerScriptingInterface());
    EXPECT_EQ((std::vector<std::string>{"low memory list", "low memory list", "CallLowMemory"}), g_Events);
}

// --- Messages to game objects, quitting and the teardown, in child processes --

std::vector<std::string>* g_Messages = &g_Events;
// Read by RecordMessage while the quit message is being delivered; true makes the listener take
// the quit back.
bool g_CancelQuit = false;

// Stands in for a script listening to the application messages. It is registered for the Transform
// type, so the receiver is the transform, and GetName gives the name the expected strings use for
// the game object.
void RecordMessage(Object* receiver, int32_t messageID, MessageData* data)
{
    const char* name = static_cast<Corva::Component*>(receiver)->GetName();
    // The quit message is registered without a data type, so this branch must not read the data;
    // focus and pause carry a bool.
    if (messageID == kOnApplicationQuit.messageID)
    {
        g_Messages->push_back(std::string("quit to ") + name);
        // Cancelled from inside the message, as a script would do it, so the sender can see the
        // change when it looks at the input manager afterwards.
        if (g_CancelQuit)
            GetInputManager()->CancelQuit();
    }
    else
        g_Messages->push_back(std::string(messageID == kOnApplicationFocus.messageID ? "focus " : "pause ") +
                              (data->GetData<bool>() ? "true" : "false") + " to " + name);
}

// The object model started by hand, with the transform answering the
// application messages; the managers the quit and the pause need.
void StartObjectModelWithListeners()
{
    // The runtime comes first, then the engine with its classes and message handler, and only then
    // can callbacks be registered for a type.
    PlayerInitRuntime();
    InitializeEngine();
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterCallback(&TypeRecords::Transform, kOnApplicationQuit, &RecordMessage, nullptr);
    handler.RegisterCallback(&TypeRecords::Transform, kOnApplicationFocus, &RecordMessage, &TypeRecords::Bool);
    handler.RegisterCallback(&TypeRecords::Transform, kOnApplicationPause, &RecordMessage, &TypeRecords::Bool);
    // Resolved after the last registration, so that the three callbacks above are taken in.
    handler.ResolveCallbacks();
}

// Creates a manager through its type record, resets it and puts it into its slot. The table holds
// it from then on, and the object cleanup destroys it and clears the slot, so callers must not
// delete it.
template <class T> T* NewManager(int32_t slot)
{
    T* manager = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetGameManager(slot, manager);
    return manager;
}

// Sends the focus once without and once with build settings. Of the two game objects only the
// active one gets the message.
TEST(PlayerShutdownTest, FocusReachesEveryActiveGameObject)
{
    // True in the parent, which has then finished its part; the child gets false and runs the
    // body. Each engine start thus has a process of its own, with fresh globals.
    if (DelegateToChild({}))
        return;
    StartObjectModelWithListeners();
    CreateGameObject("Shown", "Transform", nullptr);
    // Deactivated after creation; its transform has the same callbacks as the other one, so only
    // the inactive state can keep the message away.
    CreateGameObject("Hidden", "Transform", nullptr)->SetActive(false);
    PlayerSetApplicationFocus(true);
    EXPECT_TRUE(g_Events.empty()) << "no build settings yet";
    NewManager<BuildSettings>(kManagerBuildSettings);
    PlayerSetApplicationFocus(false);
    EXPECT_EQ(std::vector<std::string>{"focus false to Shown"}, g_Events);
    // Forced, so the cleanup cannot be refused; the runtime may only be taken down after the
    // engine.
    PlayerCleanup(true);
    PlayerCleanupRuntime();
}

// Raises resume, pause and display changes before one frame and checks the fixed order of
// delivery: displays, pause true, then pause false.
TEST(PlayerShutdownTest, TheNoticesPhaseSendsThePauseBeforeTheResume)
{
    if (DelegateToChild({}))
        return;
    StartObjectModelWithListeners();
    CreateGameObject("Shown", "Transform", nullptr);
    CreateGameObject("Hidden", "Transform", nullptr)->SetActive(false);
    PlayerScriptingInterface scripting;
    scripting.invokeMethod = [](PlayerManagedMethod method)
    {
        if (method == PlayerManagedMethod::kFireDisplaysUpdated)
            g_Events.push_back("FireDisplaysUpdated");
    };
    SetPlayerScriptingInterface(scripting);
    // Raised in the other order within one frame.
    NotifyWillResume();
    NotifyWillPause();
    NotifyDisplayListChanged();
    // The notices above are only noted; the messages go out in this frame.
    PlayerLoop();
    EXPECT_EQ((std::vector<std::string>{"FireDisplaysUpdated", "pause true to Shown", "pause false to Shown"}),
              g_Events);
    g_Events.clear();
    PlayerLoop();
    EXPECT_TRUE(g_Events.empty()) << "each notice is delivered once";
    SetPlayerScriptingInterface(PlayerScriptingInterface());
    PlayerCleanup(true);
    PlayerCleanupRuntime();
}

// A quit request with what the listener does about it and whether it is carried out. A forced quit
// goes ahead even when the listener cancels it.
struct QuitCase
{
    const char* name;
    bool forced;
    bool scriptCancels;
    bool goesAhead;
};

class PlayerQuitTest : public testing::TestWithParam<QuitCase>
{
};

// Tests the quit message by itself first and then the whole PlayerCleanup, which sends the message
// again. The listener's answer stays the same for both.
TEST_P(PlayerQuitTest, TheQuitGoesAheadUnlessAScriptTookItBack)
{
    if (DelegateToChild({}))
        return;
    StartObjectModelWithListeners();
    RecordingAudio audio;
    SetIAudio(&audio);
    CreateGameObject("Listener", "Transform", nullptr);
    // With no player settings in the slot the quit is granted without asking anyone, which is why
    // the list stays empty.
    EXPECT_TRUE(PlayerSendQuitMessage(false)) << "without player settings";
    EXPECT_TRUE(g_Events.empty());

    NewManager<PlayerSettings>(kManagerPlayerSettings);
    InputManager* input = NewManager<InputManager>(kManagerInputManager);
    NewManager<BuildSettings>(kManagerBuildSettings);
    g_CancelQuit = GetParam().scriptCancels;
    // In the forced case the listener still gets the message and still cancels, but the result is
    // true and the audio is stopped.
    EXPECT_EQ(GetParam().goesAhead, PlayerSendQuitMessage(GetParam().forced));
    std::vector<std::string> expected = {"quit to Listener"};
    if (GetParam().goesAhead)
        expected.push_back("audio stopped");
    EXPECT_EQ(expected, g_Events);
    // The request flag follows the listener and not the outcome: for ForcedDespiteTheScript it is
    // false although the quit went ahead.
    EXPECT_EQ(!GetParam().scriptCancels, input->GetQuitRequested());

    // The whole cleanup: refused with the pause back at 0, or done with it at 2.
    g_Events.clear();
    const bool cleaned = PlayerCleanup(GetParam().forced);
    EXPECT_EQ(GetParam().goesAhead, cleaned);
    EXPECT_EQ(cleaned ? kPlayerPausedInactive : kPlayerRunning, GetPlayerPause());
    // Looks only at the last event, since the pause and the quit message come before it. A refused
    // cleanup undoes its own pause, so it ends with "audio resumed".
    EXPECT_EQ(cleaned ? "audio stopped" : "audio resumed", g_Events.empty() ? "" : g_Events.back());
    if (!cleaned)
    {
        // After a refusal the engine is still up, so the listener gives way and a second, unforced
        // cleanup finishes the job before the runtime goes down.
        g_CancelQuit = false;
        EXPECT_TRUE(PlayerCleanup(false));
    }
    // The audio object lives on this stack frame, so the global pointer is cleared before it is
    // destroyed.
    SetIAudio(nullptr);
    PlayerCleanupRuntime();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerQuitTest,
                         testing::Values(QuitCase{"NobodyObjects", false, false, true},
                                         QuitCase{"AScriptCancels", false, true, false},
                                         QuitCase{"ForcedDespiteTheScript", true, true, true}),
                         [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// Separates the two stages: the quit stops the loading thread and drops the operations, while the
// manager object itself lives until the cleanup.
TEST(PlayerShutdownTest, TheQuitStopsThePreloadManagerAndTheCleanupDestroysIt)
{
    if (DelegateToChild({}))
        return;
    StartObjectModelWithListeners();
    NewManager<PlayerSettings>(kManagerPlayerSettings);
    NewManager<BuildSettings>(kManagerBuildSettings);
    LoadOperation* taken = CORVA_NEW(LoadOperation, kMemDefault)(kMemDefault);
    LoadOperation* pending = CORVA_NEW(LoadOperation, kMemDefault)(kMemDefault);
    GetPreloadManager().AddOperation(taken);
    // Runs one step between the two additions, so the operations have reached different stages
    // when the quit arrives, and both must be let go.
    GetPreloadManager().IntegrateStep(0, 0);
    GetPreloadManager().AddOperation(pending);

    EXPECT_TRUE(PlayerSendQuitMessage(true));
    ASSERT_NE(nullptr, GetPreloadManagerIfExists());
    EXPECT_FALSE(GetPreloadManager().GetThread().IsRunning());
    EXPECT_FALSE(GetPreloadManager().HasWork());
    // The one reference left is the test's own from creation; a higher count would mean the
    // manager still held the operation.
    EXPECT_EQ(1, taken->GetRefCount());
    EXPECT_EQ(1, pending->GetRefCount());

    EXPECT_TRUE(PlayerCleanup(true));
    EXPECT_EQ(nullptr, GetPreloadManagerIfExists());
    // Released only after the manager is gone, which keeps the operations readable for the checks
    // above.
    taken->Release();
    pending->Release();
    PlayerCleanupRuntime();
}

// Queues an additive scene load that never gets to run, quits, and checks that the scene is taken
// off both lists and marked as unloaded.
TEST(PlayerShutdownTest, TheQuitUnloadsTheScenesStillLoading)
{
    if (DelegateToChild({}))
        return;
    StartObjectModelWithListeners();
    NewManager<PlayerSettings>(kManagerPlayerSettings);
    NewManager<BuildSettings>(kManagerBuildSettings);
    // No frame runs, so the loading thread never starts and the load stays queued.
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    SceneRecord* scene = nullptr;
    LoadSceneOperation* load = scenes.LoadSceneAsync("Assets/Scenes/Later.corva", "level1", "sharedassets1.assets", 1,
                                                     RuntimeSceneManager::kLoadAdditive, false, &scene);
    ASSERT_NE(nullptr, load);
    ASSERT_EQ(1u, scenes.GetLoadingScenes().size());

    EXPECT_TRUE(PlayerSendQuitMessage(true));
    EXPECT_TRUE(scenes.GetLoadingScenes().empty());
    // Compares addresses only, so it does not depend on what else is in the scene list.
    for (SceneRecord* listed : scenes.GetScenes())
        EXPECT_NE(scene, listed) << "the unloaded scene left the scene list";
    // The record can still be read here because the load operation holds a reference to it.
    EXPECT_EQ(SceneRecord::kUnloaded, scene->state);
    EXPECT_EQ(1, scene->referenceCount.load()) << "only the load holds it";

    // Gives up the test's hold on the load, and with it possibly the last one on the scene, so the
    // scene is not touched after this line.
    load->Release();
    EXPECT_TRUE(PlayerCleanup(true));
    PlayerCleanupRuntime();
}

// Sets a preference, never asks for a save, and expects to read it back after the engine and the
// runtime are gone.
TEST(PlayerShutdownTest, TheCleanupKeepsThePreferencesSetWithoutASave)
{
    if (DelegateToChild({}))
        return;
    std::string folder = (std::filesystem::temp_directory_path() / "corva-quit-prefs-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of the
    // string, which afterwards holds the real folder name.
    ASSERT_NE(nullptr, mkdtemp(folder.data()));
    PlayerPrefs::SetFolderForTesting(folder);
    StartObjectModelWithListeners();
    NewManager<PlayerSettings>(kManagerPlayerSettings);
    NewManager<BuildSettings>(kManagerBuildSettings);
    PlayerPrefs::SetInt("level", 7);

    EXPECT_TRUE(PlayerCleanup(true));
    PlayerCleanupRuntime();
    // The next run reads them back.
    PlayerPrefs::SetFolderForTesting(folder);
    // The fallback is 0, so a lost value would show up as 0 instead of 7.
    EXPECT_EQ(7, PlayerPrefs::GetInt("level", 0));
    PlayerPrefs::SetFolderForTesting("");
    std::filesystem::remove_all(folder);
}

// Hooks an entry into each stage of PlayerCleanup and compares the complete sequence, from the
// audio pause to the end of the scripting runtime.
TEST(PlayerShutdownTest, PlayerCleanupRunsItsStepsInOrder)
{
    if (DelegateToChild({}))
        return;
    PlayerInitRuntime();
    // Created before the engine starts, so that the scripting hook below can tell whether it is
    // still there.
    InitPersistentManager();
    InitializeEngine();
    NewManager<PlayerSettings>(kManagerPlayerSettings);
    NewManager<BuildSettings>(kManagerBuildSettings);
    RecordingAudio audio;
    SetIAudio(&audio);
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.playerShutdown.Register([] { g_Events.push_back("before shutdown"); });
    callbacks.beforeDestroyAllObjects.Register([] { g_Events.push_back("before all objects"); });
    callbacks.afterDestroyAllObjects.Register([] { g_Events.push_back("after all objects"); });
    GetGlobalCallbacks().moduleCleanupHooks.Register([] { g_Events.push_back("module cleanup"); });
    PlayerScriptingInterface scripting;
    scripting.destroyAttributeAllocator = [] { g_Events.push_back("free attribute allocator"); };
    scripting.destroyExecutionOrderTable = [] { g_Events.push_back("free order table"); };
    // Looks for the persistent manager at the moment of the call: the scripting runtime has to
    // shut down while it still exists, otherwise the entry reads "too late" and the comparison
    // fails.
    scripting.shutdownRuntime = []
    { g_Events.push_back(GetPersistentManagerPtr() != nullptr ? "scripting runtime" : "scripting runtime too late"); };
    SetPlayerScriptingInterface(scripting);

    // Not forced, but this test registers no quit listener, so nothing takes the quit back.
    EXPECT_TRUE(PlayerCleanup(false));
    EXPECT_EQ((std::vector<std::string>{"audio paused", "audio stopped", "before shutdown", "before all objects",
                                        "after all objects", "free attribute allocator", "free order table",
                                        "module cleanup", "scripting runtime"}),
              g_Events);
    // The same pointer was still set during the scripting shutdown, so the manager goes away
    // between that hook and the return.
    EXPECT_EQ(nullptr, GetPersistentManagerPtr());
    EXPECT_EQ(nullptr, GetAsyncReadManager());
    SetPlayerScriptingInterface(PlayerScriptingInterface());
    SetIAudio(nullptr);
    PlayerCleanupRuntime();
}

// A script component in the behaviour class range, with its own order.
class TestScript : public Corva::Component
{
public:
    // The signature the factory needs: objects are created from a label and a mode only, so name
    // and order are filled in afterwards.
    TestScript(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}
    const TypeRecord* GetType() const override { return &s_Record; }
    const char* GetName() const override { return name.c_str(); }

    // Filled when the type is registered, through the registration's destination, so it must not
    // be used to create objects before that.
    static inline TypeRecord s_Record;
    std::string name;
    // Handed to the engine by the getExecutionOrder hook; lower values are torn down first.
    int32_t order = 0;
    // Set by the teardown hook and read by isBehaviourShutDown, so a script is torn down once at
    // most.
    bool shutDown = false;
};

// The name comes from the user data and not from the object, which is being destroyed at this
// point.
void RecordDestroyed(void* userData, Object*, int32_t)
{
    g_Events.push_back("destroyed " + *static_cast<std::string*>(userData));
}

// Owns the strings that the destruction callbacks point to. They have to outlive the watched
// objects and are deleted at the end of the test.
std::vector<std::string*> g_Names;

// Makes the destruction of an object show up in the list as "destroyed" with the given name, and
// returns the object so that calls can be nested.
template <class T> T* Watch(T* object, const char* name)
{
    g_Names.push_back(new std::string(name));
    AddObjectEventCallback(object, &RecordDestroyed, g_Names.back());
    return object;
}

// Watches the game object but not its transform, so each hierarchy node adds a single entry.
GameObject* WatchedGameObject(const char* name, Transform* parent)
{
    GameObject* gameObject = Watch(CreateGameObject(name, "Transform", nullptr), name);
    if (parent != nullptr)
        gameObject->GetTransformPtr()->SetParent(parent, false);
    return gameObject;
}

TestScript* WatchedScript(const char* name, int32_t order)
{
    TestScript* script =
        static_cast<TestScript*>(CreateObjectFromType(&TestScript::s_Record, 0, kMemBaseObject, kCreateObjectDefault));
    script->name = name;
    script->order = order;
    return Watch(script, name);
}

// Builds one object of each kind that the object cleanup treats differently, runs
// CleanupAllObjects alone, and checks the order pairwise, since order within a group is mostly
// left open.
TEST(PlayerShutdownTest, CleanupAllObjectsDestroysInItsFixedOrder)
{
    if (DelegateToChild({}))
        return;
    // The object model with the script class, started by hand.
    PlayerInitRuntime();
    RegisterEngineClasses();
    // The steps of InitializeEngine that the object model needs are repeated here, because the
    // extra class has to be registered between the engine classes and the numbering of the types.
    TypeRegistration registration;
    registration.record.className = "TestScript";
    registration.record.persistentTypeID = 990001;
    // The record names MonoBehaviour as the base although the C++ class derives from Component;
    // the type system goes by the record, so the scripts count as behaviours.
    registration.record.base = &TypeRecords::MonoBehaviour;
    registration.record.factory = &ProduceObject<TestScript>;
    registration.record.size = sizeof(TestScript);
    registration.destination = &TestScript::s_Record;
    GetTypeRegistry().RegisterType(registration);
    // Numbers the types once all of them are registered; the message handler and the class hooks
    // that follow work on the finished set.
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    ResolveManagerTypes();
    GetTypeRegistry().CallInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();

    ScriptingLoadInterface loading;
    loading.getExecutionOrder = [](Object* object) { return static_cast<TestScript*>(object)->order; };
    SetScriptingLoadInterface(loading);
    PlayerScriptingInterface scripting;
    scripting.isBehaviourShutDown = [](Object* object) { return static_cast<TestScript*>(object)->shutDown; };
    scripting.shutdownBehaviour = [](Object* object)
    {
        g_Events.push_back("teardown " + static_cast<TestScript*>(object)->name);
        // Mirrors a real shutdown, so a later question about this script is answered with true.
        static_cast<TestScript*>(object)->shutDown = true;
    };
    SetPlayerScriptingInterface(scripting);
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.beforeDestroyAllObjects.Register([] { g_Events.push_back("before all"); });
    callbacks.afterSceneObjectsDestroyed.Register([] { g_Events.push_back("after scene objects"); });
    callbacks.afterDestroyAllObjects.Register([] { g_Events.push_back("after all"); });

    // Scene roots with children; one spared by the first sweep.
    GameObject* root = WatchedGameObject("Root", nullptr);
    WatchedGameObject("Child", root->GetTransformPtr());
    GameObject* kept = WatchedGameObject("KeptRoot", nullptr);
    kept->SetHideFlags(4);
    Watch(CreateGameObject("NoTransform", nullptr), "NoTransform");
    // A stored hierarchy goes object by object in the later sweeps.
    GameObject* stored = WatchedGameObject("StoredRoot", nullptr);
    GameObject* storedChild = WatchedGameObject("StoredChild", stored->GetTransformPtr());
    for (GameObject* gameObject : {stored, storedChild})
    {
        // Marks both the game object and its transform, so neither of them counts as a scene
        // object in the sweeps over the roots.
        gameObject->SetIsPersistent(true);
        gameObject->GetTransformPtr()->SetIsPersistent(true);
    }
    // Behaviours in execution order, one of them torn down already.
    WatchedScript("Late", 100);
    WatchedScript("Early", -5);
    WatchedScript("Default", 0);
    WatchedScript("AlsoDefault", 0);
    // With order -10 it would come first, so its absence from the teardown entries shows that
    // scripts already shut down are skipped.
    WatchedScript("Done", -10)->shutDown = true;
    Watch(NewManager<TagManager>(kManagerTagManager), "TagManager");
    Watch(NewManager<BuildSettings>(kManagerBuildSettings), "BuildSettings");
    Watch(NewManager<PlayerSettings>(kManagerPlayerSettings), "PlayerSettings");
    Watch(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault), "Sprite");
    Object* keptSprite =
        Watch(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault), "KeptSprite");
    keptSprite->SetHideFlags(4);

    // Drops what the set-up recorded, so that the first entry must come from the cleanup.
    g_Events.clear();
    CleanupAllObjects();

    // Index of an entry in the list. A missing one fails the test and yields -1, which keeps the
    // comparison in the next helper well defined.
    auto position = [](const std::string& event)
    {
        for (size_t i = 0; i < g_Events.size(); ++i)
            if (g_Events[i] == event)
                return static_cast<int>(i);
        ADD_FAILURE() << "no " << event;
        return -1;
    };
    auto before = [&](const std::string& a, const std::string& b)
    { EXPECT_LT(position(a), position(b)) << a << " before " << b; };
    EXPECT_EQ("before all", g_Events.front());
    EXPECT_EQ("after all", g_Events.back());
    // The first sweep takes roots without hide flag 4 (their children with
    // them), the second the rest of the roots.
    before("destroyed Root", "destroyed KeptRoot");
    before("destroyed NoTransform", "destroyed KeptRoot");
    before("destroyed Child", "destroyed KeptRoot");
    // Teardown in execution order (ties in collection order), after the roots.
    std::vector<std::string> teardowns;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    for (const std::string& event : g_Events)
        if (event.rfind("teardown ", 0) == 0)
            teardowns.push_back(event);
    // Early, Default, AlsoDefault and Late make four. It stops the test on a mismatch because the
    // next lines index the vector.
    ASSERT_EQ(4u, teardowns.size());
    EXPECT_EQ("teardown Early", teardowns[0]);
    EXPECT_EQ("teardown Late", teardowns[3]);
    before("destroyed KeptRoot", "teardown Early");
    // Then everything else; the hide flag 4 and the managers wait.
    before("teardown Late", "destroyed StoredChild");
    before("teardown Late", "destroyed Sprite");
    before("destroyed StoredRoot", "after scene objects");
    before("destroyed StoredChild", "after scene objects");
    before("destroyed Sprite", "after scene objects");
    before("after scene objects", "destroyed KeptSprite");
    before("destroyed Late", "after scene objects");
    // The managers from the top slot down, PlayerSettings last.
    before("destroyed KeptSprite", "destroyed BuildSettings");
    before("destroyed BuildSettings", "destroyed TagManager");
    before("destroyed TagManager", "destroyed PlayerSettings");
    // The last entry is "after all", so the one before it is the last object destroyed.
    EXPECT_EQ("destroyed PlayerSettings", g_Events[g_Events.size() - 2]);
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetGameManager(slot));

    SetPlayerScriptingInterface(PlayerScriptingInterface());
    SetScriptingLoadInterface(ScriptingLoadInterface());
    // Every watched object has been destroyed by now, so no callback can read these strings any
    // more.
    for (std::string* name : g_Names)
        delete name;
    g_Names.clear();
    PlayerCleanup(true);
    PlayerCleanupRuntime();
}
} // namespace
