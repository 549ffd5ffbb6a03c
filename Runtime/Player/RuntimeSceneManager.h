#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

class Transform;

// One scene of the running game and the root transforms that belong to it.
struct SceneRecord
{
    enum State : int32_t
    {
        kUnloaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3,
    };

    // A new handle from the run-time instance-ID counter.
    explicit SceneRecord(MemLabel label = kMemSceneLoad);
    ~SceneRecord();
    SceneRecord(const SceneRecord&) = delete;
    SceneRecord& operator=(const SceneRecord&) = delete;

    MemLabel memoryLabel;
    int32_t handle;
    int32_t buildIndex;
    int32_t state;
    List<Transform> roots;
};

// The scenes of the running game: the active scene and the stack of scenes
// being activated. Scene loading and unloading complete it.
class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    SceneRecord* GetActiveScene() const { return m_ActiveScene; }
    // Refused (false) for a scene that is not loaded or already active.
    bool SetActiveScene(SceneRecord* scene);
    // The top of the activation stack, or null.
    SceneRecord* GetLoadingScene() const;
    // The active scene, else the scene being activated, else null.
    SceneRecord* GetActiveOrLoadingScene() const;
    void PushActivatingScene(SceneRecord* scene);
    // Pops the top (which must be scene), marks it loaded and makes it
    // active when no scene is.
    void PopActivatingScene(SceneRecord* scene);
    // A scene record that goes away is neither active nor being activated any more.
    void ForgetScene(SceneRecord* scene);

private:
    SceneRecord* m_ActiveScene;
    dynamic_array<SceneRecord*> m_ActivationStack;
};

// From the runtime initialisation to its cleanup; null outside.
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
inline RuntimeSceneManager& GetRuntimeSceneManager()
{
    return *GetRuntimeSceneManagerPtr();
}

// Nothing when the transform is in a root list already; otherwise appends it
// to the scene's roots and tells the new-root callbacks about its game object.
void AddRootTransformToScene(SceneRecord& scene, Transform& transform);
// Unlinks it when linked; clears its scene in every case.
void RemoveRootTransformFromScene(Transform& transform);
