/*
 * Keeps registered cameras in two depth-ordered lists, one for cameras with a target texture and
 * one for the rest, and renders them in camera stacks. RenderOffscreenCameras and RenderCameras
 * copy cameras out of a list and pass them to RenderStacks, which calls RenderCamera for the
 * enabled ones to cull and draw. While m_InsideRender is set, AddCamera and RemoveCamera only
 * queue their changes, and ApplyPendingCameras carries them out once the flag is cleared.
 * ForgetCamera instead acts at once, even in the middle of a render. The hooks and queries set
 * through the free functions are optional, and their call sites handle null.
 */
#include "Runtime/GI/RenderManager.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

#include <algorithm>
#include <new>

namespace
{
constinit RenderManager* s_RenderManager = nullptr;
// These pointers are borrowed: nothing here deletes what they refer to. Constant initialization
// makes them null before any dynamic initializer runs, so a setter called that early is not
// overwritten later.
constinit RenderManagerHook s_ReflectionProbeFrameHook = nullptr;
constinit DisplayActiveQuery s_DisplayActive = nullptr;
constinit StereoDeviceActiveQuery s_StereoDeviceActive = nullptr;
constinit CameraStackOperations* s_StackOperations = nullptr;

// Cameras render with the scene's pending changes applied around them.
constexpr uint32_t kCameraRenderFlags = 4;

void ClearAllIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScene())
        scene->ClearIntermediateRenderers();
    if (s_RenderManager != nullptr)
        s_RenderManager->ClearCameraIntermediateRenderers();
}

// Without a query only the main display counts as active: display 0 gives true, display 1 gives
// false.
bool IsDisplayActive(int32_t display)
{
    return s_DisplayActive != nullptr ? s_DisplayActive(display) : display == 0;
}

void PrepareScene()
{
    if (RendererScene* scene = GetRendererScene())
    {
        scene->ApplyPendingChanges();
        // Tested after the pending changes are applied, so that static data they make dirty is
        // rebuilt before this camera culls.
        if (scene->IsStaticDataDirty())
            scene->RebuildStaticData();
    }
}
} // namespace

void RenderManager::Create()
{
    if (s_RenderManager != nullptr)
        return;
    // The object is built by placement new in labelled memory, so Destroy has to run the
    // destructor by hand and free with the same label; a plain delete would not match.
    void* memory = AllocateWithLabel(sizeof(RenderManager), alignof(RenderManager), kMemRenderer, 0, "", 0);
    s_RenderManager = new (memory) RenderManager();
    EngineCallbacks::Get().graphicsResourcesReleased.Register(&ClearAllIntermediateRenderers);
}

void RenderManager::Destroy()
{
    if (s_RenderManager == nullptr)
        return;
    // Unregistered first, so the callback cannot arrive while the manager is being torn down. The
    // global pointer is cleared last, so GetRenderManager still returns the object during its
    // destructor.
    EngineCallbacks::Get().graphicsResourcesReleased.Unregister(&ClearAllIntermediateRenderers);
    s_RenderManager->~RenderManager();
    FreeWithLabel(s_RenderManager, kMemRenderer);
    s_RenderManager = nullptr;
}

RenderManager* GetRenderManager()
{
    return s_RenderManager;
}

void SetReflectionProbeFrameHook(RenderManagerHook hook)
{
    s_ReflectionProbeFrameHook = hook;
}

void SetDisplayActiveQuery(DisplayActiveQuery query)
{
    s_DisplayActive = query;
}

void SetStereoDeviceActiveQuery(StereoDeviceActiveQuery query)
{
    s_StereoDeviceActive = query;
}

void SetCameraStackOperations(CameraStackOperations* operations)
{
    s_StackOperations = operations;
}

// True only when the scripting manager exists and the configured pipeline reference resolves to an
// object; a reference that resolves to null counts as no pipeline.
bool IsScriptableRenderPipelineActive()
{
    if (GetMonoManagerPtr() == nullptr)
        return false;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && PPtr<Object>(settings->GetCustomRenderPipeline()).Resolve() != nullptr;
}

// Target texture and depth are read only at insertion. A camera whose depth or target changes must
// be added again to move, which is why it is first taken out of all the lists.
void RenderManager::AddCamera(RenderManagerCamera* camera)
{
    if (m_InsideRender)
    {
        // The latest request wins: queuing an addition cancels a queued removal, and RemoveCamera
        // does the reverse, so a camera is never in both queues.
        m_CamerasToRemove.remove(camera);
        m_CamerasToAdd.push_back(camera);
        return;
    }
    m_CamerasToAdd.remove(camera);
    m_CamerasToRemove.remove(camera);
    m_OnscreenCameras.remove(camera);
    m_OffscreenCameras.remove(camera);
    CameraList& list = camera->HasTargetTexture() ? m_OffscreenCameras : m_OnscreenCameras;
    float depth = camera->GetDepth();
    // Finds the first camera with a strictly greater depth, so equal depths keep the order in
    // which they were added. With depths 0, 1, 1, 2, a new camera of depth 1 goes in just before
    // the 2.
    auto at = std::find_if(list.begin(), list.end(),
                           [depth](const RenderManagerCamera* other) { return other->GetDepth() > depth; });
    list.insert(at, camera);
}

void RenderManager::RemoveCamera(RenderManagerCamera* camera)
{
    m_CamerasToAdd.remove(camera);
    m_CamerasToRemove.remove(camera);
    if (m_InsideRender)
        m_CamerasToRemove.push_back(camera);
    else
    {
        m_OnscreenCameras.remove(camera);
        m_OffscreenCameras.remove(camera);
    }
    // During a render the current camera stays as it is; the replacement is picked when
    // ApplyPendingCameras repeats this call. The front of the list is the onscreen camera with the
    // lowest depth.
    if (camera == m_CurrentCamera && !m_InsideRender)
        m_CurrentCamera = m_OnscreenCameras.empty() ? nullptr : m_OnscreenCameras.front();
}

// For a camera that is about to go away: its pointer must not be used afterwards, so nothing is
// deferred as it is in RemoveCamera.
void RenderManager::ForgetCamera(RenderManagerCamera* camera)
{
    if (camera == nullptr)
        return;
    // The render walks copies of the lists: they may change at once.
    for (CameraList* list : {&m_CamerasToAdd, &m_CamerasToRemove, &m_OnscreenCameras, &m_OffscreenCameras})
        list->remove(camera);
    if (m_RenderingStacks != nullptr)
        for (CameraStackState& stack : *m_RenderingStacks)
        {
            // Entries are nulled rather than erased, so the indices RenderStacks is looping over
            // stay valid.
            std::replace(stack.cameras.begin(), stack.cameras.end(), camera,
                         static_cast<RenderManagerCamera*>(nullptr));
            if (stack.currentCamera == camera)
                stack.currentCamera = nullptr;
        }
    // Tells the RenderCamera call still on the stack not to touch the camera again once its
    // callback returns.
    if (camera == m_RenderingCamera)
        m_RenderingCameraForgotten = true;
    if (camera == m_CurrentCamera)
        m_CurrentCamera = m_InsideRender || m_OnscreenCameras.empty() ? nullptr : m_OnscreenCameras.front();
}

// Call only with m_InsideRender false; otherwise RemoveCamera and AddCamera would just queue the
// same cameras again.
void RenderManager::ApplyPendingCameras()
{
    CameraList removals;
    // Swapped into a local list because RemoveCamera edits m_CamerasToRemove and would otherwise
    // erase the element being visited.
    removals.swap(m_CamerasToRemove);
    for (RenderManagerCamera* camera : removals)
        RemoveCamera(camera);
    CameraList additions;
    additions.swap(m_CamerasToAdd);
    // A camera queued twice still ends up listed once, since AddCamera removes it before
    // inserting.
    for (RenderManagerCamera* camera : additions)
        AddCamera(camera);
}

void RenderManager::RenderCamera(CameraStackState& stack, RenderManagerCamera& camera, CameraRenderCallback callback,
                                 void* callbackData)
{
    PrepareScene();
    stack.currentCamera = &camera;
    m_CurrentCamera = &camera;
    CameraCullingResult* result = camera.CreateCullingResult();
    // A camera without culling (none installed yet) has nothing to draw.
    if (result == nullptr)
    {
        camera.ClearIntermediateRenderers();
        if (RendererScene* scene = GetRendererScene())
            scene->ApplyPendingChanges();
        return;
    }
    // Fetched before any culling or rendering, because the camera may be destroyed by then while
    // the result still has to be freed.
    const CameraCullingResultDeleter freeResult = camera.GetCullingResultDeleter();
    // Saved and restored around this render, so that a render nested inside another camera's
    // callbacks leaves the outer camera's state intact.
    RenderManagerCamera* const outerCamera = m_RenderingCamera;
    const bool outerForgotten = m_RenderingCameraForgotten;
    m_RenderingCamera = &camera;
    m_RenderingCameraForgotten = false;
    // Enabled is checked here and again before drawing, since culling can run callbacks that
    // disable the camera.
    if (camera.IsEnabled())
        camera.Cull(*result);
    // A camera destroyed by its own callbacks is not touched again.
    if (!m_RenderingCameraForgotten && camera.IsEnabled())
    {
        camera.PreRenderSetup();
        if (camera.IsStereoEnabled() && s_StereoDeviceActive != nullptr && s_StereoDeviceActive())
        {
            DefaultPerformEyeRenderFunction eyeRender;
            camera.RenderStereo(*result, eyeRender);
        }
        else
            camera.Render(*result, kCameraRenderFlags, callback, callbackData);
    }
    if (freeResult != nullptr)
        freeResult(result);
    if (!m_RenderingCameraForgotten)
        camera.ClearIntermediateRenderers();
    m_RenderingCamera = outerCamera;
    m_RenderingCameraForgotten = outerForgotten;
    if (RendererScene* scene = GetRendererScene())
        scene->ApplyPendingChanges();
}

void RenderManager::RenderStacks(const std::vector<RenderManagerCamera*>& cameras, CameraRenderCallback callback,
                                 void* callbackData)
{
    std::vector<CameraStackState> stacks;
    if (s_StackOperations != nullptr)
        s_StackOperations->SplitIntoStacks(cameras, stacks);
    else
        for (RenderManagerCamera* camera : cameras)
            stacks.push_back(CameraStackState{{camera}, nullptr, nullptr});

    // The stacks live in this call's local vector, so the member must be put back before
    // returning; restoring the previous value also supports nested renders.
    std::vector<CameraStackState>* outerStacks = m_RenderingStacks;
    m_RenderingStacks = &stacks;
    for (size_t i = 0; i < stacks.size(); ++i)
    {
        CameraStackState& stack = stacks[i];
        m_CurrentStack = &stack;
        if (s_StackOperations != nullptr)
            s_StackOperations->BeginStack(stack, i == 0);
        // By index: a forgotten camera's entry turns null meanwhile.
        for (size_t c = 0; c < stack.cameras.size(); ++c)
            if (RenderManagerCamera* camera = stack.cameras[c]; camera != nullptr && camera->IsEnabled())
                RenderCamera(stack, *camera, callback, callbackData);
        if (s_StackOperations != nullptr)
            s_StackOperations->EndStack(stack);
        m_CurrentStack = nullptr;
    }
    m_RenderingStacks = outerStacks;
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRender = true;
    // The lists do not change while inside rendering: changes are deferred.
    RenderStacks(std::vector<RenderManagerCamera*>(m_OffscreenCameras.begin(), m_OffscreenCameras.end()), nullptr,
                 nullptr);
    // Runs while m_InsideRender is still set, so cameras added or removed by the hook are queued
    // like those changed during the offscreen renders.
    if (s_ReflectionProbeFrameHook != nullptr)
        s_ReflectionProbeFrameHook();
    m_InsideRender = false;
    ApplyPendingCameras();
}

void RenderManager::RenderCameras(int32_t display, CameraRenderCallback callback, void* callbackData)
{
    std::vector<RenderManagerCamera*> cameras;
    if (IsDisplayActive(display))
        for (RenderManagerCamera* camera : m_OnscreenCameras)
            if (camera->GetTargetDisplay() == display)
                cameras.push_back(camera);

    if (IsScriptableRenderPipelineActive())
    {
        // The pipeline culls and renders them itself.
        if (RendererScene* scene = GetRendererScene())
            scene->ApplyPendingChanges();
        // Also called when no camera matches the display, with a count of 0.
        RenderCamerasWithScriptableRenderPipeline(cameras.data(), cameras.size());
        return;
    }

    m_InsideRender = true;
    RenderStacks(cameras, callback, callbackData);
    m_InsideRender = false;
    ApplyPendingCameras();
}

bool RenderManager::AnyCameraUsesMotionVectors() const
{
    constexpr uint32_t kDepthTextureMotionVectors = 4;
    // Disabled cameras are ignored. The test is on one bit: a mode of 5 (4 + 1) matches, a mode of
    // 3 does not.
    for (const CameraList* list : {&m_OffscreenCameras, &m_OnscreenCameras})
        for (const RenderManagerCamera* camera : *list)
            if (camera->IsEnabled() && (camera->GetDepthTextureMode() & kDepthTextureMotionVectors) != 0)
                return true;
    return false;
}

void RenderManager::StorePreviousViewProjections()
{
    for (CameraList* list : {&m_OffscreenCameras, &m_OnscreenCameras})
        for (RenderManagerCamera* camera : *list)
            camera->StorePreviousViewProjection();
}

void RenderManager::ClearCameraIntermediateRenderers()
{
    for (CameraList* list : {&m_OffscreenCameras, &m_OnscreenCameras})
        for (RenderManagerCamera* camera : *list)
            camera->ClearIntermediateRenderers();
}

void RenderManager::CallPendingStarts()
{
    // The list is taken whole: a behaviour that a start destroys leaves with
    // its node, one that a start adds waits for the next call.
    List<Behaviour> pending;
    pending.splice_back(m_PendingStartBehaviours);
    while (!pending.empty())
    {
        ListNode<Behaviour>* node = pending.begin();
        // Unlinked before the start runs, so each pass shortens the list and the loop ends
        // whatever the start does. Behaviours that are not MonoBehaviours are dropped without a
        // call.
        node->RemoveFromList();
        Behaviour* behaviour = node->GetOwner();
        if (behaviour != nullptr && behaviour->Is<MonoBehaviour>())
            static_cast<MonoBehaviour*>(behaviour)->CallStart();
    }
}

void RenderManager::UpdateCameraAspects()
{
    for (RenderManagerCamera* camera : m_OnscreenCameras)
        if (camera->AspectFollowsScreen())
            camera->UpdateAspect();
}
