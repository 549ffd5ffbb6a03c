/*
 * Hands the camera's members over to native engine functions, each named by a full string such as
 * "CorvaEngine.Camera::get_depth". Numbers, flags and object pointers pass directly, while structs
 * travel by address and results are written into a local that is then returned. The coordinate
 * conversions take one step more, through static INTERNAL_CALL_ methods that are registered as
 * well. Separately, three static callbacks are run by the FireOn methods while a camera renders.
 * Register publishes the enums, the camera and its nested callback class under the names that
 * scripts and the engine use.
 */
#include "Managed/CorvaEngine/Camera.h"

#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::TransparencySortMode>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::TransparencySortMode>("CorvaEngine", "TransparencySortMode")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::CameraClearFlags>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::CameraClearFlags>("CorvaEngine", "CameraClearFlags")};

namespace CorvaEngine
{
// Constant-initialised, so the class description is in place before any dynamic initialiser runs.
constinit Nakri::ClassInfo Camera::s_Class{Nakri::DescribeClass<Camera>("CorvaEngine", "Camera")};
// The namespace is empty because the class is nested; NestedIn in Register ties it to Camera.
constinit Nakri::ClassInfo Camera::CameraEventCallback::s_Class{
    Nakri::DescribeClass<Camera::CameraEventCallback>("", "CameraEventCallback")};

// Null until a script assigns them. Register hands out the addresses of these variables, so a
// script's assignment is what the next FireOn call reads.
Camera::CameraEventCallback* Camera::s_PreCullCallback = nullptr;
Camera::CameraEventCallback* Camera::s_PreRenderCallback = nullptr;
Camera::CameraEventCallback* Camera::s_PostRenderCallback = nullptr;

namespace
{
// Signatures shared by several calls. Instance members go through InternalMethodCall, while static
// members and the INTERNAL_CALL_ functions use InternalCall; a new member should follow the same
// split.
template <class V> using Getter = InternalMethodCall<void(Camera*, V*)>;
using Conversion = InternalCall<void(Camera*, Vector3*, Vector3*)>;
using RayTest = InternalCall<GameObject*(Camera*, Ray*, float, int32_t)>;

// Reads a struct property through an out pointer. The call object comes by reference, so the
// caller's static itself is used and not a copy. The value starts zeroed, so it is never returned
// uninitialised.
template <class V> V Get(Getter<V>& call, Camera* self)
{
    V value{};
    call(self, &value);
    return value;
}

// Shared by the three point conversions, which differ only in the function passed. The position is
// a local copy, so its address can be handed on without exposing the caller's variable.
Vector3 Convert(void (*call)(Camera*, Vector3*, Vector3*), Camera* self, Vector3 position)
{
    Vector3 value{};
    call(self, &position, &value);
    return value;
}

void Fire(const Camera::CameraEventCallback* callback, Camera* camera)
{
    // No callback is the normal state, so null simply does nothing. The pointer was read by the
    // caller, so a callback that reassigns the static while running does not change this
    // invocation.
    if (callback != nullptr)
        callback->Invoke(camera);
}
} // namespace

Camera::CameraEventCallback* Camera::CameraEventCallback::New(System::Object* target, Function function)
{
    // The function is kept as an untyped pointer and cast back to Function in Invoke, so it must
    // have exactly that signature, with the target as its first parameter.
    return static_cast<CameraEventCallback*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void Camera::CameraEventCallback::Invoke(Camera* camera) const
{
    // The camera is supplied twice: in this array for InvokeEachCall and by capture for the typed
    // call in the lambda. A change to the callback's parameters has to reach both places as well
    // as Function.
    void* arguments[] = {camera};
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, camera); });
}

float Camera::get_fieldOfView()
{
    // The static is constant-initialised, so entering the function needs no initialisation guard,
    // and one call object serves all calls. The same pattern is used by the members below. The
    // string is not checked by the compiler: a typing error in it still builds.
    static constinit InternalMethodCall<float(Camera*)> call("CorvaEngine.Camera::get_fieldOfView");
    return call(this);
}

void Camera::set_fieldOfView(float value)
{
    static constinit InternalMethodCall<void(Camera*, float)> call("CorvaEngine.Camera::set_fieldOfView");
    call(this, value);
}

float Camera::get_nearClipPlane()
{
    static constinit InternalMethodCall<float(Camera*)> call("CorvaEngine.Camera::get_nearClipPlane");
    return call(this);
}

float Camera::get_farClipPlane()
{
    static constinit InternalMethodCall<float(Camera*)> call("CorvaEngine.Camera::get_farClipPlane");
    return call(this);
}

float Camera::get_orthographicSize()
{
    static constinit InternalMethodCall<float(Camera*)> call("CorvaEngine.Camera::get_orthographicSize");
    return call(this);
}

bool Camera::get_orthographic()
{
    static constinit InternalMethodCall<ScriptingBool(Camera*)> call("CorvaEngine.Camera::get_orthographic");
    // Booleans cross the native boundary as ScriptingBool and become a C++ bool only here; the
    // setter converts the other way.
    return call(this).IsTrue();
}

void Camera::set_orthographic(bool value)
{
    static constinit InternalMethodCall<void(Camera*, ScriptingBool)> call("CorvaEngine.Camera::set_orthographic");
    call(this, value);
}

void Camera::set_transparencySortMode(TransparencySortMode value)
{
    // The enum goes across as its 32-bit value, with no range check on this side.
    static constinit InternalMethodCall<void(Camera*, TransparencySortMode)> call(
        "CorvaEngine.Camera::set_transparencySortMode");
    call(this, value);
}

float Camera::get_depth()
{
    static constinit InternalMethodCall<float(Camera*)> call("CorvaEngine.Camera::get_depth");
    return call(this);
}

float Camera::get_aspect()
{
    static constinit InternalMethodCall<float(Camera*)> call("CorvaEngine.Camera::get_aspect");
    return call(this);
}

int32_t Camera::get_cullingMask()
{
    // The mask is a signed integer: with all 32 bits set it reads as -1, so test bits and do not
    // compare sizes. The event mask below has the same form.
    static constinit InternalMethodCall<int32_t(Camera*)> call("CorvaEngine.Camera::get_cullingMask");
    return call(this);
}

int32_t Camera::get_eventMask()
{
    static constinit InternalMethodCall<int32_t(Camera*)> call("CorvaEngine.Camera::get_eventMask");
    return call(this);
}

Rect Camera::get_rect()
{
    // The native name has an INTERNAL_ prefix because this function fills a pointer where the
    // script's get_rect returns a struct. The other struct properties are named the same way.
    static constinit Getter<Rect> call("CorvaEngine.Camera::INTERNAL_get_rect");
    return Get(call, this);
}

void Camera::set_rect(Rect value)
{
    static constinit InternalMethodCall<void(Camera*, Rect*)> call("CorvaEngine.Camera::INTERNAL_set_rect");
    // The address is that of the by-value parameter, valid only for the length of this call.
    call(this, &value);
}

Rect Camera::get_pixelRect()
{
    static constinit Getter<Rect> call("CorvaEngine.Camera::INTERNAL_get_pixelRect");
    return Get(call, this);
}

RenderTexture* Camera::get_targetTexture()
{
    static constinit InternalMethodCall<RenderTexture*(Camera*)> call("CorvaEngine.Camera::get_targetTexture");
    return call(this);
}

int32_t Camera::get_pixelWidth()
{
    // Width and height are asked of the engine separately and not worked out from get_pixelRect
    // here.
    static constinit InternalMethodCall<int32_t(Camera*)> call("CorvaEngine.Camera::get_pixelWidth");
    return call(this);
}

int32_t Camera::get_pixelHeight()
{
    static constinit InternalMethodCall<int32_t(Camera*)> call("CorvaEngine.Camera::get_pixelHeight");
    return call(this);
}

Matrix4x4 Camera::get_projectionMatrix()
{
    static constinit Getter<Matrix4x4> call("CorvaEngine.Camera::INTERNAL_get_projectionMatrix");
    return Get(call, this);
}

void Camera::set_projectionMatrix(Matrix4x4 value)
{
    static constinit InternalMethodCall<void(Camera*, Matrix4x4*)> call(
        "CorvaEngine.Camera::INTERNAL_set_projectionMatrix");
    call(this, &value);
}

CameraClearFlags Camera::get_clearFlags()
{
    static constinit InternalMethodCall<CameraClearFlags(Camera*)> call("CorvaEngine.Camera::get_clearFlags");
    return call(this);
}

Vector3 Camera::WorldToScreenPoint(Vector3 position)
{
    // Goes through the registered INTERNAL_CALL_ method in place of holding a call object of its
    // own, as do the two conversions below.
    return Convert(&INTERNAL_CALL_WorldToScreenPoint, this, position);
}

Vector3 Camera::ViewportToWorldPoint(Vector3 position)
{
    return Convert(&INTERNAL_CALL_ViewportToWorldPoint, this, position);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position)
{
    return Convert(&INTERNAL_CALL_ScreenToWorldPoint, this, position);
}

Ray Camera::ScreenPointToRay(Vector3 position)
{
    // Only x and y are passed on: (120, 80, 5) becomes (120, 80).
    Vector2 point(position.x, position.y);
    Ray value{};
    INTERNAL_CALL_ScreenPointToRay(this, &point, &value);
    return value;
}

Camera* Camera::get_main()
{
    // Nothing is cached here, so each access is a call into the engine; code that needs the camera
    // repeatedly can keep it in a local.
    static constinit InternalCall<Camera*()> call("CorvaEngine.Camera::get_main");
    return call();
}

Camera* Camera::get_current()
{
    static constinit InternalCall<Camera*()> call("CorvaEngine.Camera::get_current");
    return call();
}

int32_t Camera::get_allCamerasCount()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Camera::get_allCamerasCount");
    return call();
}

int32_t Camera::GetAllCameras(Nakri::Array<Camera*>* cameras)
{
    // The caller provides the array, sized from get_allCamerasCount, and nothing is allocated
    // here. Use the returned count and not the array's length: if 3 comes back for an array of 5,
    // only indices 0 to 2 hold the answer.
    static constinit InternalCall<int32_t(Nakri::Array<Camera*>*)> call("CorvaEngine.Camera::GetAllCameras");
    return call(cameras);
}

// The three FireOn methods differ only in the callback they read. Since the engine finds them by
// name, the strings in Register must stay as they are even if a C++ name changes.
void Camera::FireOnPreCull(Camera* camera)
{
    Fire(s_PreCullCallback, camera);
}

void Camera::FireOnPreRender(Camera* camera)
{
    Fire(s_PreRenderCallback, camera);
}

void Camera::FireOnPostRender(Camera* camera)
{
    Fire(s_PostRenderCallback, camera);
}

void Camera::INTERNAL_CALL_ResetProjectionMatrix(Camera* self)
{
    static constinit InternalCall<void(Camera*)> call("CorvaEngine.Camera::INTERNAL_CALL_ResetProjectionMatrix");
    call(self);
}

// Position is the input and value the output. Both are Vector3 pointers, so swapping them would
// still compile and leave the result unwritten.
void Camera::INTERNAL_CALL_WorldToScreenPoint(Camera* self, Vector3* position, Vector3* value)
{
    static constinit Conversion call("CorvaEngine.Camera::INTERNAL_CALL_WorldToScreenPoint");
    call(self, position, value);
}

void Camera::INTERNAL_CALL_ViewportToWorldPoint(Camera* self, Vector3* position, Vector3* value)
{
    static constinit Conversion call("CorvaEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint");
    call(self, position, value);
}

void Camera::INTERNAL_CALL_ScreenToWorldPoint(Camera* self, Vector3* position, Vector3* value)
{
    static constinit Conversion call("CorvaEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint");
    call(self, position, value);
}

void Camera::INTERNAL_CALL_ScreenPointToRay(Camera* self, Vector2* position, Ray* value)
{
    // Spelled out in full because Conversion does not fit: the input is a Vector2 and the result a
    // Ray.
    static constinit InternalCall<void(Camera*, Vector2*, Ray*)> call(
        "CorvaEngine.Camera::INTERNAL_CALL_ScreenPointToRay");
    call(self, position, value);
}

// The ray is passed by address; RaycastTry in the header gives the address of its own copy. The 2D
// variant has the same signature and differs only in the native function named.
GameObject* Camera::INTERNAL_CALL_RaycastTry(Camera* camera, Ray* ray, float distance, int32_t layerMask)
{
    static constinit RayTest call("CorvaEngine.Camera::INTERNAL_CALL_RaycastTry");
    return call(camera, ray, distance, layerMask);
}

GameObject* Camera::INTERNAL_CALL_RaycastTry2D(Camera* camera, Ray* ray, float distance, int32_t layerMask)
{
    static constinit RayTest call("CorvaEngine.Camera::INTERNAL_CALL_RaycastTry2D");
    return call(camera, ray, distance, layerMask);
}

void Camera::Register(Nakri::ImageBuilder& image)
{
    // Enum members are published one by one as static constants, so a value added to the C++ enum
    // stays unknown to scripts until it gets a line here.
    image.Class<TransparencySortMode>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Default", &ValueRules::kEnumConstant<TransparencySortMode::Default>)
        .StaticField("Perspective", &ValueRules::kEnumConstant<TransparencySortMode::Perspective>)
        .StaticField("Orthographic", &ValueRules::kEnumConstant<TransparencySortMode::Orthographic>)
        .StaticField("CustomAxis", &ValueRules::kEnumConstant<TransparencySortMode::CustomAxis>);
    // These values start at 1, so a zero-initialised CameraClearFlags matches none of the names.
    image.Class<CameraClearFlags>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Skybox", &ValueRules::kEnumConstant<CameraClearFlags::Skybox>)
        .StaticField("SolidColor", &ValueRules::kEnumConstant<CameraClearFlags::SolidColor>)
        .StaticField("Depth", &ValueRules::kEnumConstant<CameraClearFlags::Depth>)
        .StaticField("Nothing", &ValueRules::kEnumConstant<CameraClearFlags::Nothing>);
    // The callback fields are published without the s_ prefix. The INTERNAL_CALL_ and FireOn
    // methods are registered as private, which keeps them out of the public script interface while
    // leaving them present by name.
    image.Class<Camera>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .StaticField("preCullCallback", &s_PreCullCallback)
        .StaticField("preRenderCallback", &s_PreRenderCallback)
        .StaticField("postRenderCallback", &s_PostRenderCallback)
        .Method<&Camera::get_fieldOfView>("get_fieldOfView")
        .Method<&Camera::set_fieldOfView>("set_fieldOfView")
        .Method<&Camera::get_nearClipPlane>("get_nearClipPlane")
        .Method<&Camera::get_farClipPlane>("get_farClipPlane")
        .Method<&Camera::get_orthographicSize>("get_orthographicSize")
        .Method<&Camera::get_orthographic>("get_orthographic")
        .Method<&Camera::set_orthographic>("set_orthographic")
        .Method<&Camera::set_transparencySortMode>("set_transparencySortMode")
        .Method<&Camera::get_depth>("get_depth")
        .Method<&Camera::get_aspect>("get_aspect")
        .Method<&Camera::get_cullingMask>("get_cullingMask")
        .Method<&Camera::get_eventMask>("get_eventMask")
        .Method<&Camera::get_rect>("get_rect")
        .Method<&Camera::set_rect>("set_rect")
        .Method<&Camera::get_pixelRect>("get_pixelRect")
        .Method<&Camera::get_targetTexture>("get_targetTexture")
        .Method<&Camera::get_pixelWidth>("get_pixelWidth")
        .Method<&Camera::get_pixelHeight>("get_pixelHeight")
        .Method<&Camera::get_projectionMatrix>("get_projectionMatrix")
        .Method<&Camera::set_projectionMatrix>("set_projectionMatrix")
        .Method<&Camera::ResetProjectionMatrix>("ResetProjectionMatrix")
        .Method<&Camera::INTERNAL_CALL_ResetProjectionMatrix>("INTERNAL_CALL_ResetProjectionMatrix",
                                                              Nakri::kMethodPrivate)
        .Method<&Camera::get_clearFlags>("get_clearFlags")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&Camera::INTERNAL_CALL_WorldToScreenPoint>("INTERNAL_CALL_WorldToScreenPoint", Nakri::kMethodPrivate)
        .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint")
        .Method<&Camera::INTERNAL_CALL_ViewportToWorldPoint>("INTERNAL_CALL_ViewportToWorldPoint",
                                                             Nakri::kMethodPrivate)
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&Camera::INTERNAL_CALL_ScreenToWorldPoint>("INTERNAL_CALL_ScreenToWorldPoint", Nakri::kMethodPrivate)
        .Method<&Camera::ScreenPointToRay>("ScreenPointToRay")
        .Method<&Camera::INTERNAL_CALL_ScreenPointToRay>("INTERNAL_CALL_ScreenPointToRay", Nakri::kMethodPrivate)
        .Method<&Camera::get_main>("get_main")
        .Method<&Camera::get_current>("get_current")
        .Method<&Camera::get_allCamerasCount>("get_allCamerasCount")
        .Method<&Camera::GetAllCameras>("GetAllCameras")
        .Method<&Camera::RaycastTry>("RaycastTry")
        .Method<&Camera::INTERNAL_CALL_RaycastTry>("INTERNAL_CALL_RaycastTry", Nakri::kMethodPrivate)
        .Method<&Camera::RaycastTry2D>("RaycastTry2D")
        .Method<&Camera::INTERNAL_CALL_RaycastTry2D>("INTERNAL_CALL_RaycastTry2D", Nakri::kMethodPrivate)
        .Method<&Camera::FireOnPreCull>("FireOnPreCull", Nakri::kMethodPrivate)
        .Method<&Camera::FireOnPreRender>("FireOnPreRender", Nakri::kMethodPrivate)
        .Method<&Camera::FireOnPostRender>("FireOnPostRender", Nakri::kMethodPrivate);
    // Only Invoke is published here; the C++ New is left out of the registration.
    image.Class<CameraEventCallback>()
        .TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(&Camera::s_Class)
        .Method<&CameraEventCallback::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
