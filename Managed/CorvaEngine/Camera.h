#pragma once

#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ray.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include <cstdint>

namespace CorvaEngine
{
class GameObject;

// How a camera orders transparent geometry.
enum class TransparencySortMode : int32_t
{
    Default = 0,
    Perspective = 1,
    Orthographic = 2,
    CustomAxis = 3,
};

// What a camera clears before it draws.
enum class CameraClearFlags : int32_t
{
    Skybox = 1,
    SolidColor = 2,
    Depth = 3,
    Nothing = 4,
};

// The camera component. A null or destroyed camera raises
// NullReferenceException from every instance member.
class Camera : public Behaviour
{
    NAKRI_CLASS(Camera, Behaviour)

public:
    // Told of one camera at a moment of its render; combined callbacks run
    // in the order they were combined.
    class CameraEventCallback : public System::MulticastDelegate
    {
        NAKRI_CLASS(CameraEventCallback, System::MulticastDelegate)

    public:
        using Function = void (*)(System::Object* target, Camera* camera);
        static CameraEventCallback* New(System::Object* target, Function function);
        void Invoke(Camera* camera) const;
    };

    // Degrees, vertical.
    float get_fieldOfView();
    void set_fieldOfView(float value);
    float get_nearClipPlane();
    float get_farClipPlane();
    float get_orthographicSize();
    bool get_orthographic();
    void set_orthographic(bool value);
    // The camera's own mode from then on, not the graphics settings'.
    void set_transparencySortMode(TransparencySortMode value);
    float get_depth();
    float get_aspect();
    int32_t get_cullingMask();
    int32_t get_eventMask();
    // The normalised viewport.
    Rect get_rect();
    void set_rect(Rect value);
    // The viewport in pixels of the render target.
    Rect get_pixelRect();
    // The wrapper of the target render texture, or null; typed as the object
    // base until the scripts' RenderTexture class stands.
    RenderTexture* get_targetTexture();
    int32_t get_pixelWidth();
    int32_t get_pixelHeight();
    Matrix4x4 get_projectionMatrix();
    // Explicit until ResetProjectionMatrix.
    void set_projectionMatrix(Matrix4x4 value);
    void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(this); }
    CameraClearFlags get_clearFlags();

    // Screen pixels with z the distance from the camera.
    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 ViewportToWorldPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position);
    // The ray through a screen point (z is ignored).
    Ray ScreenPointToRay(Vector3 position);

    // The first enabled camera on a game object tagged "MainCamera".
    static Camera* get_main();
    // The camera rendering now.
    static Camera* get_current();
    static int32_t get_allCamerasCount();
    // Fills the array from index 0 and answers the count; an array shorter
    // than allCamerasCount raises ArgumentException.
    static int32_t GetAllCameras(Nakri::Array<Camera*>* cameras);

    // The game object a camera's mouse-event ray hits first, 3D or 2D; the
    // layers are the camera's culling and event masks without "Ignore
    // Raycast", whatever layerMask says.
    static GameObject* RaycastTry(Camera* camera, Ray ray, float distance, int32_t layerMask)
    {
        return INTERNAL_CALL_RaycastTry(camera, &ray, distance, layerMask);
    }
    static GameObject* RaycastTry2D(Camera* camera, Ray ray, float distance, int32_t layerMask)
    {
        return INTERNAL_CALL_RaycastTry2D(camera, &ray, distance, layerMask);
    }

    // Called by the engine by name during each camera's render.
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);

    static void Register(Nakri::ImageBuilder& image);

    // Scripts may set these; nothing in the engine does.
    static CameraEventCallback* s_PreCullCallback;
    static CameraEventCallback* s_PreRenderCallback;
    static CameraEventCallback* s_PostRenderCallback;

private:
    static void INTERNAL_CALL_ResetProjectionMatrix(Camera* self);
    static void INTERNAL_CALL_WorldToScreenPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_ViewportToWorldPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_ScreenToWorldPoint(Camera* self, Vector3* position, Vector3* value);
    static void INTERNAL_CALL_ScreenPointToRay(Camera* self, Vector2* position, Ray* value);
    static GameObject* INTERNAL_CALL_RaycastTry(Camera* camera, Ray* ray, float distance, int32_t layerMask);
    static GameObject* INTERNAL_CALL_RaycastTry2D(Camera* camera, Ray* ray, float distance, int32_t layerMask);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::TransparencySortMode);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::CameraClearFlags);
