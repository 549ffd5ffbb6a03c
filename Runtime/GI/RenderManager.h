#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

// What a camera's culling hands to its render; owned by the camera module.
class CameraCullingResult;

typedef void (*CameraRenderCallback)(void* userData);
// Frees a culling result without its camera.
typedef void (*CameraCullingResultDeleter)(CameraCullingResult* result);
class CameraEyeRenderFunction;

// What the camera manager needs of a camera; the camera component
// implements it.
class RenderManagerCamera
{
public:
    virtual ~RenderManagerCamera() = default;

    virtual float GetDepth() const = 0;
    virtual bool HasTargetTexture() const = 0;
    virtual bool IsEnabled() const = 0;
    virtual int32_t GetTargetDisplay() const = 0;
    // Bit 4: motion vectors.
    virtual uint32_t GetDepthTextureMode() const = 0;
    virtual bool AspectFollowsScreen() const = 0;

    // A fresh culling result for one render of this camera, freed with the
    // deleter, which the manager takes first: a camera that its own
    // callbacks destroy while it renders still has its result freed.
    virtual CameraCullingResult* CreateCullingResult() = 0;
    virtual CameraCullingResultDeleter GetCullingResultDeleter() const = 0;
    virtual void Cull(CameraCullingResult& result) = 0;
    virtual void PreRenderSetup() = 0;
    virtual void Render(CameraCullingResult& result, uint32_t renderFlags, CameraRenderCallback callback,
                        void* callbackData) = 0;
    virtual void ClearIntermediateRenderers() = 0;
    virtual void UpdateAspect() = 0;
    // Copies the current view-projection (both eyes' for stereo) into the
    // previous-frame matrix.
    virtual void StorePreviousViewProjection() = 0;

    // Renders to both eyes; a stereo camera renders that way while the
    // platform's stereo device is active.
    // Layer bits the camera draws.
    virtual uint32_t GetCullingMask() const = 0;
    virtual bool UsesReplacementShader() const = 0;
    virtual bool IsStereoEnabled() const = 0;
    // The stereo path: eyeRender draws each eye (the camera passes itself,
    // the eye's culling result and its flags).
    virtual void RenderStereo(CameraCullingResult& result, CameraEyeRenderFunction& eyeRender) = 0;
    // One eye through the camera's eye rendering.
    virtual void RenderEye(CameraCullingResult& result, uint32_t renderFlags) = 0;
};

// Draws one eye of a stereo camera.
class CameraEyeRenderFunction
{
public:
    virtual ~CameraEyeRenderFunction() = default;
    virtual void operator()(RenderManagerCamera* camera, CameraCullingResult* result, uint32_t renderFlags) = 0;
};

// The manager's eye function: the camera's own eye rendering; nothing
// without a camera or a culling result.
class DefaultPerformEyeRenderFunction : public CameraEyeRenderFunction
{
public:
    void operator()(RenderManagerCamera* camera, CameraCullingResult* result, uint32_t renderFlags) override
    {
        if (camera != nullptr && result != nullptr)
            camera->RenderEye(*result, renderFlags);
    }
};

// The cameras that render one after another into shared targets, while they
// render; the camera module keeps its targets with it.
struct CameraStackState
{
    std::vector<RenderManagerCamera*> cameras;
    RenderManagerCamera* currentCamera = nullptr;
    // The camera module's own data for the stack.
    void* userData = nullptr;
};

// What the camera module supplies for camera stacks. Without it every
// camera is a stack of its own with nothing to begin or end.
class CameraStackOperations
{
public:
    virtual ~CameraStackOperations() = default;
    // In the list's order; every camera in exactly one stack.
    virtual void SplitIntoStacks(const std::vector<RenderManagerCamera*>& cameras,
                                 std::vector<CameraStackState>& stacks) = 0;
    virtual void BeginStack(CameraStackState& stack, bool firstStack) = 0;
    // Ends the stack and releases its temporary textures.
    virtual void EndStack(CameraStackState& stack) = 0;
};

class Behaviour;
class Projector;

// The process-wide registry of enabled cameras in two depth-ordered lists
// (on-screen, and those rendering into a texture) and the driver of their
// per-frame rendering. List changes made while cameras render wait for
// ApplyPendingCameras. Main thread only.
class RenderManager
{
public:
    typedef std::list<RenderManagerCamera*> CameraList;

    static void Create();
    static void Destroy();

    void AddCamera(RenderManagerCamera* camera);
    void RemoveCamera(RenderManagerCamera* camera);
    // For a camera being destroyed: it leaves every list at once, also while
    // cameras render, and the frame's remaining renders skip it.
    void ForgetCamera(RenderManagerCamera* camera);
    void ApplyPendingCameras();

    RenderManagerCamera* GetCurrentCamera() const { return m_CurrentCamera; }
    // For a camera rendered outside the two render operations (into a
    // cubemap, say), with the stack it renders in or null.
    void SetCurrentCamera(RenderManagerCamera* camera, CameraStackState* stack = nullptr)
    {
        m_CurrentCamera = camera;
        m_CurrentStack = stack;
    }
    // Null while no stack renders.
    CameraStackState* GetCurrentStack() const { return m_CurrentStack; }

    void RenderOffscreenCameras();
    void RenderCameras(int32_t display, CameraRenderCallback callback = nullptr, void* callbackData = nullptr);

    bool AnyCameraUsesMotionVectors() const;
    void StorePreviousViewProjections();
    void ClearCameraIntermediateRenderers();
    void UpdateCameraAspects();

    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsInsideRender() const { return m_InsideRender; }
    // Projector components join and leave by their key.
    void AddProjector(int32_t key, Projector* projector) { m_Projectors[key] = projector; }
    void RemoveProjector(int32_t key) { m_Projectors.erase(key); }
    const std::map<int32_t, Projector*>& GetProjectors() const { return m_Projectors; }
    // Behaviours whose start step is due: CallPendingStarts takes the whole
    // list first, so one that joins during a start waits for the next call.
    void AddPendingStart(ListNode<Behaviour>& node) { m_PendingStartBehaviours.push_back(node); }
    void CallPendingStarts();
    bool HasPendingStarts() const { return !m_PendingStartBehaviours.empty(); }

private:
    void RenderStacks(const std::vector<RenderManagerCamera*>& cameras, CameraRenderCallback callback,
                      void* callbackData);
    void RenderCamera(CameraStackState& stack, RenderManagerCamera& camera, CameraRenderCallback callback,
                      void* callbackData);

    RenderManagerCamera* m_CurrentCamera = nullptr;
    CameraStackState* m_CurrentStack = nullptr;
    // The stacks of the render in progress and the camera rendering now,
    // for ForgetCamera.
    std::vector<CameraStackState>* m_RenderingStacks = nullptr;
    RenderManagerCamera* m_RenderingCamera = nullptr;
    bool m_RenderingCameraForgotten = false;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideRender = false;
    std::map<int32_t, Projector*> m_Projectors;
    List<Behaviour> m_PendingStartBehaviours;
};

// Null outside the graphics settings class's lifetime.
RenderManager* GetRenderManager();

// Named hooks: the reflection probes' frame steps after the off-screen
// cameras, and whether a display is active (without one, display 0 only).
typedef void (*RenderManagerHook)();
void SetReflectionProbeFrameHook(RenderManagerHook hook);
typedef bool (*DisplayActiveQuery)(int32_t display);
void SetDisplayActiveQuery(DisplayActiveQuery query);
// Null: no stereo device (as on this platform).
typedef bool (*StereoDeviceActiveQuery)();
void SetStereoDeviceActiveQuery(StereoDeviceActiveQuery query);
// Not owned; null for single cameras.
void SetCameraStackOperations(CameraStackOperations* operations);
// True when the scripting manager exists and the graphics settings' custom
// render pipeline reference resolves to an object: the pipeline then renders
// the on-screen cameras of a display itself.
bool IsScriptableRenderPipelineActive();
// Hands the cameras (those that are camera components) to the managed
// pipeline in one call; the graphics code implements it.
void RenderCamerasWithScriptableRenderPipeline(RenderManagerCamera* const* cameras, size_t count);
