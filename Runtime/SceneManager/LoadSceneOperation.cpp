/*
 * Carries a scene load through two halves. On the loading thread, Perform reads the preload list,
 * the shared-assets file and the level file, leaving the scene's objects in m_LoadedObjects and
 * other waiting ones in the object queue. On the main thread, IntegrateTimeSliced works through
 * the queues and holds activation back one step, then IntegrateMainThread activates the scene
 * beside the present ones or in their place. The performed state is the hand-over: m_LoadedObjects
 * is used without a lock here, so the main thread may touch it only after that.
 */
#include "Runtime/SceneManager/LoadSceneOperation.h"

#include "Runtime/Player/DamagedGameData.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/SceneSwitch.h"
#include "Runtime/SceneManager/AssetBundleManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "Runtime/Services/Time/TimeManager.h"

#include "Classes/Corva/KeyboardDelegate.h"

namespace
{
// A load held back before activation rests at 0.9; the last tenth appears only when
// IntegrateMainThread ends.
constexpr float kSceneProgressScale = 0.9f;
constexpr int64_t kPreloadDataIdentifier = 1;

CallbackArray<const SceneLoadTimings&, const char*> s_SceneLoadListeners;

// Objects that wake with the scene; the others are assets it uses.
bool IsSceneObject(const TypeRecord* type)
{
    // An object of unknown type is still loaded with the file, but does not go to m_LoadedObjects.
    if (type == nullptr)
        return false;
    // Derived types count as well, so a class derived from Texture is an asset too.
    for (const TypeRecord* asset : {&TypeRecords::Material, &TypeRecords::Sprite, &TypeRecords::AnimationClip,
                                    &TypeRecords::Texture, &TypeRecords::AudioClip, &TypeRecords::Mesh})
        if (type->IsDerivedFrom(asset))
            return false;
    return true;
}

// The path is empty for a scene without a shared-assets file; there is nothing to close then.
void CloseUnlessKept(PersistentManager& manager, const core::string& path)
{
    if (!path.empty() && !manager.IsStreamKept(path.c_str()))
        manager.CloseStream(path.c_str(), true);
}

// Does nothing when the manager has no such file, which is why Perform calls it again right before
// reading the level file.
void SetLevelFileLabel(PersistentManager& manager, const core::string& levelFile, MemLabel label)
{
    if (SerializedFile* file = manager.GetSerializedFile(levelFile.c_str()))
        file->SetObjectMemoryLabel(label);
}
} // namespace

CallbackArray<const SceneLoadTimings&, const char*>& GetSceneLoadListeners()
{
    return s_SceneLoadListeners;
}

LoadSceneOperation::LoadSceneOperation(MemLabel label, SceneRecord& scene, const core::string& levelFile, int32_t mode,
                                       bool mustCompleteNextFrame)
    : LoadOperation(label), m_Scene(&scene), m_LevelFile(levelFile), m_LoadedObjects(label), m_Mode(mode),
      m_AllowSceneActivation(true), m_IntegrationSeenComplete(false), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    // Keeps the raw m_Scene pointer valid until the destructor, so ReportTimings can still read
    // the scene after its activation.
    scene.Retain();
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_Scene->Release();
}

void LoadSceneOperation::ReportTimings(float perform, float completion, float integration, float total)
{
    const SceneLoadTimings timings = {m_Scene->buildIndex, perform, completion, integration, total};
    s_SceneLoadListeners.Invoke(timings, m_Scene->name.c_str());
}

// Leaves the list empty when the scene has no shared-assets file or the identifier does not lead
// to a PreloadData.
void LoadSceneOperation::BuildPreloadList(dynamic_array<int32_t>& preload)
{
    const core::string& sharedAssets = m_Scene->sharedAssetsFile;
    if (sharedAssets.empty())
        return;
    PersistentManager& manager = GetPersistentManager();
    const int32_t instanceID = manager.InstanceIDFromPathAndLocalID(sharedAssets.c_str(), kPreloadDataIdentifier);
    // A PreloadData that is already in memory is used as it is, without reading the file again.
    const ObjectTable* table = GetObjectTable();
    Object* object = table != nullptr ? table->Find(instanceID) : nullptr;
    if (object == nullptr)
    {
        // Read, not just produced: a produced object has no fields yet.
        manager.LoadObjects(&instanceID, 1, nullptr, false);
        object = manager.GetOrProduceObject(instanceID);
    }
    if (object == nullptr || !object->Is<PreloadData>())
        return;
    // The scene's own assets go in first, then what the bundle dependencies add; the sort comes
    // last so that it covers both.
    PreloadData& preloadData = *static_cast<PreloadData*>(object);
    preloadData.GetAssetInstanceIDs(preload);
    dynamic_array<core::string> dependencies(kMemTempAlloc);
    for (const InternedString& name : preloadData.GetDependencies())
        dependencies.push_back(core::string(name.c_str()));
    AssetBundleManager& bundles = GetAssetBundleManager();
    bundles.ExpandPreloadDependencies(dependencies, preload);
    bundles.SortPreloadList(preload, false);
}

void LoadSceneOperation::Perform()
{
    CountLoadStarted();
    // Without a persistent manager nothing can be read. The operation still ends normally and goes
    // on to activation with no loaded objects.
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent == nullptr)
    {
        SetProgress(kSceneProgressScale);
        return;
    }
    PersistentManager& manager = *persistent;
    const char* levelFile = m_LevelFile.c_str();

    dynamic_array<int32_t> preload(kMemSerialization);
    BuildPreloadList(preload);

    const core::string loadError = manager.GetLoadErrorMessage(levelFile);
    // A scene of the build that cannot be opened is damaged data: the
    // player stops rather than show nothing for ever.
    if (!loadError.empty())
        ReportDamagedGameData(loadError.c_str());

    dynamic_array<int64_t> sceneList(kMemSerialization);
    // Positions in sceneList, not instance IDs: those are known only after LoadFileCompletely has
    // filled the array of the same order further down.
    dynamic_array<size_t> sceneObjectPositions(kMemSerialization);
    manager.Lock();
    {
        dynamic_array<int64_t> identifiers(kMemTempAlloc);
        dynamic_array<const TypeRecord*> types(kMemTempAlloc);
        manager.GetLoadableObjects(levelFile, identifiers, types);
        for (size_t i = 0; i < identifiers.size(); ++i)
        {
            // Global managers stored in a scene file are never loaded.
            if (types[i] != nullptr && types[i]->IsDerivedFrom(&TypeRecords::GlobalGameManager))
                continue;
            // With a global manager, a game object, a material and a transform in the file,
            // sceneList gets the last three and the positions are 0 and 2.
            if (IsSceneObject(types[i]))
                sceneObjectPositions.push_back(sceneList.size());
            sceneList.push_back(identifiers[i]);
        }
    }
    manager.Unlock();

    LoadProgress progress;
    progress.progress = &GetProgressField();
    progress.scale = kSceneProgressScale;
    // Counts the two lists only: 40 listed objects and 10 preload IDs give 50. What else the
    // shared-assets file holds is not included.
    progress.total = static_cast<int32_t>(sceneList.size() + preload.size());
    progress.done = 0;
    // The same record goes to all three loads below, so each of them reports its objects to this
    // operation.
    progress.callbacks.push_back(std::make_pair(&LoadOperation::ObjectProduced, static_cast<void*>(this)));

    // The preload list goes before the rest of the shared-assets file, so its order decides what
    // is read first.
    manager.LoadObjects(preload.data(), static_cast<int32_t>(preload.size()), &progress, false);
    preload.clear_dealloc();

    SetLevelFileLabel(manager, m_LevelFile, m_Scene->memoryLabel);
    if (!m_Scene->sharedAssetsFile.empty())
        manager.LoadFileCompletely(m_Scene->sharedAssetsFile.c_str(), nullptr, nullptr, -1, false, &progress);

    // Queued before the level file is read, so the main thread can integrate these assets while
    // this thread goes on reading.
    dynamic_array<int32_t> waiting(kMemTempAlloc);
    manager.ExtractAllThreadedObjects(waiting);
    for (int32_t instanceID : waiting)
        GetObjectQueue().Push(&instanceID);

    // Held until the streams are closed, so that loading the level file and taking out its objects
    // are one step for other users of this lock.
    manager.Lock();
    SetLevelFileLabel(manager, m_LevelFile, m_Scene->memoryLabel);
    // One slot for each sceneList entry, filled at the same index.
    dynamic_array<int32_t> instanceIDs(sceneList.size(), kMemSerialization);
    const int32_t result = manager.LoadFileCompletely(levelFile, sceneList.data(), instanceIDs.data(),
                                                      static_cast<int32_t>(sceneList.size()), true, &progress);
    // A missing file leaves no load error behind: say which file it was.
    if (result != 0 && loadError.empty())
        LogReportFormat(kLogModeError, 0, "The level file '%s' could not be opened; the scene is loaded empty.",
                        levelFile);

    dynamic_array<int32_t> sceneObjects(kMemTempAlloc);
    sceneObjects.reserve(sceneObjectPositions.size());
    for (size_t position : sceneObjectPositions)
        sceneObjects.push_back(instanceIDs[position]);
    // Must come before the extraction of everything below. Otherwise the scene's objects would
    // land in the object queue with the assets instead of waiting in m_LoadedObjects for
    // activation.
    manager.ExtractThreadedObjects(sceneObjects.data(), static_cast<int32_t>(sceneObjects.size()), m_LoadedObjects);

    // What remains are objects that are not the scene's own, such as a material stored in the
    // level file.
    waiting.clear();
    manager.ExtractAllThreadedObjects(waiting);
    for (int32_t instanceID : waiting)
        GetObjectQueue().Push(&instanceID);

    // Both files are closed only here, after the last read from them.
    CloseUnlessKept(manager, m_LevelFile);
    CloseUnlessKept(manager, m_Scene->sharedAssetsFile);
    manager.Unlock();
    SetProgress(kSceneProgressScale);
}

bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMilliseconds)
{
    if (!LoadOperation::IntegrateTimeSliced(budgetMilliseconds))
        return false;
    // While Perform still runs, true only means that nothing is waiting right now.
    // PreloadManager::IntegrateStep completes an operation only if it was performed before the
    // slice began.
    if (GetState() != kPerformed)
        return true;
    // Activation waits for a later step than the one that integrated the last asset.
    if (!m_IntegrationSeenComplete)
    {
        // Returning false also ends the loop in PreloadManager::UpdateMainThread, so without a
        // forced wait activation falls into a later update. The flag is never reset, so this costs
        // one step per load.
        m_IntegrationSeenComplete = true;
        return false;
    }
    return true;
}

// Expects the loaded objects to be registered in the ID map already. Managers and transform links
// are dealt with before the objects wake, so that waking code finds them in place.
void LoadSceneOperation::MergeAndAwake()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    scenes.MergeLevelManagers(*m_Scene, m_LoadedObjects);
    // An additive load does not install its own scene managers.
    if (m_Mode != RuntimeSceneManager::kLoadAdditive)
        scenes.InstallSceneManagers(*m_Scene);
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->MendTransformLinks(m_LoadedObjects);
    // Both callbacks get the filled queue; it is cleared only at the end of IntegrateMainThread.
    callbacks.beforeSceneAwake.Invoke(m_Scene->handle, m_LoadedObjects, m_Mode);
    m_LoadedObjects.AwakeAsLoaded();
    callbacks.afterSceneAwake.Invoke(m_Scene->handle, m_LoadedObjects, m_Mode);
}

void LoadSceneOperation::ActivateAdditive()
{
    // Registration precedes waking, so the scene's objects can be found by instance ID while they
    // wake.
    m_LoadedObjects.RegisterAllInIDMap();
    MergeAndAwake();
    EngineCallbacks::Get().loadingIntegration.Invoke(true);
}

// Replaces the present scenes. The order matters: mark what is kept, unload the old objects, take
// the marks off, and only then register and wake the new ones.
void LoadSceneOperation::ActivateSingle()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    EngineCallbacks& callbacks = EngineCallbacks::Get();

    // A replacing load ends the player's text input.
    if (KeyboardIsActive())
        KeyboardHide();

    // The kept objects and everything they reach survive the switch.
    InstanceIDSet kept;
    scenes.CollectDontDestroyOnLoadReferences(kept);
    // Remembers only the objects flagged here. If 5 and 6 are kept and 6 had the flag before, only
    // 5 is listed and only 5 loses it again.
    dynamic_array<int32_t> marked(kMemTempAlloc);
    for (int32_t instanceID : kept)
    {
        Object* object = ResolveInstanceID(instanceID);
        if (object == nullptr || (object->GetHideFlags() & kHideFlagKeepAcrossSceneSwitch) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kHideFlagKeepAcrossSceneSwitch);
        marked.push_back(instanceID);
    }

    callbacks.loadingIntegration.Invoke(true);
    // Told while the previous scene's objects still exist.
    if (IAudio* audio = GetIAudio())
        audio->VideoPlayersSceneLoad();

    UnloadPreviousSceneObjects();

    // Looks each object up again by ID instead of keeping pointers across the unload; one that is
    // gone is skipped.
    for (int32_t instanceID : marked)
        if (Object* object = GetObjectTable()->Find(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagKeepAcrossSceneSwitch);

    // Only after the unload, so that the new objects are not yet in the ID map while the old ones
    // are removed.
    m_LoadedObjects.RegisterAllInIDMap();
    MergeAndAwake();
    SceneSwitchCleanup();
    callbacks.loadingIntegration.Invoke(true);

    // The first scene sends no such message. For later ones it reaches every game object,
    // including those kept from before.
    if (m_Mode != RuntimeSceneManager::kLoadFirstScene)
    {
        MessageData data;
        data.SetData<int32_t>(m_Scene->buildIndex, &TypeRecords::Int);
        SendMessageToEveryGameObject(kOnLevelWasLoaded, data);
    }
    callbacks.afterFirstActivation.Invoke();
    if (TimeManager* time = GetTimeManager())
        time->NotifyLevelLoaded();
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    // The scene counts as activating until the matching PopActivatingScene, which has to follow on
    // every path through the switch.
    scenes.PushActivatingScene(m_Scene);
    // Assets still queued come before the scene's objects that use them wake.
    LoadOperation::IntegrateMainThread();
    callbacks.loadingIntegration.Invoke(true);

    switch (m_Mode)
    {
    case RuntimeSceneManager::kLoadAdditive:
        ActivateAdditive();
        break;
    case RuntimeSceneManager::kLoadFirstScene:
        ActivateSingle();
        callbacks.loadingIntegration.Invoke(true);
        if (GameManager* physics = GetGameManager(kManagerPhysicsManager))
            physics->AfterLoad(0);
        break;
    // Any mode other than additive and first scene replaces what is loaded.
    default:
        ActivateSingle();
        break;
    }
    callbacks.loadingIntegration.Invoke(true);
    scenes.PopActivatingScene(m_Scene, m_Mode);

    // Runs after the pop, when the scene is awake and no longer counts as activating.
    if (SceneLoadRunsInitializeOnLoad(m_Mode))
        ExecuteInitializeOnLoad(GetRuntimeInitializeOnLoadManager(), false);

    m_LoadedObjects.Clear();
    // A second pass for what has reached the queues since the first one; progress becomes 1.0 only
    // after it.
    LoadOperation::IntegrateMainThread();
    SetProgress(1.0f);
}
