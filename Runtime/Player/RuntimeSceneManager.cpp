/*
 * Tracks the active scene and a stack of scenes being activated, and links root transforms to
 * their scenes. Activation is a push and a matching pop; the pop marks the scene loaded and may
 * make it active. The manager holds plain pointers to scene records, so a record's destructor
 * unlinks its roots and then has the manager forget it.
 */
#include "Runtime/Player/RuntimeSceneManager.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

namespace
{
RuntimeSceneManager* s_RuntimeSceneManager = nullptr;

void CreateRuntimeSceneManager(void*)
{
    s_RuntimeSceneManager = CORVA_NEW(RuntimeSceneManager, kMemSceneManager)();
}

void DestroyRuntimeSceneManager(void*)
{
    CORVA_DELETE(s_RuntimeSceneManager, kMemSceneManager);
    // Scene records destroyed after this see null and skip ForgetScene.
    s_RuntimeSceneManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RuntimeSceneManagerRegistration(&CreateRuntimeSceneManager,
                                                                      &DestroyRuntimeSceneManager);
} // namespace

SceneRecord::SceneRecord(MemLabel label)
    : memoryLabel(label), handle(AllocateRunTimeInstanceID()), buildIndex(-1), state(kUnloaded)
{
}

SceneRecord::~SceneRecord()
{
    // Roots that outlive their scene stay alive without one.
    while (!roots.empty())
        RemoveRootTransformFromScene(*roots.front()->GetOwner());
    if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        manager->ForgetScene(this);
}

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    return s_RuntimeSceneManager;
}

RuntimeSceneManager::RuntimeSceneManager() : m_ActiveScene(nullptr), m_ActivationStack(kMemSceneManager) {}

bool RuntimeSceneManager::SetActiveScene(SceneRecord* scene)
{
    if (scene == nullptr || scene->state != SceneRecord::kLoaded || scene == m_ActiveScene)
        return false;
    SceneRecord* previous = m_ActiveScene;
    m_ActiveScene = scene;
    // The new scene is stored first, so a callback that asks for the active scene gets it. With no
    // scene active before, the previous handle is reported as 0.
    EngineCallbacks::Get().activeSceneChanged.Invoke(previous != nullptr ? previous->handle : 0, scene->handle);
    return true;
}

SceneRecord* RuntimeSceneManager::GetLoadingScene() const
{
    return m_ActivationStack.empty() ? nullptr : m_ActivationStack.back();
}

SceneRecord* RuntimeSceneManager::GetActiveOrLoadingScene() const
{
    return m_ActiveScene != nullptr ? m_ActiveScene : GetLoadingScene();
}

void RuntimeSceneManager::PushActivatingScene(SceneRecord* scene)
{
    m_ActivationStack.push_back(scene);
}

void RuntimeSceneManager::PopActivatingScene(SceneRecord* scene)
{
    // With A below B on the stack, popping A changes nothing, not even its state.
    if (m_ActivationStack.empty() || m_ActivationStack.back() != scene)
        return;
    m_ActivationStack.pop_back();
    if (scene == nullptr)
        return;
    // Must precede SetActiveScene, which refuses a scene that is not kLoaded.
    scene->state = SceneRecord::kLoaded;
    if (m_ActiveScene == nullptr)
        SetActiveScene(scene);
}

void RuntimeSceneManager::ForgetScene(SceneRecord* scene)
{
    // No other scene takes over and no activeSceneChanged goes out; a later pop can fill the gap.
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    for (size_t i = 0; i < m_ActivationStack.size();)
    {
        // After an erase the next entry sits at i, so i stays: removing S from S, S, T erases at 0
        // twice.
        if (m_ActivationStack[i] == scene)
            m_ActivationStack.erase(m_ActivationStack.begin() + i);
        else
            ++i;
    }
}

void AddRootTransformToScene(SceneRecord& scene, Transform& transform)
{
    // A root linked to another scene also stops here, so moving it needs a removal first.
    if (transform.GetSceneRootNode().IsInList())
        return;
    scene.roots.push_back(transform.GetSceneRootNode());
    transform.SetSceneField(&scene);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        EngineCallbacks::Get().rootAddedToScene.Invoke(*gameObject);
}

void RemoveRootTransformFromScene(Transform& transform)
{
    transform.GetSceneRootNode().RemoveFromList();
    transform.SetSceneField(nullptr);
}
