/*
 * Runs a camera's render from start to finish, either as a step of the render manager or
 * standalone. Start-up installs the step functions and hooks through which the manager, the
 * scripts and the render loops reach this code. RenderWithFunction is the core: it calls the
 * pre-render scripts, prepares nodes and depth textures, lets DoRender draw through a replaceable
 * function, then runs flares, image effects and GUI and releases temporaries. StandaloneRender
 * wraps it with its own culling, camera stack, frame and saved device state. Scripts may destroy
 * the camera in the middle, so after callbacks the code checks that it still stands before
 * touching members.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraTargets.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/ScriptableRenderContext.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Player/PluginInterface.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>

namespace
{
// Shared by every camera. Entries may be null, so each is tested before it is called.
CameraRenderHooks s_Hooks;

constexpr int kCameraEventAfterEverything = 20;
constexpr int kCameraEventBeforeHaloAndLensFlares = 23;
constexpr int kCameraEventAfterHaloAndLensFlares = 24;
// Set on the camera while its pre-render callbacks run and then taken off, unless it was already
// set.
constexpr uint32_t kHideFlagRendering = 0x40;

// The render manager's steps for a camera component.
CameraCullingResult* CreateResult(Camera&)
{
    // Must be freed through DestroyResult, which names the same memory label.
    return CORVA_NEW(CameraCullingResult, kMemRenderer)();
}

void DestroyResult(CameraCullingResult* result)
{
    CORVA_DELETE(result, kMemRenderer);
}

void CullStep(Camera& camera, CameraCullingResult& result)
{
    camera.CullWithFlags(result, 0);
}

void PreRenderStep(Camera& camera)
{
    camera.UpdateVelocity();
}

void RenderStep(Camera& camera, CameraCullingResult& result, uint32_t renderFlags, CameraRenderCallback callback,
                void* callbackData)
{
    // The null matrices make the render use the camera's own, read only after the pre-render
    // callbacks have had their chance to move it.
    camera.RenderWithFunction(result, GetGlobalShaderPassContext(), nullptr, renderFlags,
                              Camera::DefaultPerformRenderFunction::Instance(), callback, callbackData);
}

// The scripts with OnRenderObject, newest first.
List<Behaviour> s_RenderObjectReceivers;

// A behaviour's place among its game object's components; -1 for anything else.
int ComponentIndexOf(Object* behaviour)
{
    // The type test has to come before the static cast, since any kind of object can be passed in.
    if (behaviour == nullptr || !behaviour->Is<Corva::Component>())
        return -1;
    Corva::Component* component = static_cast<Corva::Component*>(behaviour);
    GameObject* gameObject = component->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

void InstallOnStartUp(void*)
{
    InstallCameraRenderSteps();
}

RegisterRuntimeInitializeAndCleanup s_CameraRenderRegistration(&InstallOnStartUp, nullptr);
} // namespace

void AddRenderObjectReceiver(BehaviourListNode& node)
{
    // Added at the front, so a receiver that joins during InvokeOnRenderObject lands outside the
    // pending list and waits for the next render.
    s_RenderObjectReceivers.push_front(node);
}

void InvokeOnRenderObject()
{
    // A receiver that leaves during a call before its turn is skipped; one
    // that joins is first called in the next render.
    List<Behaviour> pending;
    // The whole list moves to a local one, and each node goes back before its call. A receiver
    // that destroys or removes itself in the call therefore unlinks from the lasting list, and the
    // loop still ends because pending shrinks on each turn.
    pending.splice_back(s_RenderObjectReceivers);
    while (!pending.empty())
    {
        ListNode<Behaviour>* node = pending.begin();
        // Taking from the front and adding at the back keeps the order of the receivers that were
        // pending.
        s_RenderObjectReceivers.push_back(*node);
        static_cast<MonoBehaviour*>(node->GetOwner())->RenderObject();
    }
}

void SetCameraRenderHooks(const CameraRenderHooks& hooks)
{
    // Replaces the whole set. To change one entry, copy the current set, edit it and pass it back,
    // as InstallCameraRenderSteps does.
    s_Hooks = hooks;
}

const CameraRenderHooks& GetCameraRenderHooks()
{
    return s_Hooks;
}

// Connects the camera code to its callers. The step table and the script hooks are built from
// fresh structs, while the loop hooks and render hooks start from the current values so that
// entries set elsewhere survive.
void InstallCameraRenderSteps()
{
    CameraRenderSteps steps;
    steps.createRenderLoop = &CameraRenderLoop::Create;
    steps.deleteRenderLoop = &CameraRenderLoop::Destroy;
    steps.createCullingResult = &CreateResult;
    steps.destroyCullingResult = &DestroyResult;
    steps.cull = &CullStep;
    steps.preRenderSetup = &PreRenderStep;
    steps.render = &RenderStep;
    SetCameraRenderSteps(steps);

    ScriptRenderingHooks scriptHooks;
    scriptHooks.addRenderObjectReceiver = &AddRenderObjectReceiver;
    scriptHooks.addImageFilter = [](Corva::Component& camera, Object* behaviour,
                                    ScriptRenderingHooks::ImageFilterCallback callback, bool transformsToLDR,
                                    bool opaque)
    {
        // The hook receives a plain component, so its type is checked before the cast; for
        // anything but a camera the call does nothing.
        if (camera.Is<Camera>())
            static_cast<Camera&>(camera).AddImageEffect(ImageFilter{behaviour, callback, transformsToLDR, opaque});
    };
    scriptHooks.removeImageFilter =
        [](Corva::Component& camera, Object* behaviour, ScriptRenderingHooks::ImageFilterCallback callback)
    {
        if (camera.Is<Camera>())
            static_cast<Camera&>(camera).RemoveImageEffect(behaviour, callback);
    };
    SetScriptRenderingHooks(scriptHooks);

    // Read, changed and written back, because the struct may hold entries that other code has set.
    RenderLoopHooks loopHooks = GetRenderLoopHooks();
    loopHooks.skybox = [](Camera& camera) { camera.RenderSkybox(); };
    loopHooks.imageEffects = &RenderLoopImageEffects;
    loopHooks.cameraEvent = [](Camera& camera, int event, ShaderPassContext& context, void* commandBufferData)
    {
        // The render event callback goes first, then the command buffers attached to the same
        // event.
        InvokeCameraRenderEventForLoopEvent(camera, event);
        camera.ExecuteCommandBuffers(event, context, commandBufferData);
    };
    SetRenderLoopHooks(loopHooks);
    InstallForwardShaderRenderLoop();
    InstallDepthPasses();
    InstallMotionVectors();
    InstallDeferredShading();
    InstallLegacyDeferredLighting();

    CameraRenderHooks renderHooks = GetCameraRenderHooks();
    renderHooks.invokeOnRenderObject = &InvokeOnRenderObject;
    renderHooks.drawSkybox = [](Camera& camera)
    {
        // Asked for at draw time, so a sky material changed since the last render is picked up;
        // with none, nothing is drawn.
        if (Material* material = camera.GetSkyboxMaterial())
            DrawSkyForCamera(*material, camera);
    };
    SetCameraRenderHooks(renderHooks);
    InstallCameraStackOperations();
}

void Camera::ExecuteCommandBuffers(int event, ShaderPassContext& context, void* commandBufferData)
{
    // Leaves early for the common event without buffers, so no queue is allocated for it.
    if (m_RenderEvents.GetCommandBufferCount(event) == 0)
        return;
    if (commandBufferData != nullptr)
    {
        // A render loop passes its own node queue as untyped data, so the pointer must really be a
        // RenderNodeQueue or null.
        m_RenderEvents.ExecuteCommandBuffers(event, ~0u, context, *static_cast<RenderNodeQueue*>(commandBufferData));
        return;
    }
    // Without a caller's queue a temporary one serves this call only and is deleted once the
    // buffers have run.
    RenderNodeQueue* queue = CORVA_NEW(RenderNodeQueue, kMemRenderer)(kMemRenderer);
    m_RenderEvents.ExecuteCommandBuffers(event, ~0u, context, *queue);
    CORVA_DELETE(queue, kMemRenderer);
}

Camera::DefaultPerformRenderFunction& Camera::DefaultPerformRenderFunction::Instance()
{
    // Built on first use and shared by all cameras; the camera to draw arrives as an argument.
    static DefaultPerformRenderFunction instance;
    return instance;
}

void Camera::DefaultPerformRenderFunction::operator()(Camera* camera, int32_t renderPath, CameraCullingResult* results)
{
    // Without a render loop there is nothing to draw with, so the call quietly does nothing.
    if (camera == nullptr || results == nullptr || camera->m_RenderLoop == nullptr)
        return;
    CameraRenderLoop::Render(camera->m_RenderLoop, renderPath, results->loopResults, camera->m_ShadowMapCache, false);
}

// Keeps each effect list in the order of the behaviours on their game object, which is the order
// the effects are applied in.
void Camera::AddImageEffect(const ImageFilter& filter)
{
    // Removes the same behaviour and callback first, from both lists, so adding twice leaves one
    // entry and an effect can switch between the opaque and the final list.
    RemoveImageEffect(filter.behaviour, filter.callback);
    dynamic_array<ImageFilter>& list = filter.opaque ? m_OpaqueImageEffects : m_ImageEffects;
    const int index = ComponentIndexOf(filter.behaviour);
    // Ends just past the last entry whose component index is not greater. With entries at indices
    // 1 and 3, a filter of index 2 gives position 1 and goes between them; an equal index goes
    // after the existing one.
    size_t position = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (ComponentIndexOf(list[i].behaviour) <= index)
            position = i + 1;
    list.insert(list.begin() + position, filter);
}

void Camera::RemoveImageEffect(Object* behaviour, ImageFilterFunction callback)
{
    // Both the behaviour and the callback must match, so one behaviour can own several effects and
    // lose just one of them. A pair that is not listed changes nothing.
    for (dynamic_array<ImageFilter>* list : {&m_OpaqueImageEffects, &m_ImageEffects})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const ImageFilter& f)
                                   { return f.behaviour == behaviour && f.callback == callback; }),
                    list->end());
}

void Camera::UpdateVelocity()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const TimeManager* time = GetTimeManager();
    // Distance since the last call times the inverse frame time: 0.5 units in a 0.02 second frame
    // is 0.5 * 50 = 25 units per second. Meant to run once per render, since a second call in the
    // same place would give zero.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    m_LastPosition = position;
}

namespace
{
FastPropertyName NamedProperty(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

FastPropertyName DepthTextureName()
{
    // Looked up once and kept, as the name is needed at each save and restore.
    static const FastPropertyName name = NamedProperty("_CameraDepthTexture");
    return name;
}

FastPropertyName DepthNormalsTextureName()
{
    static const FastPropertyName name = NamedProperty("_CameraDepthNormalsTexture");
    return name;
}

bool ReadGlobalTexture(FastPropertyName name, ShaderTextureValue& out)
{
    const ShaderPropertySheet* globals = GetGlobalShaderProperties();
    // A missing sheet and a missing property both give -1, and out is then left unwritten, so
    // callers must look at the result.
    const int index = globals != nullptr ? globals->FindProperty(name, kShaderParamTexture) : -1;
    if (index < 0)
        return false;
    out = globals->GetTextureValue(index);
    return true;
}

void WriteGlobalTexture(FastPropertyName name, const ShaderTextureValue& value)
{
    if (ShaderPropertySheet* globals = GetGlobalShaderProperties())
        globals->SetTextureWithId(TexturePropertyNames(name), TextureID(value.texEnv.textureID), value.texEnv.dimension,
                                  value.texEnv.stereoUsage);
}
} // namespace

// Records what a nested render may change, for RestoreRenderState. Without a device nothing is
// written to out.
void Camera::SaveRenderState(SavedRenderState& out)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SaveRenderState(out.device);
    out.activeTexture = RenderTexture::GetActive();
    // Mip level and face come from the device state saved just above, so that call has to come
    // first.
    out.mipLevel = out.device.activeMipLevel;
    out.face = out.device.activeCubemapFace;
    out.viewport = device->GetViewport();
    out.scissor = device->GetScissorRect();
    out.scissorEnabled = device->IsScissorEnabled();
    out.sRGBWrite = device->GetSRGBWrite();
    if (RenderManager* manager = GetRenderManager())
    {
        out.camera = manager->GetCurrentCamera();
        out.stack = manager->GetCurrentStack();
    }
    out.world = device->GetWorldMatrix();
    out.view = device->GetViewMatrix();
    out.projection = device->GetProjectionMatrix();
    // The flag records whether the global was set at all, so that the restore does not write a
    // texture that was never there.
    out.hasDepthTexture = ReadGlobalTexture(DepthTextureName(), out.depthTexture);
    out.hasDepthNormalsTexture = ReadGlobalTexture(DepthNormalsTextureName(), out.depthNormalsTexture);
}

// Works from the broad to the exact: the saved camera's whole set-up first, then the single
// recorded values over it. Moving the set-up later would overwrite the recorded matrices.
void Camera::RestoreRenderState(const SavedRenderState& saved)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Comes first so that the current camera asked for next is the one that was rendering before.
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(saved.camera, saved.stack);
    // The camera that was rendering gets its own set-up back first.
    if (Camera* camera = GetCurrentCamera())
        camera->SetupRender(GetGlobalShaderPassContext(), 0);
    // The target goes back before the viewport and the scissor, which are then set for that
    // target.
    RenderTexture::SetActive(saved.activeTexture, saved.mipLevel, saved.face);
    device->RestoreRenderState(saved.device);
    device->SetSRGBWrite(saved.sRGBWrite);
    device->SetViewport(saved.viewport);
    if (saved.scissorEnabled)
        device->SetScissorRect(saved.scissor);
    else
        device->DisableScissor();
    // Projection, view, world: the view derives the view-projection from the
    // projection in place and resets the world.
    device->SetProjectionMatrix(saved.projection);
    device->SetViewMatrix(saved.view);
    device->SetWorldMatrix(saved.world);
    if (saved.hasDepthTexture)
        WriteGlobalTexture(DepthTextureName(), saved.depthTexture);
    if (saved.hasDepthNormalsTexture)
        WriteGlobalTexture(DepthNormalsTextureName(), saved.depthNormalsTexture);
}

// Marks the camera as rendering and announces it. On success the caller must clear m_IsRendering
// when it is done; on failure the flag is left as it was, so a refused nested render does not end
// the outer one.
bool Camera::BeginRender()
{
    if (m_IsRendering)
    {
        LogReport(kLogModeWarning,
                  "Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                  "(Camera.CopyFrom) if you wish to do this.",
                  GetInstanceID());
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // A frame is opened only if none is running. StandaloneRender opens its own beforehand so that
    // it knows whether to close it.
    if (!device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;
    if (CameraStackRenderingState* stack = GetCurrentCameraStackState())
        stack->currentCamera = this;
    // Called after the flag is set, so a callback that tries to render this same camera is turned
    // away by the check above.
    EngineCallbacks::Get().cameraWillRender.Invoke(*this);
    return true;
}

bool Camera::StillValidAfterPreRender()
{
    // Callbacks may have changed the settings this test looks at, which is why it is asked again
    // after they ran.
    if (IsValidToRender())
        return true;
    LogReport(kLogModeWarning, "After executing OnPreRender callback Camera is no longer valid to render.",
              GetInstanceID());
    // Undoes BeginRender; otherwise each later render of this camera would be refused.
    m_IsRendering = false;
    return false;
}

// Draws the camera with culling results owned by the caller. m_CurrentTargetTexture changes along
// the way: the camera's own target for the depth textures, the stack's target for the scene and
// effects, then its own again for the GUI layer. The flags tell whether the render is standalone
// and whether it uses a replacement shader, which skips the script messages and the GUI layer.
void Camera::RenderWithFunction(CameraCullingResult& results, ShaderPassContext& context,
                                const CameraMatrices* matrices, uint32_t renderFlags, PerformRenderFunction& function,
                                CameraRenderCallback afterHalos, void* afterHalosData)
{
    if (!IsValidToRender() || !results.IsValid())
        return;
    if (!BeginRender())
        return;
    // A script callback that destroys this camera ends its render at once:
    // the jobs that read it are waited for, and nothing of it is touched.
    const int32_t instanceID = GetInstanceID();
    // The id is copied beforehand because it cannot be read from a destroyed camera. The results
    // belong to the caller and may be freed as soon as this returns, so their jobs must be
    // finished first.
    const auto destroyed = [&]
    {
        if (StillStands(this, instanceID))
            return false;
        results.WaitForJobs();
        return true;
    };

    if ((renderFlags & kRenderFlagReplacementShader) == 0)
    {
        RendererScene* scene = GetRendererScene();
        // Locked while scripts run and unlocked below before the early return, so that a camera
        // destroyed in its own callback does not leave the scene locked.
        if (scene != nullptr)
            scene->SetLocked(true);
        const uint32_t hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | kHideFlagRendering);
        // Remembered to notice a script that changes the target during pre-render; only then are
        // target and viewport set again.
        RenderTexture* target = m_CurrentTargetTexture;
        MessageData data;
        SendMessage(kOnPreRender, data);
        bool gone = destroyed();
        if (!gone && m_CurrentTargetTexture != target)
            SetActiveTargetAndViewport();
        if (!gone && s_Hooks.managedPreRender != nullptr)
        {
            s_Hooks.managedPreRender(*this);
            gone = destroyed();
        }
        // Put back only if the rendering flag was off before, so an outer owner's flag stays on.
        if (!gone && (hideFlags & kHideFlagRendering) == 0)
            SetHideFlags(hideFlags);
        if (scene != nullptr)
            scene->SetLocked(false);
        if (gone)
            return;
    }

    if (!StillValidAfterPreRender())
        return;

    // After the scripts, so renderer changes they made are taken in before the nodes are prepared.
    UpdateAllRenderers();
    m_CurrentTargetTexture = GetTargetTexture();
    results.PrepareRenderNodes();
    GetSharedRenderData(results);
    RenderDepthTextures(results, context);
    m_CurrentTargetTexture = GetStackTarget();
    // Read after the callbacks, so a camera moved in pre-render draws from its new place. Matrices
    // from the caller win over the camera's own.
    const CameraMatrices cameraMatrices = matrices != nullptr ? *matrices : GetCameraMatrices();
    Matrix4x4f viewProjection = cameraMatrices.projection;
    viewProjection.Multiply(cameraMatrices.worldToCamera);
    SetCurrentViewProjection(viewProjection);
    SetupRender(context, cameraMatrices, renderFlags);
    DoRender(results, renderFlags, function);
    if (destroyed())
        return;

    // A standalone render finishes even on a disabled camera. In a normal one, a camera that a
    // callback has disabled skips the remaining stages but still reaches the clean-up below.
    const bool standalone = (renderFlags & kRenderFlagStandalone) != 0;
    if (standalone || GetEnabled())
    {
        // A replacement shader pass leaves out flares, their events and OnRenderObject, but image
        // effects still run.
        if (results.replacementShader == nullptr)
        {
            ExecuteCameraEvent(*this, kCameraEventBeforeHaloAndLensFlares, context, nullptr);
            if (s_Hooks.renderHalosAndFlares != nullptr)
                s_Hooks.renderHalosAndFlares(*this, results);
            if (afterHalos != nullptr)
                afterHalos(afterHalosData);
            // The flare hooks and OnRenderObject can run foreign code, so the camera is checked
            // again after each group.
            if (destroyed())
                return;
            ExecuteCameraEvent(*this, kCameraEventAfterHaloAndLensFlares, context, nullptr);
            if (s_Hooks.invokeOnRenderObject != nullptr)
                s_Hooks.invokeOnRenderObject();
            if (destroyed())
                return;
        }
        if (m_RenderLoop != nullptr && m_RenderLoop->GetContext() != nullptr)
            CameraRenderLoop::RunImageEffects(m_RenderLoop, false);
        if (destroyed())
            return;
    }
    // Stack target no longer needed: the GUI layer and the last event see the camera's own target.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;

    // Asked again, since the image effects and callbacks above may have changed the enabled state.
    if (standalone || GetEnabled())
    {
        if ((renderFlags & kRenderFlagReplacementShader) == 0 && s_Hooks.renderGUILayer != nullptr)
        {
            s_Hooks.renderGUILayer(*this, m_CullingMask.m_Bits, GetScreenViewportRectInt(), context);
            if (destroyed())
                return;
        }
        ExecuteCameraEvent(*this, kCameraEventAfterEverything, context, nullptr);
    }

    // The jobs still read the results, so they must end before any of the releases below.
    results.WaitForJobs();
    m_RenderEvents.ReleaseTemporaries();
    // Lights have command buffers of their own, whose temporaries live as long as this render. An
    // entry may have no light data.
    for (const ActiveLight& light : results.activeLights.lights)
        if (light.lightData != nullptr)
            light.lightData->commandBuffers.ReleaseTemporaries();
    ReleaseDepthTextures();
    if (m_RenderLoop != nullptr)
        CameraRenderLoop::ReleaseContext(m_RenderLoop);
    // A named grab keeps its pixels for this rendering only.
    GrabPass::ReleaseGrabTextures();
    if (m_ShadowMapCache != nullptr)
        m_ShadowMapCache->Clear();
}

void Camera::DoRender(CameraCullingResult& results, uint32_t renderFlags, PerformRenderFunction& function)
{
    if (!IsValidToRender())
        return;
    // The loop's context has to exist before the function below draws, and it stays until the end
    // of RenderWithFunction because the image effects use it.
    if (m_RenderLoop != nullptr)
        CameraRenderLoop::PrepareContext(this, results.loopResults.cullRenderData, m_RenderLoop);
    const CameraStackRenderingState* stack = GetCurrentCameraStackState();
    // The first camera of a stack that draws to an intermediate texture, and clears no colour,
    // expects to see what its real target already holds. That picture is copied in first; cameras
    // later in the stack build on the intermediate itself.
    if (stack != nullptr && stack->GetTargetType() == kCameraStackTargetIntermediate && stack->firstCamera == this &&
        (GetClearFlags() == kClearDepthOnly || GetClearFlags() == kClearNothing))
        CopyTargetIntoIntermediate();
    // The hooks are called with 1 before the drawing and 0 after it, so the two calls belong
    // together.
    CallCameraRenderHooks(1, kCameraRenderPassMain);
    function(this, results.loopResults.renderPath, &results);
    CallCameraRenderHooks(0, kCameraRenderPassMain);
    if ((renderFlags & kRenderFlagReplacementShader) == 0)
    {
        // Kept before the message because OnPostRender may destroy the camera, and the managed
        // hook must then not be given it.
        const int32_t instanceID = GetInstanceID();
        MessageData data;
        SendMessage(kOnPostRender, data);
        if (StillStands(this, instanceID) && s_Hooks.managedPostRender != nullptr)
            s_Hooks.managedPostRender(*this);
    }
    // Touches only the device, so it is run even when the camera is gone.
    if (GfxDevice* device = GetGfxDevice())
        device->SetUserBackfaceMode(false);
}

// Renders this one camera now, outside the manager's usual order. It saves the device state,
// builds a stack of its own, culls and renders, then puts the state back unless the flags say not
// to. Only a frame that was begun here is ended here.
void Camera::StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const core::string& replacementTag,
                              PerformRenderFunction& function)
{
    // A callback that asks for the same camera again is ignored without a message.
    if (m_IsStandaloneRendering)
        return;
    m_IsStandaloneRendering = true;
    UpdateAllRenderers();
    if (m_CameraType != 4)
    {
        EngineCallbacks::Get().beforeRender.Invoke();
        EngineCallbacks::Get().cameraWillRenderStandalone.Invoke(*this);
    }

    GfxDevice* device = GetGfxDevice();
    const bool restoreState = (renderFlags & kRenderFlagDontRestoreState) == 0 && device != nullptr;
    SavedRenderState saved;
    // Taken before the stack scope and the frame change anything, so the values are the caller's.
    if (restoreState)
        SaveRenderState(saved);

    // The render below reads the current stack for its targets, so one holding only this camera
    // must stand first.
    SingleCameraStackScope stack(*this);
    // An aspect that was not set by hand is worked out again for the current target.
    if (m_ImplicitAspect)
        ResetAspect();

    bool beganFrame = false;
    if (device != nullptr && !device->IsInsideFrame())
    {
        device->BeginFrame();
        beganFrame = true;
    }
    if (device == nullptr || !device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        // Cleared on this early way out too, or the camera could never render standalone again.
        m_IsStandaloneRendering = false;
        return;
    }

    UpdateVelocity();
    if (IsScriptableRenderPipelineActive())
        RenderScriptable(GetGlobalShaderPassContext(), function, nullptr);
    else
    {
        const int32_t instanceID = GetInstanceID();
        CameraCullingResult* results = CORVA_NEW(CameraCullingResult, kMemRenderer)();
        StandaloneCull(replacementShader, replacementTag, *results);
        uint32_t flags = renderFlags | kRenderFlagStandalone;
        // Makes the later stages skip script messages and the GUI layer for a replacement shader.
        if (replacementShader != nullptr)
            flags |= kRenderFlagReplacementShader | kRenderFlagStandalone;
        // Culling can call scripts that destroy the camera, so it is checked before rendering as
        // well.
        if (StillStands(this, instanceID))
            RenderWithFunction(*results, GetGlobalShaderPassContext(), nullptr, flags, function, nullptr, nullptr);
        const bool stands = StillStands(this, instanceID);
        if (stands)
            ClearIntermediateRenderers();
        // Deleted whether or not the camera survived, since the results are owned by this
        // function.
        CORVA_DELETE(results, kMemRenderer);
        // Destroyed by its own callbacks: nothing of it is touched again.
        if (!stands)
        {
            if (beganFrame)
                device->EndFrame();
            return;
        }
    }

    if (restoreState)
        RestoreRenderState(saved);
    if (beganFrame)
        device->EndFrame();
    m_IsStandaloneRendering = false;
}

// Hands the camera to the scriptable pipeline as a list of one. The pipeline does its own culling
// and drawing, and this code adds only the start, the GUI layer and the last event.
void Camera::RenderScriptable(ShaderPassContext& context, PerformRenderFunction& function, void* userData)
{
    if (!IsValidToRender())
        return;
    // Either failure leaves m_IsRendering as it should be, so there is nothing to undo here.
    if (!BeginRender() || !StillValidAfterPreRender())
        return;
    UpdateAllRenderers();
    // The pipeline's context carries this render's function and value.
    Camera* const cameras[] = {this};
    RenderScriptableRenderPipeline(cameras, 1, &function, userData);
    m_CurrentTargetTexture = GetTargetTexture();
    // Cleared before the GUI layer and the last event, the same order as in RenderWithFunction.
    m_IsRendering = false;
    if (s_Hooks.renderGUILayer != nullptr)
        s_Hooks.renderGUILayer(*this, m_CullingMask.m_Bits, GetScreenViewportRectInt(), context);
    ExecuteCameraEvent(*this, kCameraEventAfterEverything, context, nullptr);
}
