/*
 * Keeps the list of scenes and takes each from loading through activation to unloading. A load
 * creates a SceneRecord, puts it in the scene list and the loading list, and hands a
 * LoadSceneOperation to the preload manager; PopActivatingScene later marks the scene loaded,
 * makes it active if none is, and tells scripts. Both lists own a reference on their records,
 * while the active scene and the activation stack are plain pointers that ForgetScene clears.
 * Roots hang in an intrusive list per scene, and each scene carries the IDs of its level managers,
 * which SetActiveScene installs in the global manager table. Unloading picks another active scene
 * first, then destroys roots, notifies, and destroys the level managers.
 */
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/UnloadUnusedAssets.h"
#include "Runtime/SceneManager/AssetBundleManager.h"
#include "Runtime/SceneManager/LoadOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/Serialization/LoadedObjectQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace
{
// Null before creation and after cleanup, and already while the manager's destructor releases its
// records, so code reached from there has to check it.
RuntimeSceneManager* s_RuntimeSceneManager = nullptr;

void CreateRuntimeSceneManager(void*)
{
    s_RuntimeSceneManager = CORVA_NEW(RuntimeSceneManager, kMemSceneManager)();
}

void DestroyRuntimeSceneManager(void*)
{
    CORVA_DELETE(s_RuntimeSceneManager, kMemSceneManager);
    s_RuntimeSceneManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RuntimeSceneManagerRegistration(&CreateRuntimeSceneManager,
                                                                      &DestroyRuntimeSceneManager, 0);

// The managed SceneManager's callbacks, cached by the script manager; nothing
// is called while there is no runtime, no script manager or no such method.
const Nakri::MethodInfo* SceneManagerMethod(CoreScriptingMethod which)
{
    if (!IsScriptingRuntimeInitialized() || GetScriptingManager() == nullptr)
        return nullptr;
    return GetCoreScriptingClasses().Method(which);
}

// Scripts see a scene as a value holding its handle.
void InvokeWithScenes(CoreScriptingMethod which, int32_t first, const int32_t* second, const int32_t* mode)
{
    // Arguments go in the order handle, second handle, mode, and a null pointer leaves its
    // argument out. Scene unloaded passes one value, active scene changed passes two handles,
    // scene loaded passes a handle and the mode.
    const Nakri::MethodInfo* method = SceneManagerMethod(which);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddValuePointer(&first);
    // Declared outside the branch so that its address stays valid until Invoke has run.
    int32_t secondValue = second != nullptr ? *second : 0;
    if (second != nullptr)
        invocation.Arguments().AddValuePointer(&secondValue);
    if (mode != nullptr)
        invocation.Arguments().AddEnum(*mode);
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

void RelaySceneUnloaded(int handle)
{
    InvokeWithScenes(kCoreSceneManagerSceneUnloaded, handle, nullptr, nullptr);
}

// The previous handle is 0 when no scene was active before, as SetActiveScene passes it.
void RelayActiveSceneChanged(int previous, int current)
{
    InvokeWithScenes(kCoreSceneManagerActiveSceneChanged, previous, &current, nullptr);
}

core::string LastComponentWithoutExtension(const core::string& path)
{
    // The folder is cut before the dot is searched, so a dot in a folder name does no harm:
    // "Levels.old/Boss" gives "Boss". Only the last extension goes: "Levels/Boss.v2.scene" gives
    // "Boss.v2".
    const size_t slash = path.find_last_of('/');
    core::string name = slash == core::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != core::string::npos)
        name.resize(dot);
    return name;
}

// Takes out every occurrence of the pointer and releases nothing; a caller whose list owned a
// reference must release it itself.
void Erase(dynamic_array<SceneRecord*>& list, SceneRecord* scene)
{
    list.erase(std::remove(list.begin(), list.end(), scene), list.end());
}
} // namespace

// The count starts at 1 for the creator, which passes that reference on to the scene list. The
// handle comes from the allocator of runtime instance IDs, and a build index of -1 marks a scene
// outside the build settings.
SceneRecord::SceneRecord(MemLabel label)
    : memoryLabel(label), referenceCount(1), handle(AllocateRunTimeInstanceID()), buildIndex(-1),
      state(kUnloaded), levelManagers{0, 0, 0, 0}
{
}

SceneRecord::~SceneRecord()
{
    // Roots that outlive their scene stay alive without one.
    RuntimeSceneManager::DetachAllRoots(*this);
    // The active scene and the activation stack hold no reference, so a dying record has to be
    // taken out of them here or they would dangle. The lookup yields null while the manager itself
    // is being destroyed.
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->ForgetScene(this);
}

void SceneRecord::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order lets the deleting thread see what other threads wrote before they
    // let go.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SceneRecord* self = this;
        CORVA_DELETE(self, kMemSceneManager);
    }
}

// The name is derived from the path, so both are set together here; setting the path alone would
// leave a stale name.
void SceneRecord::SetPath(const core::string& scenePath)
{
    path = scenePath;
    name = LastComponentWithoutExtension(scenePath);
}

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    return s_RuntimeSceneManager;
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemDynamicArray), m_LoadingScenes(kMemDynamicArray), m_ActiveScene(nullptr),
      m_ActivationStack(kMemSceneManager), m_DontDestroyOnLoadScene(kMemSceneManager)
{
    // This record is a member and is not entered in m_Scenes. Unloading and merging therefore
    // leave its roots alone, CanUnloadScene refuses it, and GetSceneByHandle has to test for it
    // separately.
    m_DontDestroyOnLoadScene.SetPath("DontDestroyOnLoad");
    m_DontDestroyOnLoadScene.state = SceneRecord::kLoaded;
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneUnloaded.Register(&RelaySceneUnloaded);
    callbacks.activeSceneChanged.Register(&RelayActiveSceneChanged);
    callbacks.unusedAssetMarking.Register(&RuntimeSceneManager::MarkLevelManagers);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Unregistering comes first, so no callback can arrive while the lists below are taken apart.
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneUnloaded.Unregister(&RelaySceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&RelayActiveSceneChanged);
    callbacks.unusedAssetMarking.Unregister(&RuntimeSceneManager::MarkLevelManagers);
    m_ActivationStack.clear();
    m_ActiveScene = nullptr;
    // The records' destructors must not reach back into a manager half gone.
    s_RuntimeSceneManager = s_RuntimeSceneManager == this ? nullptr : s_RuntimeSceneManager;
    // A scene that is still loading has a reference from each of the two lists; this loop drops
    // the one and the next loop drops the other.
    for (SceneRecord* scene : m_LoadingScenes)
        scene->Release();
    m_LoadingScenes.clear();
    for (SceneRecord* scene : m_Scenes)
        scene->Release();
    m_Scenes.clear();
    DetachAllRoots(m_DontDestroyOnLoadScene);
}

SceneRecord* RuntimeSceneManager::GetSceneByHandle(int32_t handle)
{
    if (handle == m_DontDestroyOnLoadScene.handle)
        return &m_DontDestroyOnLoadScene;
    for (SceneRecord* scene : m_Scenes)
        if (scene->handle == handle)
            return scene;
    return nullptr;
}

// A build index of -1 selects the search by name, and other values are used as an index only.
// Returns null after logging an error when nothing matches; otherwise the caller owns a reference
// on the operation.
LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncByNameOrIndex(const core::string& name, int32_t buildIndex,
                                                                     int32_t mode, bool mustCompleteNextFrame)
{
    core::string path;
    core::string levelFile;
    core::string sharedAssetsFile;
    int32_t index = -1;
    const BuildSettings* build = GetBuildSettingsPtr();
    const int32_t sceneCount = build != nullptr ? static_cast<int32_t>(build->scenes.size()) : 0;

    if (buildIndex == -1)
    {
        core::string bundlePath;
        core::string bundleLevel;
        PersistentManager* persistent = GetPersistentManagerPtr();
        // Bundles are asked before the build settings, so a bundle scene wins over a built-in one
        // found under the same name. It counts only while the persistent manager keeps its stream.
        // Such a scene gets build index -1.
        if (GetAssetBundleManager().FindSceneInBundles(name, bundlePath, bundleLevel) && persistent != nullptr &&
            persistent->IsStreamKept(bundleLevel.c_str()))
        {
            return LoadSceneAsync(bundlePath, bundleLevel, bundleLevel + ".sharedAssets", -1, mode,
                                  mustCompleteNextFrame);
        }
        const int32_t found = build != nullptr ? build->FindSceneIndex(name) : -1;
        if (found >= 0 && found < sceneCount)
            index = found;
    }
    else if (buildIndex >= 0 && buildIndex < sceneCount)
        index = buildIndex;

    // A valid index implies that the build settings exist: without them the scene count is 0 and
    // the name search gives -1, so build needs no further null check.
    if (index >= 0)
    {
        path = build->GetScenePath(index);
        // The file name falls back to the index when the settings list none: index 3 gives
        // "level3" and, below, "sharedassets3.assets".
        levelFile = static_cast<size_t>(index) < build->levelFileNames.size() ? build->levelFileNames[index]
                                                                              : Format("level%d", index);
    }
    if (!path.empty() || !levelFile.empty())
    {
        sharedAssetsFile = Format("sharedassets%d.assets", index);
        return LoadSceneAsync(path, levelFile, sharedAssetsFile, index, mode, mustCompleteNextFrame);
    }

    // A negative index falls through to the name: -1 with "Boss" reports the scene name, -1 with
    // an empty name reports both as invalid.
    if (buildIndex >= 0)
        LogReportFormat(kLogModeError, 0,
                        "Scene with build index: %d couldn't be loaded because it has not been added to the build "
                        "settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
                        buildIndex);
    else if (!name.empty())
        LogReportFormat(kLogModeError, 0,
                        "Scene '%s' couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu "
                        "File->Build Settings...",
                        name.c_str());
    else
        LogReportFormat(kLogModeError, 0,
                        "Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
    return nullptr;
}

// The returned operation carries a reference for the caller to release. The scene given through
// outScene carries none: it belongs to the scene list and is valid for as long as something holds
// it.
LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& path, const core::string& levelFile,
                                                        const core::string& sharedAssetsFile, int32_t buildIndex,
                                                        int32_t mode, bool mustCompleteNextFrame,
                                                        SceneRecord** outScene)
{
    // The allocation label must stay the one Release deletes with; the constructor's argument is
    // merely kept in the record as memoryLabel.
    SceneRecord* scene = CORVA_NEW(SceneRecord, kMemSceneManager)(kMemSceneLoad);
    scene->SetPath(path);
    scene->sharedAssetsFile = sharedAssetsFile;
    scene->buildIndex = buildIndex;
    // The list takes over the reference the record was created with, so there is no Retain here.
    m_Scenes.push_back(scene);

    LoadSceneOperation* operation =
        CORVA_NEW(LoadSceneOperation, kMemFile)(kMemFile, *scene, levelFile, mode, mustCompleteNextFrame);

    scene->state = SceneRecord::kLoading;
    // The loading list needs a reference of its own, which PopActivatingScene or
    // UnloadLoadingScenes gives back.
    scene->Retain();
    m_LoadingScenes.push_back(scene);

    // Queued last, when the scene is marked kLoading and stands in both lists, because the loading
    // thread may take the operation from here on.
    GetPreloadManager().AddOperation(operation);
    // Nobody here waits for the unload of unused assets, so the reference on its operation is
    // dropped at once.
    if (mode == kLoadSingle)
        UnloadUnusedAssetsOperation::UnloadUnusedAssets(true)->Release();
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

// The blocking form of LoadSceneAsync. The wait is not told which operation it is for, so other
// queued operations are integrated here too, and their callbacks can run inside this call. The
// returned scene is borrowed from the scene list.
SceneRecord* RuntimeSceneManager::LoadScene(const core::string& path, const core::string& levelFile,
                                            const core::string& sharedAssetsFile, int32_t buildIndex, int32_t mode)
{
    SceneRecord* scene = nullptr;
    LoadSceneOperation* operation = LoadSceneAsync(path, levelFile, sharedAssetsFile, buildIndex, mode, true, &scene);
    if (operation != nullptr)
    {
        GetPreloadManager().WaitForAllAndIntegrate();
        operation->Release();
    }
    return scene;
}

SceneRecord* RuntimeSceneManager::CreateInitialScene()
{
    SceneRecord* scene = CORVA_NEW(SceneRecord, kMemSceneManager)(kMemSceneManager);
    m_Scenes.push_back(scene);
    LoadedObjectQueue empty(kMemSceneManager);
    // With an empty queue no loaded manager is found, so every slot with an expected type gets a
    // newly created default one.
    MergeLevelManagers(*scene, empty);
    // Must precede SetActiveScene, which refuses a scene that is not kLoaded.
    scene->state = SceneRecord::kLoaded;
    SetActiveScene(scene);
    return scene;
}

bool RuntimeSceneManager::IsInSceneList(const SceneRecord* scene) const
{
    return std::find(m_Scenes.begin(), m_Scenes.end(), scene) != m_Scenes.end();
}

// A scene in kLoading or kUnloading is refused silently, a listed kUnloaded one is accepted. A
// loaded scene needs another loaded one beside it: with A loaded and B still loading, unloading A
// is refused with the warning.
bool RuntimeSceneManager::CanUnloadScene(SceneRecord* scene)
{
    if (scene == nullptr || !IsInSceneList(scene))
        return false;
    if (scene->state == SceneRecord::kUnloaded)
        return true;
    if (scene->state != SceneRecord::kLoaded)
        return false;
    for (const SceneRecord* other : m_Scenes)
        if (other != scene && other->state == SceneRecord::kLoaded)
            return true;
    LogReportFormat(kLogModeWarning, 0,
                    "Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                    "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                    scene->name.c_str(), scene->buildIndex);
    return false;
}

// The release at the end may delete the record, so a caller must not use the pointer after true
// unless it holds its own reference.
bool RuntimeSceneManager::UnloadScene(SceneRecord* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    // Set before the content goes, because callbacks run during the removal: in this state
    // CanUnloadScene and SetActiveScene both refuse the scene, which stops a nested unload.
    scene->state = SceneRecord::kUnloading;
    RemoveSceneContent(*scene);
    Erase(m_Scenes, scene);
    scene->Release();
    return true;
}

void RuntimeSceneManager::DestroyLevelManagers(SceneRecord& scene)
{
    // Slots are compared by object, so those that already hold another scene's managers are left
    // alone. Clearing comes before destruction, or the global table would keep a pointer to a
    // destroyed object.
    for (int32_t& manager : scene.levelManagers)
    {
        if (Object* object = ResolveInstanceID(manager))
        {
            // A destroyed manager leaves its slot.
            for (int32_t slot = kFirstLevelManagerSlot; slot < kManagerCount; ++slot)
                if (GetGameManager(slot) == object)
                    SetGameManager(slot, nullptr);
            DestroyObjectChecked(object, true);
        }
        manager = 0;
    }
}

// Leaves the record itself and its references to the caller. The order matters to listeners: the
// active scene changes while the old objects still exist, sceneUnloaded comes after the roots are
// gone, and the level managers go last.
void RuntimeSceneManager::RemoveSceneContent(SceneRecord& scene)
{
    if (m_ActiveScene == &scene)
    {
        // Scripts hear of the change with this scene as the previous one.
        for (SceneRecord* other : m_Scenes)
            if (other != &scene && other->state == SceneRecord::kLoaded && SetActiveScene(other))
                break;
        // No other loaded scene could take over; the next one to pass PopActivatingScene becomes
        // active.
        if (m_ActiveScene == &scene)
            m_ActiveScene = nullptr;
    }
    // The front is read anew on each turn because destroying one root may remove others. Each turn
    // must take its root off the list, or the loop would not end.
    while (!scene.roots.empty())
    {
        Transform& root = *scene.roots.front()->GetOwner();
        GameObject* gameObject = root.GetGameObjectPtr();
        if (gameObject != nullptr)
            DestroyObjectChecked(gameObject);
        // A root whose destruction did not take it out of the list leaves it here.
        if (!scene.roots.empty() && scene.roots.front()->GetOwner() == &root)
            RemoveRootFromScene(root);
    }
    EngineCallbacks::Get().sceneUnloaded.Invoke(scene.handle);
    DestroyLevelManagers(scene);
    scene.state = SceneRecord::kUnloaded;
}

// Unlike UnloadScene, this detaches the roots without destroying their objects, and it has no rule
// about the last loaded scene. All notifications go out before the first scene is taken apart.
void RuntimeSceneManager::UnloadAllLoadedScenes()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    // Iterates over a copy, since a callback may change m_Scenes and invalidate its iterators.
    const dynamic_array<SceneRecord*> scenes(m_Scenes);
    for (SceneRecord* scene : scenes)
        if (scene->state == SceneRecord::kLoaded)
            callbacks.sceneUnloaded.Invoke(scene->handle);

    dynamic_array<SceneRecord*> kept(kMemDynamicArray);
    // Cleared without an activeSceneChanged call. The next activated scene finds no active one,
    // takes its place, and reports 0 as the previous handle.
    m_ActiveScene = nullptr;
    for (SceneRecord* scene : scenes)
    {
        if (scene->state == SceneRecord::kLoading)
        {
            // A loading scene moves to the new list together with its reference: A loaded, B
            // loading, C loaded leaves just B.
            kept.push_back(scene);
            continue;
        }
        if (scene->state == SceneRecord::kLoaded)
        {
            DestroyLevelManagers(*scene);
            DetachAllRoots(*scene);
        }
        scene->Release();
    }
    m_Scenes = kept;
}

void RuntimeSceneManager::UnloadLoadingScenes()
{
    // The member list is emptied before any callback runs, so PopActivatingScene finds no entry
    // there whose reference it would release a second time.
    const dynamic_array<SceneRecord*> loading(m_LoadingScenes);
    m_LoadingScenes.clear();
    for (SceneRecord* scene : loading)
    {
        // The scene list still holds one.
        scene->Release();
        RemoveSceneContent(*scene);
        if (IsInSceneList(scene))
        {
            Erase(m_Scenes, scene);
            scene->Release();
        }
    }
}

// Roots move one by one from the front of the source to the end of the destination and keep their
// order: a, b merged into x gives x, a, b. The source's level managers are not carried over; they
// are destroyed when it unloads.
void RuntimeSceneManager::MergeScenes(SceneRecord* source, SceneRecord* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    while (!source->roots.empty())
    {
        Transform& root = *source->roots.front()->GetOwner();
        RemoveRootFromScene(root);
        // Linked directly and not through AddRootToScene, so no rootAddedToScene is sent for a
        // mere move between scenes.
        destination->roots.push_back(root.GetSceneRootNode());
        root.SetSceneField(destination);
    }
    // Sent before the unload, while GetSceneByHandle can still resolve the source handle.
    EngineCallbacks::Get().scenesMerged.Invoke(source->handle, destination->handle);
    UnloadScene(source);
}

// False means nothing changed, which includes a scene that is already active. The pointer and the
// global managers are switched before the callback, so listeners already see the new scene in
// place.
bool RuntimeSceneManager::SetActiveScene(SceneRecord* scene)
{
    if (scene == nullptr || scene->state != SceneRecord::kLoaded || scene == m_ActiveScene)
        return false;
    SceneRecord* previous = m_ActiveScene;
    m_ActiveScene = scene;
    InstallSceneManagers(*scene);
    EngineCallbacks::Get().activeSceneChanged.Invoke(previous != nullptr ? previous->handle : 0, scene->handle);
    return true;
}

// The stack allows an activation inside another; the innermost one is the last element.
SceneRecord* RuntimeSceneManager::GetActivatingScene() const
{
    return m_ActivationStack.empty() ? nullptr : m_ActivationStack.back();
}

// The activating scene counts only while none is active, as after UnloadAllLoadedScenes.
SceneRecord* RuntimeSceneManager::GetActiveOrActivatingScene() const
{
    return m_ActiveScene != nullptr ? m_ActiveScene : GetActivatingScene();
}

void RuntimeSceneManager::PushActivatingScene(SceneRecord* scene)
{
    m_ActivationStack.push_back(scene);
}

void RuntimeSceneManager::PopActivatingScene(SceneRecord* scene, int32_t mode)
{
    // Pops must mirror pushes: a scene that is not on top is ignored, with neither its state nor
    // its references touched.
    if (m_ActivationStack.empty() || m_ActivationStack.back() != scene || scene == nullptr)
        return;
    // Comes before SetActiveScene below, which would otherwise refuse the scene.
    scene->state = SceneRecord::kLoaded;
    const auto loading = std::find(m_LoadingScenes.begin(), m_LoadingScenes.end(), scene);
    if (loading != m_LoadingScenes.end())
    {
        m_LoadingScenes.erase(loading);
        // Gives back the loading list's reference; the scene list keeps its own.
        scene->Release();
    }
    m_ActivationStack.pop_back();
    if (m_ActiveScene == nullptr)
        SetActiveScene(scene);
    // Comes last, so a script hearing of the load finds the scene loaded and, if none was active
    // before, already active.
    InvokeWithScenes(kCoreSceneManagerSceneLoaded, scene->handle, nullptr, &mode);
}

// Despite the name, scenes in kLoading and kUnloading are included; kUnloaded ones alone are left
// out. The pointers carry no references.
void RuntimeSceneManager::GetLoadedScenes(dynamic_array<SceneRecord*>& out) const
{
    out.clear();
    for (SceneRecord* scene : m_Scenes)
        if (scene->state != SceneRecord::kUnloaded)
            out.push_back(scene);
}

// Takes a slot of the global manager table, not an index into the record: kFirstLevelManagerSlot +
// 2 reads levelManagers[2]. Slots outside the level range give null.
Object* RuntimeSceneManager::GetSceneLevelManager(const SceneRecord& scene, int32_t slot) const
{
    if (slot < kFirstLevelManagerSlot || slot >= kManagerCount)
        return nullptr;
    return ResolveInstanceID(scene.levelManagers[slot - kFirstLevelManagerSlot]);
}

// A slot for which the scene has no resolvable manager keeps what it held before.
void RuntimeSceneManager::InstallSceneManagers(SceneRecord& scene)
{
    for (int i = 0; i < SceneRecord::kLevelManagerCount; ++i)
    {
        Object* object = ResolveInstanceID(scene.levelManagers[i]);
        if (object != nullptr && object->Is<GameManager>())
            SetGameManager(kFirstLevelManagerSlot + i, static_cast<GameManager*>(object));
    }
}

// Fills the scene's manager IDs in two passes: first from the loaded objects in bucket 0, then
// with new defaults where nothing usable was loaded. The global table is read for its expected
// types but not changed; InstallSceneManagers does that.
void RuntimeSceneManager::MergeLevelManagers(SceneRecord& scene, const LoadedObjectQueue& queue)
{
    const ManagerTable& table = GetManagerTable();
    const dynamic_array<LoadedObjectQueue::Entry>& managers = queue.GetBucket(0);
    for (int i = 0; i < SceneRecord::kLevelManagerCount; ++i)
    {
        scene.levelManagers[i] = 0;
        const TypeRecord* type = table.expectedTypes[kFirstLevelManagerSlot + i];
        if (type == nullptr)
            continue;
        bool found = false;
        for (const LoadedObjectQueue::Entry& entry : managers)
        {
            // Types are compared for identity, so a derived type does not fill the slot.
            if (entry.type != type)
                continue;
            // The first entry wins and later ones are reported: with IDs 40 and 44 of one type, 40
            // is kept and 44 logged.
            if (found)
            {
                LogReportFormat(kLogModeError, 0, "Multiple managers are loaded of type: %s", type->className);
                continue;
            }
            // Set even if the object turns out unusable. A later duplicate then does not replace
            // it, and the second pass creates a default.
            found = true;
            Object* object = ResolveInstanceID(entry.instanceID);
            if (object != nullptr && object->Is<LevelGameManager>())
                scene.levelManagers[i] = entry.instanceID;
        }
    }
    for (int i = 0; i < SceneRecord::kLevelManagerCount; ++i)
    {
        const TypeRecord* type = table.expectedTypes[kFirstLevelManagerSlot + i];
        // Testing the resolved object rather than the ID also catches an ID whose object no longer
        // exists.
        if (type == nullptr || ResolveInstanceID(scene.levelManagers[i]) != nullptr)
            continue;
        // A class this build cannot make yet is left out.
        Object* manager = CreateObjectFromType(type, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        manager->Reset();
        manager->AfterLoad(0);
        manager->SetName(type->className);
        scene.levelManagers[i] = manager->GetInstanceID();
    }
}

void RuntimeSceneManager::AddRootToScene(SceneRecord& scene, Transform& transform)
{
    // A transform that is still in any scene's list is left there, so moving one takes
    // RemoveRootFromScene first.
    if (transform.GetSceneRootNode().IsInList())
        return;
    scene.roots.push_back(transform.GetSceneRootNode());
    transform.SetSceneField(&scene);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        EngineCallbacks::Get().rootAddedToScene.Invoke(*gameObject);
}

// Unlinks the node and clears the scene field together, so the two agree. The object stays alive
// and no callback is sent.
void RuntimeSceneManager::RemoveRootFromScene(Transform& transform)
{
    transform.GetSceneRootNode().RemoveFromList();
    transform.SetSceneField(nullptr);
}

void RuntimeSceneManager::DetachAllRoots(SceneRecord& scene)
{
    while (!scene.roots.empty())
        RemoveRootFromScene(*scene.roots.front()->GetOwner());
}

// Accepts a game object or one of its components. Null and other objects give false silently; a
// child object gives false with a warning, since only roots are listed in scenes.
bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* gameObject = nullptr;
    if (object != nullptr && object->Is<GameObject>())
        gameObject = static_cast<GameObject*>(object);
    else if (object != nullptr && object->Is<Corva::Component>())
        gameObject = static_cast<Corva::Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->GetTransformPtr();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        LogReportFormat(kLogModeWarning, 0,
                        "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Needed before adding, because AddRootToScene ignores a transform that is still listed.
    RemoveRootFromScene(*transform);
    AddRootToScene(m_DontDestroyOnLoadScene, *transform);
    return true;
}

// Replaces the content of out with the IDs referenced from all kept roots; roots without a game
// object are skipped.
void RuntimeSceneManager::CollectDontDestroyOnLoadReferences(InstanceIDSet& out)
{
    out.clear();
    for (ListNode<Transform>* node = m_DontDestroyOnLoadScene.roots.begin();
         node != m_DontDestroyOnLoadScene.roots.end(); node = node->GetNext())
        if (GameObject* gameObject = node->GetOwner()->GetGameObjectPtr())
            CollectReferencedIDs(gameObject, out);
}

// Called from the record's destructor. The two scene lists are not searched: they own references,
// so a record still in them would not be dying. No activeSceneChanged is sent.
void RuntimeSceneManager::ForgetScene(SceneRecord* scene)
{
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    Erase(m_ActivationStack, scene);
}

void RuntimeSceneManager::MarkLevelManagers(UnusedAssetMarkingContext& context)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    if (manager == nullptr)
        return;
    // Covers scenes in every state, since the global table holds the managers of one scene per
    // slot and those of inactive scenes would otherwise look unused.
    for (const SceneRecord* scene : manager->m_Scenes)
        for (int32_t id : scene->levelManagers)
            MarkInstanceIDAsRoot(context, id);
}
