// corva-enginecheck <Data folder>: brings the engine up from a Data folder
// in the player's start-up order, as far as the engine has the pieces, loads
// the global managers and the first scene, runs frames of what the player
// loop has so far, prints what it found and tears everything down again.
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/RuntimeSceneManager.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Input/GUIEventManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
const char kGlobalGameManagersFile[] = "globalgamemanagers";
const char kGlobalGameManagerAssetsFile[] = "globalgamemanagers.assets";
constexpr uint32_t kAllManagerSlots = ~0u;
const char kFirstSceneFile[] = "level0";
// The scene-activation mode of the first scene.
constexpr int32_t kFirstSceneMode = 2;

constexpr int kFrameCount = 30;
// No display link drives these frames: each one moves the shell clock on by one 30 Hz tick.
constexpr double kFrameInterval = 1.0 / 30.0;
constexpr float kDelayedCallInterval = 0.25f;

double g_ShellClock = 0.0;
int g_FixedSteps = 0;
int g_DelayedCallRuns = 0;

double ReadShellClock()
{
    return g_ShellClock;
}

bool CountDelayedCall(Object*, void*)
{
    ++g_DelayedCallRuns;
    return false;
}

// --- Start-up --------------------------------------------------------------

void PlayerInitRuntime(int argc, const char** argv)
{
    SetupArgv(argc, argv);
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    CreateFileSystem();
    RunRuntimeInitializations();
}

void InitializeEngine()
{
    SetCurrentThreadAsMainThread();
    RunClassRegistrationList();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    CreateAsyncReadManager();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    ResolveManagerTypes();
    GetTypeRegistry().CallInitializeClassHooks();
}

void RegisterBuiltinResourceFiles(const core::string& applicationFolder)
{
    PersistentManager& persistent = GetPersistentManager();
    persistent.SetPathRemap("library/corva default resources",
                            AppendPathName(applicationFolder, "Data/corva default resources").c_str());
    persistent.SetPathRemap("resources/corva_builtin_extra", "Resources/corva_builtin_extra");
}

// LoadGlobalGameManagers, then every other global slot whose class this
// build implements (the player loads those with the graphics).
core::string LoadImplementedGlobalGameManagers(const char* path)
{
    core::string error = LoadGlobalGameManagers(path);
    if (!error.empty())
        return error;
    PersistentManager& persistent = GetPersistentManager();
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const TypeRecord* expected = GetManagerTable().expectedTypes[slot];
        if (GetGameManager(slot) != nullptr || expected == nullptr || expected->factory == nullptr)
            continue;
        Object* object = PPtr<Object>(persistent.InstanceIDFromPathAndLocalID(path, slot + 1)).Resolve();
        if (object == nullptr || !object->IsDerivedFrom(expected))
            return Format("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built "
                          "with mismatching\r\neditor and platform support versions.",
                          GetManagerSlotClassName(slot), slot);
        SetGameManager(slot, static_cast<GameManager*>(object));
    }
    return core::string();
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    GetFileSystem()->SetCurrentDirectory(dataFolder.c_str());
    InitPersistentManager();
    RegisterBuiltinResourceFiles(applicationFolder);
    InitializeEngine();
    if (MountPlayerDataArchive(*GetFileSystem(), dataFolder.c_str(),
                               AppendPathName(dataFolder, "data.corva3d").c_str()))
        std::printf("Mounted the player data archive %s/data.corva3d\n", dataFolder.c_str());

    if (!IsFileCreated(AppendPathName(dataFolder, kGlobalGameManagersFile).c_str()))
    {
        PrintfConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    // The time manager reads the shell clock as soon as it is loaded.
    TimeManager::SetTimeSource(&ReadShellClock);
    const core::string error = LoadImplementedGlobalGameManagers(kGlobalGameManagersFile);
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    EngineCallbacks::Get().globalGameManagersLoaded.Invoke();
    EngineCallbacks::Get().initializedEngineNoGraphics.Invoke();
    return true;
}

bool g_EngineGraphicsInitialized = false;

// The parts of the graphics start-up that need no graphics. A second call
// does nothing.
void InitializeEngineGraphics()
{
    if (g_EngineGraphicsInitialized)
        return;
    PrintfConsole("Initialize engine version: %s\n", GetCorvaVersion());
    CreateJobQueue("Corva Job System", "Worker Thread", -1);
    CreateBackgroundJobQueue();
    GetTypeRegistry().CallPostInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
    // Reserves the built-in objects' instance IDs; nothing loads until asked for.
    GetBuiltinResourceManager()->RegisterBuiltinResources();
    g_EngineGraphicsInitialized = true;
    EngineCallbacks::Get().initializedEngineGraphics.Invoke();
}

// The shell runs this once it has made the graphics device; this program makes none.
bool PlayerInitEngineGraphics()
{
    InitializeEngineGraphics();
    const core::string error =
        LoadRemainingGlobalGameManagers(kGlobalGameManagersFile, kGlobalGameManagerAssetsFile, kAllManagerSlots);
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    EngineCallbacks::Get().afterPlayerInitEngineGraphics.Invoke();
    return true;
}

// --- The first scene -------------------------------------------------------

// Loads every scene object of the level file with fresh instance IDs, then
// activates the scene: the objects enter the ID map and wake while the scene
// is being activated, so that their roots join it. Null on failure.
SceneRecord* LoadFirstScene(const char* levelPath)
{
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
    {
        PrintfConsole("No TimeManager was loaded; the frames cannot run.\n");
        return nullptr;
    }
    time->ResetTime(true);

    PersistentManager& persistent = GetPersistentManager();
    const core::string error = persistent.GetLoadErrorMessage(levelPath);
    if (!error.empty())
    {
        PrintfConsole("%s\n", error.c_str());
        return nullptr;
    }

    SceneRecord* scene = CORVA_NEW(SceneRecord, kMemSceneManager)();
    scene->buildIndex = 0;
    scene->state = SceneRecord::kLoading;
    LoadedObjectQueue queue(kMemSceneLoad);
    persistent.Lock();
    dynamic_array<int64_t> identifiers(kMemSceneLoad);
    dynamic_array<const TypeRecord*> types(kMemSceneLoad);
    persistent.GetLoadableObjects(levelPath, identifiers, types);
    // A global manager in a scene file is never loaded.
    size_t kept = 0;
    for (size_t i = 0; i < identifiers.size(); ++i)
        if (!types[i]->IsDerivedFrom(&TypeRecords::GlobalGameManager))
            identifiers[kept++] = identifiers[i];
    identifiers.resize(kept);
    dynamic_array<int32_t> instanceIDs(identifiers.size(), kMemSceneLoad);
    const int32_t result = persistent.LoadFileCompletely(levelPath, identifiers.data(), instanceIDs.data(),
                                                         int32_t(identifiers.size()), true, nullptr);
    persistent.ExtractThreadedObjects(instanceIDs.data(), int32_t(instanceIDs.size()), queue);
    if (!persistent.IsStreamKept(levelPath))
        persistent.CloseStream(levelPath, true);
    persistent.Unlock();
    if (result != 0)
    {
        PrintfConsole("The first scene '%s' could not be opened.\n", levelPath);
        CORVA_DELETE(scene, kMemSceneManager);
        return nullptr;
    }

    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    scenes.PushActivatingScene(scene);
    callbacks.loadingIntegration.Invoke(true);
    queue.RegisterAllInIDMap();
    callbacks.beforeSceneAwake.Invoke(scene->handle, queue, kFirstSceneMode);
    queue.AwakeAsLoaded();
    callbacks.afterSceneAwake.Invoke(scene->handle, queue, kFirstSceneMode);
    // The clean-up after a scene switch: calls waiting for the load to finish.
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(kAfterLoadingCompleted);
    callbacks.loadingIntegration.Invoke(true);
    scenes.PopActivatingScene(scene);
    time->NotifyLevelLoaded();
    return scene;
}

// --- Frames ----------------------------------------------------------------

// The phases of the player loop that exist so far, in the loop's order.
void RunFrame()
{
    g_ShellClock += kFrameInterval;
    TimeManager& time = *GetTimeManager();
    InputManager* input = GetInputManager();
    DelayedCallManager* delayedCalls = GetDelayedCallManager();

    time.Update();
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->RunMainThreadCallbacks();
    if (input != nullptr && IsGamePlaying())
        input->InputUpdate();
    if (delayedCalls != nullptr)
        delayedCalls->Update(kRunStartupFrame);

    while (time.StepFixedTime())
    {
        ++g_FixedSteps;
        if (IsGamePlaying())
        {
            GetFixedBehaviourManager()->Update();
            if (delayedCalls != nullptr)
                delayedCalls->Update(kRunFixedFrameRate);
        }
    }

    GetBehaviourManager()->Update();
    if (delayedCalls != nullptr)
        delayedCalls->Update(kRunDynamicFrameRate);
    GetLateBehaviourManager()->Update();
    if (delayedCalls != nullptr)
        delayedCalls->Update(kRunDynamicFrameRate);
    DeliverQueuedScriptMessages();
    if (delayedCalls != nullptr)
        delayedCalls->Update(kEndOfFrame);
    if (input != nullptr)
        input->NextFrame();
    if (GUIEventManager* guiEvents = GetGUIEventManager())
        guiEvents->Clear();
    GetMemoryManager().FrameMaintenance(false);
}

// --- Report ----------------------------------------------------------------

// Rounding noise is not worth a minus sign.
float Tidy(float value)
{
    return std::fabs(value) < 0.005f ? 0.0f : value;
}

void PrintManagers()
{
    std::printf("Game managers:\n");
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
    {
        GameManager* manager = GetGameManager(slot);
        if (manager == nullptr)
            continue;
        std::printf("  slot %d: %s", slot, GetManagerSlotClassName(slot));
        if (InputManager* input = dynamic_cast<InputManager*>(manager))
            std::printf(" (%zu axes)", input->GetAxes().size());
        else if (TimeManager* time = dynamic_cast<TimeManager*>(manager))
            std::printf(" (fixed timestep %.3f s)", time->GetFixedDeltaTime());
        else if (BuildSettings* build = dynamic_cast<BuildSettings*>(manager))
            std::printf(" (%zu scene, first %s, data version %s)", build->scenes.size(), build->GetScenePath(0).c_str(),
                        build->m_Version.c_str());
        else if (PlayerSettings* settings = dynamic_cast<PlayerSettings*>(manager))
            std::printf(" (%s by %s)", settings->productName.c_str(), settings->companyName.c_str());
        std::printf("\n");
    }
}

void PrintTransform(Transform& transform, int depth)
{
    const Vector3f position = transform.GetPosition();
    GameObject* gameObject = transform.GetGameObjectPtr();
    std::printf("  %*s%s at (%.2f, %.2f, %.2f)", 2 * depth, "", gameObject != nullptr ? gameObject->GetName() : "?",
                Tidy(position.x), Tidy(position.y), Tidy(position.z));
    if (gameObject != nullptr && gameObject->GetTag() != 0)
        if (TagManager* tags = GetTagManager())
            std::printf(" [tag %s]", tags->TagToString(gameObject->GetTag()).c_str());
    if (UI::RectTransform* rect = dynamic_cast<UI::RectTransform*>(&transform))
        std::printf(" rect %.0f x %.0f", rect->GetRect().width, rect->GetRect().height);
    std::printf("\n");
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        PrintTransform(transform.GetChild(i), depth + 1);
}

void PrintScene(SceneRecord& scene)
{
    std::printf("Scene %s (build index %d), %zu roots:\n", kFirstSceneFile, scene.buildIndex, scene.roots.size());
    for (ListNode<Transform>* node = scene.roots.begin(); node != scene.roots.end(); node = node->GetNext())
        PrintTransform(*node->GetOwner(), 0);
}

// --- Shutdown --------------------------------------------------------------

template <class Predicate> void DestroyObjectsOfType(const TypeRecord* type, Predicate destroy)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(type, ids, true);
    for (int32_t id : ids)
        if (Object* object = GetObjectTable()->Find(id))
            destroy(object);
}

// Roots first, so that hierarchies go down whole; managers last but one, in
// slot order from the top.
void CleanupAllObjects()
{
    EngineCallbacks::Get().beforeDestroyAllObjects.Invoke();
    DestroyObjectsOfType(&TypeRecords::GameObject,
                         [](Object* object)
                         {
                             GameObject& gameObject = *static_cast<GameObject*>(object);
                             Transform* transform = gameObject.GetTransformPtr();
                             if (!gameObject.IsPersistent() &&
                                 (transform == nullptr || transform->GetParent() == nullptr))
                                 DestroyObjectChecked(&gameObject);
                         });
    DestroyObjectsOfType(&TypeRecords::Object,
                         [](Object* object)
                         {
                             if (!object->Is<GameManager>())
                                 DestroySingleObject(object);
                         });
    EngineCallbacks::Get().afterSceneObjectsDestroyed.Invoke();
    for (int32_t slot = kManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetGameManager(slot);
        if (manager == nullptr)
            continue;
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        LockObjectTable();
        DestroyObjectLockHeld(manager);
        UnlockObjectTable();
        SetGameManager(slot, nullptr);
    }
    DestroyObjectsOfType(&TypeRecords::Object, [](Object* object) { DestroySingleObject(object); });
    EngineCallbacks::Get().afterDestroyAllObjects.Invoke();
}

void PlayerCleanup(SceneRecord* scene)
{
    EngineCallbacks::Get().playerShutdown.Invoke();
    if (g_EngineGraphicsInitialized)
        GetBuiltinResourceManager()->DestroyAllResources();
    CleanupAllObjects();
    CORVA_DELETE(scene, kMemSceneManager);
    GetMessageHandler().Cleanup();
    GetTypeRegistry().CallCleanupClassHooks();
    DestroyBackgroundJobQueue();
    DestroyJobQueue();
    if (JobFreeListsExist())
        DestroyJobFreeLists();
    CleanupPersistentManager();
    DestroyAsyncReadManager();
}

void PlayerCleanupRuntime()
{
    TimeManager::SetTimeSource(nullptr);
    RunRuntimeCleanups();
    GetFileSystem()->SetCurrentDirectory("");
    DestroyFileSystem();
    GetMemoryManager().FrameMaintenance(true);
    StopMemoryManager();
}

// The shell hands over the bundle's absolute Data folder; a command line may not.
core::string AbsoluteFolder(const char* path)
{
    std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return core::string(absolute.c_str());
}

// The shell's start: the engine without and with graphics, then the first scene.
SceneRecord* StartPlayer(const core::string& dataFolder)
{
    std::printf("Data folder: %s\n", dataFolder.c_str());
    if (!PlayerInitEngineNoGraphics(dataFolder, DeleteLastPathNameComponent(dataFolder)))
        return nullptr;
    if (!PlayerInitEngineGraphics())
        return nullptr;
    return LoadFirstScene(kFirstSceneFile);
}

void RunAndReport(SceneRecord& scene)
{
    // One repeating delayed call on the first root, so that the delayed-call passes have work.
    if (!scene.roots.empty())
        if (GameObject* first = scene.roots.front()->GetOwner()->GetGameObjectPtr())
            CallDelayed(&CountDelayedCall, first->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate,
                        kDelayedCallInterval, kDelayedCallInterval);
    for (int frame = 0; frame < kFrameCount; ++frame)
        RunFrame();

    PrintManagers();
    PrintScene(scene);
    const TimeManager& time = *GetTimeManager();
    std::printf("Ran %d frames: frame %d at %.2f s of game time, %d fixed steps, the delayed call ran %d times\n",
                kFrameCount, time.GetFrameCount(), time.GetCurTime(), g_FixedSteps, g_DelayedCallRuns);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: corva-enginecheck <Data folder>\n");
        return 2;
    }
    PlayerInitRuntime(argc, const_cast<const char**>(argv));
    SceneRecord* scene = StartPlayer(AbsoluteFolder(argv[1]));
    const bool started = scene != nullptr;
    if (started)
        RunAndReport(*scene);
    // A failed start is torn down as well, as far as it got.
    PlayerCleanup(scene);
    PlayerCleanupRuntime();
    if (!started)
    {
        std::printf("corva-enginecheck: the engine did not start\n");
        return 1;
    }
    std::printf("corva-enginecheck: shut down cleanly\n");
    return 0;
}
