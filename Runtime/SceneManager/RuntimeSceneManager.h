#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialization/PPtrRemapper.h"

#include <atomic>
#include <cstdint>

class LoadedObjectQueue;
class LoadSceneOperation;
class Object;
class Transform;
struct UnusedAssetMarkingContext;

// One scene of the running game and the root transforms that belong to it.
// Shared by the manager's lists and a load in flight, which may release it on
// the loading thread: the count is atomic and the last Release frees it.
struct SceneRecord
{
    enum State : int32_t
    {
        kUnloaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3,
    };
    static constexpr int kLevelManagerCount = 4;

    // A new handle from the run-time instance-ID counter; one reference.
    explicit SceneRecord(MemLabel label = kMemSceneLoad);
    ~SceneRecord();
    SceneRecord(const SceneRecord&) = delete;
    SceneRecord& operator=(const SceneRecord&) = delete;

    void Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees a record made with CORVA_NEW under kMemSceneManager at the last reference.
    void Release();
    // Sets the path and the name derived from it.
    void SetPath(const core::string& scenePath);

    MemLabel memoryLabel;
    std::atomic<int32_t> referenceCount;
    int32_t handle;
    core::string path;
    core::string name;
    core::string sharedAssetsFile;
    int32_t buildIndex;
    int32_t state;
    // The managers of game-manager slots 24 to 27; 0 for none.
    int32_t levelManagers[kLevelManagerCount];
    List<Transform> roots;
};

// The scenes of the running game: every scene known, those being loaded, the
// active one, the stack of scenes being activated and the scene of objects
// kept across loads. Scene loads start here. Main thread only.
class RuntimeSceneManager
{
public:
    enum LoadMode : int32_t
    {
        kLoadSingle = 0,
        kLoadAdditive = 1,
        kLoadFirstScene = 2,
    };
    static constexpr int32_t kFirstLevelManagerSlot = 24;

    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    virtual SceneRecord* GetSceneByHandle(int32_t handle);
    virtual void MergeScenes(SceneRecord* source, SceneRecord* destination);

    // The scripting entry: resolves the name (a loaded bundle first, then the
    // build settings) or the build index. Null, with an error, when neither
    // names a scene. The caller owns one reference.
    LoadSceneOperation* LoadSceneAsyncByNameOrIndex(const core::string& name, int32_t buildIndex, int32_t mode,
                                                    bool mustCompleteNextFrame);
    LoadSceneOperation* LoadSceneAsync(const core::string& path, const core::string& levelFile,
                                       const core::string& sharedAssetsFile, int32_t buildIndex, int32_t mode,
                                       bool mustCompleteNextFrame, SceneRecord** outScene = nullptr);
    // Loads and activates before returning.
    SceneRecord* LoadScene(const core::string& path, const core::string& levelFile,
                           const core::string& sharedAssetsFile, int32_t buildIndex, int32_t mode);
    // An empty loaded scene with default level managers, made active.
    SceneRecord* CreateInitialScene();

    bool CanUnloadScene(SceneRecord* scene);
    bool UnloadScene(SceneRecord* scene);
    void UnloadAllLoadedScenes();
    void UnloadLoadingScenes();

    SceneRecord* GetActiveScene() const { return m_ActiveScene; }
    // Refused (false) for a scene that is not loaded or already active.
    bool SetActiveScene(SceneRecord* scene);
    // The top of the activation stack, or null.
    SceneRecord* GetActivatingScene() const;
    // The active scene, else the scene being activated, else null.
    SceneRecord* GetActiveOrActivatingScene() const;
    void PushActivatingScene(SceneRecord* scene);
    // The top becomes loaded, leaves the loading list and becomes active
    // when no scene is; scripts hear of the load.
    void PopActivatingScene(SceneRecord* scene, int32_t mode);

    // Every scene of the list that is not unloaded.
    void GetLoadedScenes(dynamic_array<SceneRecord*>& out) const;
    const dynamic_array<SceneRecord*>& GetScenes() const { return m_Scenes; }
    const dynamic_array<SceneRecord*>& GetLoadingScenes() const { return m_LoadingScenes; }
    SceneRecord& GetDontDestroyOnLoadScene() { return m_DontDestroyOnLoadScene; }

    // Slot 24 to 27; null for none.
    Object* GetSceneLevelManager(const SceneRecord& scene, int32_t slot) const;
    void InstallSceneManagers(SceneRecord& scene);
    void MergeLevelManagers(SceneRecord& scene, const LoadedObjectQueue& queue);

    // Nothing when the transform is in a root list already; otherwise appends
    // it to the scene's roots and tells the root-added callbacks.
    static void AddRootToScene(SceneRecord& scene, Transform& transform);
    // Unlinks it when linked; clears its scene in every case.
    static void RemoveRootFromScene(Transform& transform);
    static void DetachAllRoots(SceneRecord& scene);

    // A game object or a component's game object, which must be a root.
    bool DontDestroyOnLoad(Object* object);
    void CollectDontDestroyOnLoadReferences(InstanceIDSet& out);

    // A scene record that goes away is neither active nor being activated any more.
    void ForgetScene(SceneRecord* scene);

private:
    void RemoveSceneContent(SceneRecord& scene);
    void DestroyLevelManagers(SceneRecord& scene);
    bool IsInSceneList(const SceneRecord* scene) const;
    static void MarkLevelManagers(UnusedAssetMarkingContext& context);

    dynamic_array<SceneRecord*> m_Scenes;
    dynamic_array<SceneRecord*> m_LoadingScenes;
    SceneRecord* m_ActiveScene;
    dynamic_array<SceneRecord*> m_ActivationStack;
    SceneRecord m_DontDestroyOnLoadScene;
};

// From the runtime initialisation to its cleanup; null outside.
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
inline RuntimeSceneManager& GetRuntimeSceneManager()
{
    return *GetRuntimeSceneManagerPtr();
}
