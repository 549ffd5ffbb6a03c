#pragma once

#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cstdint>
#include <list>
#include <map>

// What a camera's culling hands to its render; owned by the camera module.
class CameraCullingResult;

typedef void (*CameraRenderCallback)(void* userData);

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

    // A fresh culling result for one render of this camera, destroyed with
    // DestroyCullingResult.
    virtual CameraCullingResult* CreateCullingResult() = 0;
    virtual void DestroyCullingResult(CameraCullingResult* result) = 0;
    virtual void Cull(CameraCullingResult& result) = 0;
    virtual void PreRenderSetup() = 0;
    virtual void Render(CameraCullingResult& result, uint32_t renderFlags, CameraRenderCallback callback,
                        void* callbackData) = 0;
    virtual void ClearIntermediateRenderers() = 0;
    virtual void UpdateAspect() = 0;
    // Copies the current view-projection (both eyes' for stereo) into the
    // previous-frame matrix.
    virtual void StorePreviousViewProjection() = 0;
};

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
    void ApplyPendingCameras();

    RenderManagerCamera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(RenderManagerCamera* camera) { m_CurrentCamera = camera; }

    void RenderOffscreenCameras();
    void RenderCameras(int32_t display, CameraRenderCallback callback = nullptr, void* callbackData = nullptr);

    bool AnyCameraUsesMotionVectors() const;
    void StorePreviousViewProjections();
    void ClearCameraIntermediateRenderers();
    void UpdateCameraAspects();

    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsInsideRender() const { return m_InsideRender; }
    const std::map<int32_t, Projector*>& GetProjectors() const { return m_Projectors; }

private:
    void RenderCamera(RenderManagerCamera& camera, CameraRenderCallback callback, void* callbackData);

    RenderManagerCamera* m_CurrentCamera = nullptr;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideRender = false;
    std::map<int32_t, Projector*> m_Projectors;
};

// Null outside the graphics settings class's lifetime.
RenderManager* GetRenderManager();

// Named hooks: the reflection probes' frame steps after the off-screen
// cameras, and whether a display is active (without one, display 0 only).
typedef void (*RenderManagerHook)();
void SetReflectionProbeFrameHook(RenderManagerHook hook);
typedef bool (*DisplayActiveQuery)(int32_t display);
void SetDisplayActiveQuery(DisplayActiveQuery query);
