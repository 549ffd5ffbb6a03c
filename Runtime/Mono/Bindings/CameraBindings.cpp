/*
 * Connects the managed Camera and GUILayer to their native counterparts, in both directions. Calls
 * from scripts turn the managed object into the native one, which raises when there is none, then
 * forward to it and wrap any object in the answer. The two raycast calls share one preparation
 * step and differ in the physics module they ask. In the other direction, three render hooks,
 * installed at runtime start and removed at cleanup, invoke the managed camera callbacks.
 */
#include "Runtime/Mono/Bindings/CameraBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

namespace
{
// 2 to the power -23: shorter rays find nothing.
constexpr float kMinimumRayDistance = 1.1920929e-7f;
// Compared with the length of the direction as given, before it is normalized, so that
// PrepareRaycast does not divide by zero or nearly zero.
constexpr float kMinimumDirectionLength = 1e-5f;
// "Ignore Raycast".
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

::Camera& Receiver(CorvaEngine::Camera* self)
{
    // CorvaEngine::Camera is the managed object and ::Camera the engine's component. The lookup
    // raises instead of returning null, which is why the callers use the reference without a test.
    return *GetNativeObjectOrThrow<::Camera>(self);
}

CorvaEngine::Camera* WrapperOf(::Camera* camera)
{
    return static_cast<CorvaEngine::Camera*>(GetOrCreateScriptingWrapper(camera));
}

// The camera's mouse-event ray as the modules take it: a unit direction and
// the layers both masks let through, or false when nothing can be hit.
bool PrepareRaycast(const ::Camera& camera, const Ray& ray, float distance, Ray& unit, uint32_t& layers)
{
    // Also refuses a NaN distance.
    if (!(distance >= kMinimumRayDistance))
        return false;
    // The negated comparison below also refuses a NaN length. A direction of (0, 0, 0) has length
    // 0 and stops here, with unit and layers left unwritten.
    const float length = Magnitude(ray.m_Direction);
    if (!(length > kMinimumDirectionLength))
        return false;
    // A direction of (0, 0, 2) becomes (0, 0, 1). The distance is not rescaled with it, so it
    // counts in world units along the ray and not in multiples of the given direction.
    unit = Ray(ray.m_Origin, ray.m_Direction / length);
    // With a culling mask of binary 0111 and an event mask of 1110, the common layers are 0110,
    // and clearing bit 2 leaves 0010. A result of 0 still returns true; the module is then asked
    // with an empty mask.
    layers = camera.GetCullingMask() & camera.GetEventMask() & ~kIgnoreRaycastLayerBit;
    return true;
}

CorvaEngine::GameObject* GameObjectWrapper(GameObject* gameObject)
{
    return static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(gameObject));
}

// Shared body of the three notices: which selects the managed method, and the camera's wrapper is
// its single argument. A missing runtime, manager or method ends it quietly, so rendering goes on
// without scripts.
void FireCameraNotice(CoreScriptingMethod which, ::Camera& camera)
{
    // Has to come before the class lookup below, which needs the scripting side to be up.
    if (!IsScriptingRuntimeInitialized() || GetScriptingManager() == nullptr)
        return;
    const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(which);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(GetOrCreateScriptingWrapper(&camera));
    // Set before the call, so that an exception raised by the callback can be reported against
    // this camera.
    invocation.SetLogContext(camera.GetInstanceID());
    // Receives what the callback raised. It is not passed on, so the render code that fired the
    // notice does not learn of it.
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

// The other render hooks belong to other modules: only these three are ours.
void InstallNotices(void*)
{
    // The whole set is read, changed and written back. Starting from an empty CameraRenderHooks
    // would wipe the hooks of the other modules.
    CameraRenderHooks hooks = GetCameraRenderHooks();
    hooks.managedPreCull = &FireManagedCameraPreCull;
    hooks.managedPreRender = &FireManagedCameraPreRender;
    hooks.managedPostRender = &FireManagedCameraPostRender;
    SetCameraRenderHooks(hooks);
}

void RemoveNotices(void*)
{
    // A hook is cleared only while it still points to our function, so one that was replaced after
    // InstallNotices stays in place.
    CameraRenderHooks hooks = GetCameraRenderHooks();
    if (hooks.managedPreCull == &FireManagedCameraPreCull)
        hooks.managedPreCull = nullptr;
    if (hooks.managedPreRender == &FireManagedCameraPreRender)
        hooks.managedPreRender = nullptr;
    if (hooks.managedPostRender == &FireManagedCameraPostRender)
        hooks.managedPostRender = nullptr;
    SetCameraRenderHooks(hooks);
}

// Constructing this static registers the pair; no other code here calls the two functions.
RegisterRuntimeInitializeAndCleanup s_NoticeRegistration(&InstallNotices, &RemoveNotices);
} // namespace

float Camera_get_fieldOfView(CorvaEngine::Camera* self)
{
    return Receiver(self).GetFov();
}

void Camera_set_fieldOfView(CorvaEngine::Camera* self, float value)
{
    Receiver(self).SetFov(value);
}

float Camera_get_nearClipPlane(CorvaEngine::Camera* self)
{
    return Receiver(self).GetNear();
}

float Camera_get_farClipPlane(CorvaEngine::Camera* self)
{
    return Receiver(self).GetFar();
}

float Camera_get_orthographicSize(CorvaEngine::Camera* self)
{
    return Receiver(self).GetOrthographicSize();
}

ScriptingBool Camera_get_orthographic(CorvaEngine::Camera* self)
{
    return ScriptingBool(Receiver(self).GetOrthographic());
}

void Camera_set_orthographic(CorvaEngine::Camera* self, ScriptingBool value)
{
    Receiver(self).SetOrthographic(value.IsTrue());
}

void Camera_set_transparencySortMode(CorvaEngine::Camera* self, int32_t value)
{
    // The value is forwarded as a plain integer, with no range check at this level.
    Receiver(self).SetTransparencySortMode(value);
}

float Camera_get_depth(CorvaEngine::Camera* self)
{
    return Receiver(self).GetDepth();
}

float Camera_get_aspect(CorvaEngine::Camera* self)
{
    return Receiver(self).GetAspect();
}

int32_t Camera_get_cullingMask(CorvaEngine::Camera* self)
{
    // The cast keeps the bits and changes only the sign's meaning: a mask with all 32 layers set
    // reads as -1 in a script. The event mask below behaves the same way.
    return int32_t(Receiver(self).GetCullingMask());
}

int32_t Camera_get_eventMask(CorvaEngine::Camera* self)
{
    return int32_t(Receiver(self).GetEventMask());
}

void Camera_INTERNAL_get_rect(CorvaEngine::Camera* self, Rectf* value)
{
    *value = Receiver(self).GetNormalizedViewportRect();
}

void Camera_INTERNAL_set_rect(CorvaEngine::Camera* self, const Rectf* value)
{
    ::Camera& camera = Receiver(self);
    // The setter is given a native copy, not the caller's memory. The receiver is resolved first,
    // so a dead camera raises before value is read.
    camera.SetNormalizedViewportRect(Rectf(*value));
}

void Camera_INTERNAL_get_pixelRect(CorvaEngine::Camera* self, Rectf* value)
{
    *value = Receiver(self).GetScreenViewportRect();
}

CorvaEngine::RenderTexture* Camera_get_targetTexture(CorvaEngine::Camera* self)
{
    return static_cast<CorvaEngine::RenderTexture*>(GetOrCreateScriptingWrapper(Receiver(self).GetTargetTexture()));
}

int32_t Camera_get_pixelWidth(CorvaEngine::Camera* self)
{
    // Taken from the integer viewport, so the width is in whole pixels, while pixelRect returns
    // the float rectangle.
    return Receiver(self).GetScreenViewportRectInt().width;
}

int32_t Camera_get_pixelHeight(CorvaEngine::Camera* self)
{
    return Receiver(self).GetScreenViewportRectInt().height;
}

void Camera_INTERNAL_get_projectionMatrix(CorvaEngine::Camera* self, Matrix4x4f* value)
{
    *value = Receiver(self).GetProjectionMatrix();
}

void Camera_INTERNAL_set_projectionMatrix(CorvaEngine::Camera* self, const Matrix4x4f* value)
{
    ::Camera& camera = Receiver(self);
    camera.SetProjectionMatrix(Matrix4x4f(*value));
}

void Camera_INTERNAL_CALL_ResetProjectionMatrix(CorvaEngine::Camera* self)
{
    Receiver(self).ResetProjectionMatrix();
}

int32_t Camera_get_clearFlags(CorvaEngine::Camera* self)
{
    return Receiver(self).GetClearFlags();
}

// The input is copied before the result is written: the two may be one.
void Camera_INTERNAL_CALL_WorldToScreenPoint(CorvaEngine::Camera* self, const Vector3f* position, Vector3f* value)
{
    ::Camera& camera = Receiver(self);
    const Vector3f point = *position;
    *value = camera.WorldToScreenPoint(point);
}

void Camera_INTERNAL_CALL_ViewportToWorldPoint(CorvaEngine::Camera* self, const Vector3f* position, Vector3f* value)
{
    ::Camera& camera = Receiver(self);
    const Vector3f point = *position;
    *value = camera.ViewportToWorldPoint(point);
}

void Camera_INTERNAL_CALL_ScreenToWorldPoint(CorvaEngine::Camera* self, const Vector3f* position, Vector3f* value)
{
    ::Camera& camera = Receiver(self);
    const Vector3f point = *position;
    *value = camera.ScreenToWorldPoint(point);
}

void Camera_INTERNAL_CALL_ScreenPointToRay(CorvaEngine::Camera* self, const Vector2f* position, Ray* value)
{
    ::Camera& camera = Receiver(self);
    // The camera answers with its own CameraRay, which is rebuilt as the Ray that the managed side
    // reads.
    const CameraRay ray = camera.ScreenPointToRay(Vector2f(*position));
    *value = Ray(ray.origin, ray.direction);
}

CorvaEngine::Camera* Camera_get_main()
{
    return WrapperOf(FindMainCameraComponent());
}

CorvaEngine::Camera* Camera_get_current()
{
    return WrapperOf(::Camera::GetCurrentCamera());
}

int32_t Camera_get_allCamerasCount()
{
    const RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return 0;
    // With 2 on-screen and 1 off-screen cameras this gives 3. GetAllCameras relies on the sum
    // covering the same two lists that it walks.
    return int32_t(manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size());
}

int32_t Camera_GetAllCameras(System::Array* cameras)
{
    RequireNonNullArgument(cameras);
    const int32_t count = Camera_get_allCamerasCount();
    // Checked before the first write, so an array that is too short is left as it was. A longer
    // one is accepted: with 3 cameras and 5 elements, indices 0 to 2 are written and the rest keep
    // their contents.
    if (ScriptingArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    // The count is also 0 without a render manager, so this return protects the dereference below.
    if (count == 0)
        return 0;
    const RenderManager& manager = *GetRenderManager();
    int32_t index = 0;
    // The index runs on from the first list into the second. An entry that is not a ::Camera
    // becomes null in the cast but still takes its place, which keeps the filled elements equal to
    // the count.
    for (const RenderManager::CameraList* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
        for (RenderManagerCamera* camera : *list)
            SetScriptingArrayElementPointer(cameras, index++, WrapperOf(dynamic_cast<::Camera*>(camera)));
    return count;
}

// The unnamed last parameter keeps the signature the managed side calls with; the layers come from
// the camera's own masks.
CorvaEngine::GameObject* Camera_INTERNAL_CALL_RaycastTry(CorvaEngine::Camera* self, const Ray* ray, float distance,
                                                         int32_t)
{
    const ::Camera& camera = Receiver(self);
    IRaycast* module = GetIRaycast();
    Ray unit;
    uint32_t layers = 0;
    // The module is tested first, and unit and layers are valid only once PrepareRaycast has
    // returned true.
    if (module == nullptr || !PrepareRaycast(camera, *ray, distance, unit, layers))
        return nullptr;
    RaycastHit hit;
    if (!module->Raycast(unit, int32_t(layers), 0, hit, distance))
        return nullptr;
    // The hit holds a result only after a successful cast, and the module that filled it also
    // translates it to a game object.
    return GameObjectWrapper(module->GetHitGameObject(hit));
}

CorvaEngine::GameObject* Camera_INTERNAL_CALL_RaycastTry2D(CorvaEngine::Camera* self, const Ray* ray, float distance,
                                                           int32_t)
{
    const ::Camera& camera = Receiver(self);
    IPhysics2D* module = GetIPhysics2D();
    Ray unit;
    uint32_t layers = 0;
    if (module == nullptr || !PrepareRaycast(camera, *ray, distance, unit, layers))
        return nullptr;
    RaycastHit2D hit;
    // The same steps as the 3D call, but this module takes the distance before the layers, so the
    // argument lists cannot be copied from one to the other.
    if (!module->GetFirstRayIntersection(unit, distance, int32_t(layers), hit))
        return nullptr;
    return GameObjectWrapper(module->GetRayHitGameObject(hit));
}

// These three have external linkage because the header offers them to the engine, and their
// addresses also tell RemoveNotices which hooks are ours.
void FireManagedCameraPreCull(Camera& camera)
{
    FireCameraNotice(kCoreCameraFireOnPreCull, camera);
}

void FireManagedCameraPreRender(Camera& camera)
{
    FireCameraNotice(kCoreCameraFireOnPreRender, camera);
}

void FireManagedCameraPostRender(Camera& camera)
{
    FireCameraNotice(kCoreCameraFireOnPostRender, camera);
}

// Only x and y take part in the test; the z of the screen position is dropped.
CorvaEngine::GUIElement* GUILayer_INTERNAL_CALL_HitTest(CorvaEngine::GUILayer* self, const Vector3f* screenPosition)
{
    ::GUILayer& layer = *GetNativeObjectOrThrow<::GUILayer>(self);
    ::GUIElement* element = layer.HitTest(Vector2f(screenPosition->x, screenPosition->y));
    return static_cast<CorvaEngine::GUIElement*>(GetOrCreateScriptingWrapper(element));
}
