/*
 * Destroys the game objects of the scene being left and does the upkeep of a scene switch.
 * UnloadPreviousSceneObjects gathers instance IDs, destroys the roots, then whatever remains, and
 * then unloads the scene records. SceneSwitchCleanup is a separate step: callbacks, garbage
 * collection, physics and delayed calls, in that order.
 */
#include "Runtime/Player/SceneSwitch.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"

void CollectSceneGameObjects(dynamic_array<int32_t>& out)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfType(&TypeRecords::GameObject, gameObjects, false);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagKeepAcrossSceneSwitch) == 0)
            out.push_back(object->GetInstanceID());
}

void UnloadPreviousSceneObjects()
{
    // Done before the timer starts, so the wait is not part of the logged time.
    if (IsGfxDevice())
        GetGfxDevice()->FinishRendering();
    const uint64_t start = GetTicks();

    // IDs are kept, not pointers, because destroying one object can take others in the list with
    // it.
    dynamic_array<int32_t> collected(kMemTempAlloc);
    CollectSceneGameObjects(collected);
    const ObjectTable* table = GetObjectTable();
    auto find = [table](int32_t instanceID) { return table != nullptr ? table->Find(instanceID) : nullptr; };
    for (int32_t instanceID : collected)
    {
        Object* object = find(instanceID);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        // A collected child whose parent is kept is not a root, so it is left to the second loop.
        const Transform* transform = static_cast<GameObject*>(object)->GetTransformPtr();
        if (transform != nullptr && transform->GetParent() == nullptr)
            DestroyObjectChecked(object);
    }
    // Children the roots did not take with them, and game objects without a transform.
    for (int32_t instanceID : collected)
        if (Object* object = find(instanceID))
            DestroyObjectChecked(object);

    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->UnloadAllLoadedScenes();
    EngineCallbacks::Get().afterSceneObjectsDestroyed.Invoke();

    // 2,500,000 ns becomes 0.0025 s and then 2.5 ms; the span includes the callbacks above.
    const double milliseconds = double(TicksToNanoseconds(GetTicks() - start)) * 1e-9 * 1000.0;
    PrintfConsole("UnloadTime: %f ms\n", milliseconds);
}

void SceneSwitchCleanup()
{
    // Callbacks run before the collection, so what they release can go in it.
    EngineCallbacks::Get().sceneSwitch.Invoke();
    if (IsScriptingRuntimeInitialized())
        Nakri::CollectGarbage();
    if (GameManager* physics = GetGameManager(kManagerPhysicsManager))
        physics->AfterLoad(0);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->Update(kAfterLoadingCompleted);
}
