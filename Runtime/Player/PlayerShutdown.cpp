/*
 * Asks the scripts whether the run may end and, once it may, takes the engine apart. Control runs
 * inwards: PlayerCleanup sends the quit message and then calls CleanupEngine, which calls
 * CleanupAllObjects before it drops the script tables, hooks and graphics state. PlayerCleanup
 * destroys nothing until the quit is accepted, so a refusal leaves it only the pause state to
 * restore. The object sweeps share one scratch array of instance IDs, refilled before each sweep
 * and resolved one ID at a time.
 */
#include "Runtime/Player/PlayerShutdown.h"

#include "Classes/Corva/TouchPool.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/BatchDelete.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"

#include "Platform/UIKit/PlayerPrefs.h"

#include <algorithm>

namespace
{
// Kept across a scene switch; spared by the first sweeps of the shutdown.
constexpr uint32_t kHideFlagDontUnload = 4;

// Replaces the contents of ids, so one array serves sweep after sweep. The result is a snapshot:
// objects made afterwards are not in it.
void CollectInstanceIDs(const TypeRecord* type, dynamic_array<int32_t>& ids)
{
    ids.clear();
    FindInstanceIDsOfType(type, ids, false);
}

// Each ID is looked up again: an earlier destruction may have taken it.
Object* FindLive(int32_t id)
{
    ObjectTable* table = GetObjectTable();
    return table != nullptr ? table->Find(id) : nullptr;
}

bool IsRootOrHasNoTransform(GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransformPtr();
    return transform == nullptr || transform->GetParent() == nullptr;
}

// Works in two passes. The first takes roots and objects without a transform but spares those
// flagged kHideFlagDontUnload; the second takes the remaining roots whatever their flags. A root
// with hide flags 4 is therefore skipped by the first pass and destroyed by the second, while a
// flagged object without a transform outlives both. That one and the persistent objects are left
// to the later sweeps in CleanupAllObjects.
void DestroySceneRoots(dynamic_array<int32_t>& ids)
{
    CollectInstanceIDs(&TypeRecords::GameObject, ids);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindLive(id));
        if (gameObject != nullptr && !gameObject->IsPersistent() &&
            (gameObject->GetHideFlags() & kHideFlagDontUnload) == 0 && IsRootOrHasNoTransform(*gameObject))
            DestroyObjectChecked(gameObject);
    }
    // Collected afresh, so that objects which appeared during the first pass are covered too.
    CollectInstanceIDs(&TypeRecords::GameObject, ids);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindLive(id));
        if (gameObject == nullptr || gameObject->IsPersistent())
            continue;
        Transform* transform = gameObject->GetTransformPtr();
        if (transform != nullptr && transform->GetParent() == nullptr)
            DestroyObjectChecked(gameObject);
    }
}

void TearDownBehaviours(dynamic_array<int32_t>& ids)
{
    const PlayerScriptingInterface& scripting = GetPlayerScriptingInterface();
    CollectInstanceIDs(&TypeRecords::MonoBehaviour, ids);
    // Without a shutdownBehaviour hook there is nothing to call, and the behaviours are left to
    // the later sweeps.
    if (ids.empty() || scripting.shutdownBehaviour == nullptr)
        return;
    struct Ordered
    {
        int32_t order;
        int32_t id;
    };
    dynamic_array<Ordered> ordered(kMemTempAlloc);
    ordered.reserve(ids.size());
    for (int32_t id : ids)
        if (Object* behaviour = FindLive(id))
            ordered.push_back(Ordered{GetScriptExecutionOrder(behaviour), id});
    // Lower orders go first, and the stable sort keeps the collected sequence among equals: 100,
    // -50, 0, 0 becomes -50, 0, 0, 100 with the two zeros as they were collected.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Ordered& a, const Ordered& b) { return a.order < b.order; });
    for (const Ordered& entry : ordered)
    {
        // Shutting down one behaviour may destroy another, so only the ID is carried over from the
        // first loop, not the pointer.
        Object* behaviour = FindLive(entry.id);
        if (behaviour == nullptr)
            continue;
        // Keeps a behaviour from being shut down twice. The hook is optional; without it each live
        // behaviour is shut down here.
        if (scripting.isBehaviourShutDown != nullptr && scripting.isBehaviourShutDown(behaviour))
            continue;
        scripting.shutdownBehaviour(behaviour);
    }
}

// The predicate is judged at each object's turn, not when the IDs are collected. Objects created
// during a sweep are missed by it and found only by a later call, which collects again.
template <class Predicate> void DestroyAllObjectsWhere(dynamic_array<int32_t>& ids, Predicate destroy)
{
    CollectInstanceIDs(&TypeRecords::Object, ids);
    for (int32_t id : ids)
        if (Object* object = FindLive(id))
            if (destroy(*object))
                DestroySingleObject(object);
}
} // namespace

bool PlayerSendQuitMessage(bool forced)
{
    // Without player settings the quit is accepted at once: no message is sent and no preload is
    // stopped.
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    InputManager* input = GetInputManager();
    // Raised before the message goes out, so that a script handling it has a request to take back.
    if (input != nullptr)
        input->RequestQuit();
    MessageData none;
    SendMessageToEveryGameObject(kOnApplicationQuit, none);
    // A refusal needs both answers to be false: if GetQuitRequested is false but GetShouldQuit is
    // true, the quit goes on. With no input manager nothing can refuse it.
    if (!forced && input != nullptr && !input->GetQuitRequested() && !input->GetShouldQuit())
        return false;
    // The quit can no longer be refused from here on, so steps that are not undone start only now.
    if (IAudio* audio = GetIAudio())
        audio->VideoPlayersQuit();
    for (int32_t slot : {kManagerMasterServerInterface, kManagerNetworkManager})
        if (GameManager* manager = GetGameManager(slot))
            manager->ApplicationWillQuit();
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->Stop();
    // Loads the stopped thread never took would otherwise stay listed as loading.
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->UnloadLoadingScenes();
    return true;
}

bool PlayerCleanup(bool forced)
{
    SetPlayerPause(kPlayerPausedInactive, false);
    if (!PlayerSendQuitMessage(forced))
    {
        SetPlayerPause(kPlayerRunning, false);
        return false;
    }
    EngineCallbacks::Get().playerShutdown.Invoke();
    DestroyPreloadManager();
    // What scripts set and never saved is kept for the next run.
    PlayerPrefs::SyncIfChanged();
    // The persistent manager and the script runtime must still exist here: the sweeps lock the
    // first, and behaviours are shut down through the second. Both are therefore taken down
    // further below.
    CleanupEngine();
    if (GetPlayerScriptingInterface().shutdownRuntime != nullptr)
        GetPlayerScriptingInterface().shutdownRuntime();
    DestroyBackgroundJobQueue();
    DestroyJobQueue();
    if (JobFreeListsExist())
        DestroyJobFreeLists();
    CorvaStopTouchInput();
    CleanupPersistentManager();
    DestroyAsyncReadManager();
    return true;
}

void CleanupEngine()
{
    if (GfxDevice* device = GetGfxDevice())
        device->FinishRendering();
    // Its blit texture goes while the objects still stand.
    DestroyScreenManager();
    CleanupAllObjects();
    // Released only after the objects, because TearDownBehaviours still asks for script execution
    // orders.
    const PlayerScriptingInterface& scripting = GetPlayerScriptingInterface();
    if (scripting.destroyAttributeAllocator != nullptr)
        scripting.destroyAttributeAllocator();
    if (scripting.destroyExecutionOrderTable != nullptr)
        scripting.destroyExecutionOrderTable();
    GetMessageHandler().Cleanup();
    GetTypeRegistry().CallCleanupClassHooks();
    RegisterStaticallyLinkedModules();
    GetGlobalCallbacks().moduleCleanupHooks.Invoke();
    CleanupEngineGraphics();
    // Stopped after all the clean-up above, mirroring InitializeEngine, which creates the thread
    // before it registers the classes.
    StopBatchDeleteThread();
}

void CleanupAllObjects()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.beforeDestroyAllObjects.Invoke();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Both steps run before either lock below is taken, so the behaviours' shutdown hook is not
    // entered with them held.
    DestroySceneRoots(ids);
    TearDownBehaviours(ids);

    // Persistent objects are made unpersistent while the table is locked:
    // the persistent manager's mutex is taken first, in the lock order, so
    // that its re-entry from each destruction adds no reverse edge.
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent != nullptr)
        persistent->Lock();
    LockObjectTable();
    // Spares flagged objects and managers, so both are still there when afterSceneObjectsDestroyed
    // is invoked. Its listeners run with the table locked.
    DestroyAllObjectsWhere(ids, [](Object& object)
                           { return (object.GetHideFlags() & kHideFlagDontUnload) == 0 && !object.Is<GameManager>(); });
    callbacks.afterSceneObjectsDestroyed.Invoke();
    DestroyAllObjectsWhere(ids, [](Object& object) { return !object.Is<GameManager>(); });
    // Counts down and stops at 1, so a manager in slot 0 outlives the others and falls to the
    // final sweep below.
    for (int32_t slot = kManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetGameManager(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        DestroyObjectLockHeld(manager);
        // Cleared so that GetGameManager answers null for this slot instead of a destroyed object.
        SetGameManager(slot, nullptr);
    }
    DestroyAllObjectsWhere(ids, [](Object&) { return true; });
    // Materials that outlived the sweep (made while it ran) keep no runtime data.
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::Material, materials, false);
    for (Object* material : materials)
        static_cast<Material*>(material)->InvalidateProperties();
    // Released in the reverse of the order taken, and the last callback runs with neither lock
    // held by this function.
    UnlockObjectTable();
    if (persistent != nullptr)
        persistent->Unlock();
    callbacks.afterDestroyAllObjects.Invoke();
}
