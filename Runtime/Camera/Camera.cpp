/*
 * Holds the camera component: its lens, viewport and matrices, the conversions between world,
 * screen and viewport space, and its place in the list of cameras and in the render manager. The
 * matrices are caches: setters and transform messages only raise dirty flags, and the getters
 * rebuild on demand. A matrix set from outside loses its implicit flag and stays as given until
 * the matching reset. World-to-clip is built from the projection and view getters, so whatever
 * changes either must dirty it too. Culling and rendering go out through a replaceable table of
 * function pointers, each tested before use. The camera list is shared between threads and is
 * touched only under its mutex.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTargets.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/CameraShadowCache.h"
#include "Runtime/GameObjects/GameObjectQueries.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LODGroupManagerInterface.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Platform/iOS/DisplayManager.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>

CORVA_IMPLEMENT_OBJECT_CLASS(Camera, &Camera::InitializeClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
// Shared by all cameras and replaced as a whole by SetCameraRenderSteps. Entries may be null, and
// then the step does nothing.
CameraRenderSteps s_RenderSteps;

// A function-local static is built on first use, so a camera constructed early still finds a live
// list.
dynamic_array<Camera*>& AllCameras()
{
    static dynamic_array<Camera*> cameras(kMemRenderer);
    return cameras;
}

// Cameras are made on the loading thread too, while the main thread looks
// through the list: a push that grows it frees the storage under the reader.
Mutex s_AllCamerasMutex;

void JoinAllCameras(Camera* camera)
{
    ScopedLock lock(s_AllCamerasMutex);
    AllCameras().push_back(camera);
}

// The last entry takes the leaving camera's place.
void LeaveAllCameras(Camera* camera)
{
    // Find and removal share one lock, so no other thread can shift the entries between them. A
    // camera that isn't in the list is ignored, which makes a second call harmless.
    ScopedLock lock(s_AllCamerasMutex);
    dynamic_array<Camera*>& cameras = AllCameras();
    auto it = std::find(cameras.begin(), cameras.end(), camera);
    if (it != cameras.end())
    {
        *it = cameras.back();
        cameras.pop_back();
    }
}

// Unlike RemoveCamera, this is also called for cameras that may never have been added, such as one
// destroyed after a failed load.
void LeaveRenderManager(Camera* camera)
{
    if (RenderManager* manager = GetRenderManager())
        manager->ForgetCamera(camera);
}

void OnTransformChangedCallback(Object* receiver, int32_t, MessageData*)
{
    // The cast is unchecked. It holds because InitializeClass registers this callback for the
    // Camera type.
    static_cast<Camera*>(receiver)->TransformChanged();
}

// A damaged file's non-finite value passes every clamp: it takes the reset
// value instead.
void RepairFloat(float& value, float fallback, const char* name, int32_t instanceID)
{
    // Catches infinities as well as NaN. Finite values, however odd, are left for the range checks
    // in CheckConsistency.
    if (std::isfinite(value))
        return;
    LogReportFormat(kLogModeError, instanceID, "Camera: \"%s\" is not a finite number; using %g.", name, fallback);
    value = fallback;
}

constexpr float kDegreesToRadians = 2.0f * 3.14159265358979323846f / 360.0f;

// Maps the box to -1..1 on each axis, looking down negative z: z = -zNear lands on -1 and z =
// -zFar on +1. With left -10, right 10, bottom -5 and top 5, the x scale is 0.1 and the y scale
// 0.2. Opposite sides must differ, or the divisions fail.
void SetOrthographicMatrix(Matrix4x4f& m, float left, float right, float bottom, float top, float zNear, float zFar)
{
    m.SetZero();
    m.Get(0, 0) = 2.0f / (right - left);
    m.Get(1, 1) = 2.0f / (top - bottom);
    m.Get(2, 2) = -2.0f / (zFar - zNear);
    m.Get(0, 3) = -(right + left) / (right - left);
    m.Get(1, 3) = -(top + bottom) / (top - bottom);
    m.Get(2, 3) = -(zFar + zNear) / (zFar - zNear);
    m.Get(3, 3) = 1.0f;
}

void SetPerspectiveMatrix(Matrix4x4f& m, float fov, float aspect, float zNear, float zFar)
{
    // The field of view is the full vertical angle in degrees, so half of it sets the scale: 90
    // degrees gives f = 1, 60 degrees about 1.732. An angle of 0 makes the sine 0, which
    // IsValidToRender turns away.
    const float h = fov * 0.5f * kDegreesToRadians;
    const float f = std::cos(h) / std::sin(h);
    m.SetZero();
    m.Get(0, 0) = f / aspect;
    m.Get(1, 1) = f;
    m.Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    m.Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    // Puts -z into w, so the later divide by w shrinks things with distance. A bottom row other
    // than 0, 0, 0, 1 is also how other methods here tell perspective from orthographic.
    m.Get(3, 2) = -1.0f;
}

// Treats p as a position with w = 1, so the row's translation term counts in full.
float Dot4(const Vector4f& row, const Vector3f& p)
{
    return row.x * p.x + row.y * p.y + row.z * p.z + row.w;
}

// A damaged viewport may hold values no int can: NaN reads as 0, the rest
// is held to the int range.
int32_t TruncateToInt(float v)
{
    // Only NaN is unequal to itself.
    if (!(v == v))
        return 0;
    // This is the largest float below 2^31. The cast of a float outside the int range is
    // undefined, so both ends are handled before it.
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Truncation of x + 0.5 with the negative side moved down first, so that it
// floors.
int32_t RoundToInt(float x)
{
    // For 2.5 this gives 3.0 and so 3. For -0.7 it gives -0.2, which moves down to about -1.2 and
    // truncates to -1, where plain truncation would give 0.
    float v = x + 0.5f;
    if (v < 0.0f)
        v -= 0.99999994f;
    return TruncateToInt(v);
}

// Used for the far edges of a viewport, which may not fall below 0. NaN fails the comparison and
// becomes 0 in TruncateToInt.
int32_t TruncateSaturated(float x)
{
    return x < 0.0f ? 0 : TruncateToInt(x);
}
// Shadow maps are temporary render textures: they go back to the pool.
class ShadowMapTexturePool : public TemporaryTexturePool
{
public:
    void ReleaseTempBuffer(RenderTexture* texture) override
    {
        if (RenderTextureManager* manager = GetRenderTextureManagerPointer())
            manager->ReleaseTempBuffer(texture);
    }
};
// One static object passed to the shadow cache of each camera. It must outlive those caches, which
// release their textures through it.
ShadowMapTexturePool s_ShadowMapPool;
} // namespace

// Takes a copy, so the caller's table may go away. Cameras built earlier keep the render loop and
// the deleter they got in their constructor.
void SetCameraRenderSteps(const CameraRenderSteps& steps)
{
    s_RenderSteps = steps;
}

// Connects the class to the rest of the engine: transform messages, an old field name that still
// has to load, and the questions render textures ask. The hooks look up the current camera at each
// call, so they stay valid as cameras come and go, and each has an answer for when there is none.
void Camera::InitializeClass()
{
    GetMessageHandler().RegisterCallback(GetTypeStatic(), kOnTransformChanged, &OnTransformChangedCallback,
                                         &TypeRecords::Int);
    RegisterRenamedField("Camera", "is ortho graphic", "orthographic");

    // What render textures and grab passes ask of the current camera.
    RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
    hooks.hasCurrentCamera = [] { return GetCurrentCamera() != nullptr; };
    hooks.isCurrentCameraRendering = []
    {
        const Camera* camera = GetCurrentCamera();
        return camera != nullptr && camera->m_IsRendering;
    };
    hooks.currentCameraScreenRect = []
    {
        const Camera* camera = GetCurrentCamera();
        return camera != nullptr ? camera->GetScreenViewportRect() : Rectf();
    };
    hooks.currentCameraScreenRectInt = []
    {
        const Camera* camera = GetCurrentCamera();
        return camera != nullptr ? camera->GetScreenViewportRectInt() : RectInt();
    };
    hooks.currentCameraNormalizedRect = []
    {
        const Camera* camera = GetCurrentCamera();
        return camera != nullptr ? camera->GetNormalizedViewportRect() : Rectf();
    };
    hooks.currentCameraRenderTextureFormat = []() -> int32_t
    {
        // HDR is chosen only when a current camera exists and asks for it; otherwise the default
        // format is used.
        const Camera* camera = GetCurrentCamera();
        return camera != nullptr && camera->GetHDR() ? kRTFormatDefaultHDR : kRTFormatDefault;
    };
    hooks.onRenderTextureDestroyed = &Camera::OnRenderTextureDestroyed;
    hooks.onRenderSurfaceReleased = &ReleaseCameraTargetSurface;
}

// May return null; GetCameraTargetRect then falls back to a display or the screen.
RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Resolve();
}

// The manager knows its current camera only by the base type. Searching the list for the same
// address turns it into a Camera without an unchecked downcast, and gives null when the current
// one is not in the list.
Camera* Camera::GetCurrentCamera()
{
    const RenderManager* manager = GetRenderManager();
    const RenderManagerCamera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (current == nullptr)
        return nullptr;
    ScopedLock lock(s_AllCamerasMutex);
    for (Camera* camera : AllCameras())
        if (static_cast<const RenderManagerCamera*>(camera) == current)
            return camera;
    return nullptr;
}

// Starts with all matrices dirty and implicit, so the first getter call builds them from the lens
// and the transform. The lens defaults are repeated in Reset, and the two must be kept in step.
Camera::Camera(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_FieldOfView(60.0f), m_TargetDisplay(0), m_TargetEye(3), m_ClearFlags(kClearSkybox),
      m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f),
      m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f), m_CullingMask(0xFFFFFFFFu), m_EventMask(0xFFFFFFFFu),
      m_Depth(0.0f), m_Velocity(0.0f, 0.0f, 0.0f), m_LastPosition(0.0f, 0.0f, 0.0f), m_OrthographicSize(5.0f),
      m_NearClip(0.3f), m_FarClip(1000.0f), m_RenderingPath(kRenderPathUseGraphicsSettings), m_Aspect(1.0f),
      m_OpaqueSortMode(0), m_TransparencySortMode(0), m_TransparencySortAxis(0.0f, 0.0f, 1.0f),
      m_ImplicitTransparencySortSettings(true), m_DepthTextureMode(0), m_DirtyWorldToCameraMatrix(true),
      m_DirtyProjectionMatrix(true), m_DirtyWorldToClipMatrix(true), m_DirtyNonObliqueProjectionMatrix(true),
      m_ImplicitWorldToCameraMatrix(true), m_ImplicitProjectionMatrix(true), m_ImplicitNonObliqueProjectionMatrix(true),
      m_ImplicitCullingMatrix(true), m_ImplicitAspect(true), m_Orthographic(false), m_OcclusionCulling(true),
      m_LayerCullSpherical(false), m_UsingHDR(false), m_HDR(true), m_AllowMSAA(true), m_ForceIntoRT(false),
      m_StereoSeparation(0.022f), m_StereoConvergence(10.0f), m_CameraType(1), m_StereoMirrorMode(false),
      m_IsRendering(false), m_IsStandaloneRendering(false), m_IsCulling(false), m_UseNonJitteredProjection(false),
      m_UseJitteredProjectionForTransparent(true)
{
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_NonObliqueProjectionMatrix.SetIdentity();
    m_CullingMatrix.SetIdentity();
    m_PreviousViewProjectionMatrix.SetIdentity();
    m_CurrentViewProjectionMatrix.SetIdentity();
    m_NonJitteredProjectionMatrix.SetIdentity();
    std::fill(std::begin(m_LayerCullDistances), std::end(m_LayerCullDistances), 0.0f);
    CopyTransparencySortSettings();
    // Without this step the camera has no render loop, and the destructor has nothing to delete.
    // The deleter is stored beside the loop because the table can be replaced while the camera
    // lives.
    if (s_RenderSteps.createRenderLoop != nullptr)
    {
        m_RenderLoop = s_RenderSteps.createRenderLoop(*this);
        m_DeleteRenderLoop = s_RenderSteps.deleteRenderLoop;
    }
    m_ShadowMapCache = CORVA_NEW(CameraShadowCache, kMemShadow)(s_ShadowMapPool);
    // Comes last: from here on other threads can find the camera through the list, so its members
    // have to be set by now.
    JoinAllCameras(this);
}

Camera::~Camera()
{
    CORVA_DELETE(m_ShadowMapCache, kMemShadow);
    // A camera destroyed without its clean-up (a failed load) still leaves.
    if (!m_LeftCameraLists)
    {
        LeaveAllCameras(this);
        LeaveRenderManager(this);
    }
    // Deleted by the code that made it, even if the steps changed since.
    if (m_RenderLoop != nullptr && m_DeleteRenderLoop != nullptr)
        m_DeleteRenderLoop(m_RenderLoop);
}

// Copies the list while the lock is held, so the caller can loop over it without blocking other
// threads. The copy does not keep the cameras alive.
dynamic_array<Camera*> Camera::GetAllCameras()
{
    ScopedLock lock(s_AllCamerasMutex);
    return AllCameras();
}

// Takes the project-wide sorting, or mode 0 along positive z when there are no graphics settings
// yet. SetTransparencySortMode overrides the mode for one camera.
void Camera::CopyTransparencySortSettings()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->m_TransparencySortMode;
        m_TransparencySortAxis = settings->m_TransparencySortAxis;
    }
    else
    {
        m_TransparencySortMode = 0;
        m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    }
}

// Raising a flag does not discard a matrix that was set explicitly: the getters rebuild only when
// the matrix is both dirty and implicit.
void Camera::SetAllDirty()
{
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix =
        m_DirtyNonObliqueProjectionMatrix = true;
}

// Leaves the view matrix flag alone, since the lens has no influence on it.
void Camera::SetDirtyProjection()
{
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtyNonObliqueProjectionMatrix = true;
}

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_RenderingPath = kRenderPathUseGraphicsSettings;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_Aspect = 1.0f;
    CopyTransparencySortSettings();
    m_ImplicitTransparencySortSettings = true;
    // The fields above are written directly rather than through the setters, so the cached
    // matrices have to be marked stale here.
    SetAllDirty();
}

// Covers the four floats that feed the projection matrix, where one NaN would spread into every
// conversion.
void Camera::RepairLoadedValues()
{
    const int32_t id = GetInstanceID();
    RepairFloat(m_NearClip, 0.3f, "near clip plane", id);
    RepairFloat(m_FarClip, 1000.0f, "far clip plane", id);
    RepairFloat(m_FieldOfView, 60.0f, "field of view", id);
    RepairFloat(m_OrthographicSize, 5.0f, "orthographic size", id);
}

// The order matters. Non-finite values go first because NaN would slip through the comparisons
// below, and the near plane is settled before the far plane, which is measured from it.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    RepairLoadedValues();
    m_RenderingPath = std::clamp(m_RenderingPath, int32_t(kRenderPathUseGraphicsSettings), int32_t(kRenderPathLast));
    // Perspective needs a near plane in front of the camera. An orthographic camera may keep one
    // that is zero or negative.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Keeps the depth range from collapsing, as the matrices divide by far minus near. A
    // perspective camera loaded with near 0 and far 0 ends up with 0.01 and 0.02.
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

// The stored value may be out of range, for instance from a file; it then reads as skybox while
// the member itself stays as it is.
int32_t Camera::GetClearFlags() const
{
    return m_ClearFlags >= kClearSkybox && m_ClearFlags <= kClearNothing ? int32_t(m_ClearFlags) : kClearSkybox;
}

void Camera::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // A camera already in the manager is taken out and added again, so that it is registered with
    // its newly loaded values. Bit 0 of the mode suppresses this.
    if ((mode & 0x1) == 0 && IsAddedToManager())
        if (RenderManager* manager = GetRenderManager())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    // Loading writes the members without the setters, so no matrix cached before it can be kept.
    SetAllDirty();
    if (m_ImplicitAspect)
        ResetAspect();
}

// The aspect is refreshed before the motion matrices, which are built from the projection and
// would otherwise hold the old one. Position and velocity start afresh, so time spent out of the
// manager does not count as movement.
void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    if (Transform* transform = GetTransformPtr())
        m_LastPosition = transform->GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    ResetMotionMatrices();
}

void Camera::RemoveFromManager()
{
    ClearIntermediateRenderers();
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveCamera(this);
}

void Camera::CleanupBeforeDestroy()
{
    // Destroyed by a callback of its own render: what the render took goes back.
    ReleaseDepthTextures();
    m_RenderEvents.ReleaseTemporaries();
    m_RenderEvents.RemoveAllCommandBuffers();
    if (LODGroupManagerInterface* lod = GetLODGroupManager())
        lod->RemoveCamera(*this);
    // Must happen while the object is still whole, since other threads may be looking through the
    // list.
    LeaveAllCameras(this);
    // Destroyed on its own, a registered camera was never removed.
    LeaveRenderManager(this);
    // Tells the destructor that both lists have been left already.
    m_LeftCameraLists = true;
    Super::CleanupBeforeDestroy();
}

// Gives the projection in the form the graphics device expects. With no device, the plain matrix
// is returned.
Matrix4x4f Camera::CalculateDeviceProjection() const
{
    Matrix4x4f projection = GetProjectionMatrix();
    if (IsGfxDevice())
        GetGfxDevice()->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLTextureCoords, false);
    return projection;
}

// Previous and current get the same matrix, so the difference between them is zero after a reset
// and no false camera motion shows up. Any separate non-jittered projection is dropped as well.
void Camera::ResetMotionMatrices()
{
    Matrix4x4f viewProjection = CalculateDeviceProjection();
    viewProjection.Multiply(GetWorldToCameraMatrix());
    m_PreviousViewProjectionMatrix = viewProjection;
    m_CurrentViewProjectionMatrix = viewProjection;
    m_UseNonJitteredProjection = false;
}

const Matrix4x4f& Camera::GetMotionProjectionMatrix() const
{
    return m_UseNonJitteredProjection ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

// The projection does not depend on the transform and stays cached.
void Camera::TransformChanged()
{
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

// Like the other lens setters, stores the value as given, without the limits of CheckConsistency.
// IsValidToRender is what refuses a degenerate lens.
void Camera::SetFov(float fov)
{
    m_FieldOfView = fov;
    SetDirtyProjection();
}

void Camera::SetNear(float value)
{
    m_NearClip = value;
    SetDirtyProjection();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    SetDirtyProjection();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    SetDirtyProjection();
}

// Field of view and orthographic size are separate members, so switching back and forth loses
// neither.
void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    SetDirtyProjection();
}

// From here on the aspect is the caller's: viewport changes no longer touch it until ResetAspect
// is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    SetDirtyProjection();
    m_ImplicitAspect = false;
}

void Camera::ResetAspect()
{
    const Rectf viewport = GetScreenViewportRect();
    // A 1920 by 1080 viewport gives about 1.778, and half its width about 0.889. An empty viewport
    // gives 1 instead of dividing by zero.
    m_Aspect = viewport.height != 0.0f ? viewport.width / viewport.height : 1.0f;
    SetDirtyProjection();
    m_ImplicitAspect = true;
}

// For when the target may have changed size. Does nothing while the aspect is set explicitly.
void Camera::UpdateAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

// The rectangle is stored first because ResetAspect reads it back through GetScreenViewportRect.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

// Clearing the flag marks the mode as this camera's own rather than the project's.
void Camera::SetTransparencySortMode(int32_t mode)
{
    m_TransparencySortMode = mode;
    m_ImplicitTransparencySortSettings = false;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        Matrix4x4f view;
        // The engine's cameras look along positive z, while the projection expects negative z. For
        // an unrotated camera at the origin, the point (0, 0, 10) becomes (0, 0, -10). The
        // transform's scale is left out so that scaling the object does not distort the view.
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        if (Transform* transform = GetTransformPtr())
            view.Multiply(transform->GetWorldToLocalMatrixNoScale());
        m_WorldToCameraMatrix = view;
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

// Inverts on each call and caches nothing, so keep the result when several axes are needed.
// Because of the flip in the view matrix, its z axis points backwards, out of the camera.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

// Moving the transform no longer affects the view until ResetWorldToCameraMatrix.
void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::CalculateProjectionMatrix(Matrix4x4f& out, float nearPlane, float farPlane, float fov, float aspect) const
{
    if (m_Orthographic)
    {
        // The size is half the view's height: with size 5 and aspect 2 the view spans 20 by 10
        // units.
        const float size = m_OrthographicSize;
        SetOrthographicMatrix(out, -size * m_Aspect, size * m_Aspect, -size, size, nearPlane, farPlane);
    }
    else
        SetPerspectiveMatrix(out, fov, aspect, nearPlane, farPlane);
}

// Returns a reference to the cache, so its contents change with the next rebuild or set. Copy it
// to compare before and after.
const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        CalculateProjectionMatrix(m_ProjectionMatrix, m_NearClip, m_FarClip, GetFov(), m_Aspect);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

// A matrix with oblique terms leaves the non-oblique one as it was, so
// GetNonObliqueProjectionMatrix keeps working without the tilted near plane.
void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
    // Without oblique terms the matrix also serves as the non-oblique one.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_ImplicitNonObliqueProjectionMatrix = false;
    }
}

// Both matrices become implicit again, since SetProjectionMatrix may have replaced both.
void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
    m_ImplicitNonObliqueProjectionMatrix = true;
    SetDirtyProjection();
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClipMatrix)
    {
        // Works on a copy, because Multiply changes its left side in place and the cached
        // projection has to survive. The projection stands on the left, so the view is applied to
        // a point first.
        Matrix4x4f clip = GetProjectionMatrix();
        clip.Multiply(GetWorldToCameraMatrix());
        m_WorldToClipMatrix = clip;
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

// Follows world-to-clip on each call instead of having its own dirty flag. An explicit matrix
// changes what is culled but not how it is projected.
const Matrix4x4f& Camera::GetCullingMatrix() const
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix()
{
    m_ImplicitCullingMatrix = true;
}

// Stores the shader by instance ID rather than by pointer; ID 0 stands for no replacement.
void Camera::SetReplacementShader(Shader* shader, const core::string& tag)
{
    m_ReplacementShader = PPtr<Shader>(shader != nullptr ? shader->GetInstanceID() : 0);
    m_ReplacementTag = tag;
}

// Gives the non-oblique projection with its near plane moved to nearDistance, keeping the same
// view angles. The distance must differ from the far plane, and for perspective it must not be 0,
// as the new extents are divided by.
void Camera::GetNonObliqueProjectionMatrix(Matrix4x4f& out, float nearDistance) const
{
    if (m_DirtyNonObliqueProjectionMatrix && m_ImplicitNonObliqueProjectionMatrix)
    {
        CalculateProjectionMatrix(m_NonObliqueProjectionMatrix, m_NearClip, m_FarClip, GetFov(), m_Aspect);
        m_DirtyNonObliqueProjectionMatrix = false;
    }
    out = m_NonObliqueProjectionMatrix;
    const float farPlane = m_FarClip;
    const float n = nearDistance;
    // A last row of 0, 0, 0, 1 means orthographic. The width and height do not depend on the near
    // plane there, so only the depth terms are replaced.
    if (out.Get(3, 0) == 0.0f && out.Get(3, 1) == 0.0f && out.Get(3, 2) == 0.0f && out.Get(3, 3) == 1.0f)
    {
        out.Get(2, 2) = -2.0f / (farPlane - n);
        out.Get(2, 3) = -(farPlane + n) / (farPlane - n);
        return;
    }
    const float nearPlane = m_NearClip;
    // Recovers the window at the old near plane and scales it to the new distance. With near 0.3,
    // x scale 1 and distance 0.6, w is 0.6 and s is 2, so the window runs from -0.6 to 0.6 and the
    // x scale comes out as 1 again.
    const float w = 2.0f * nearPlane / out.Get(0, 0);
    const float h = 2.0f * nearPlane / out.Get(1, 1);
    // Where the view axis crosses the window, from 0 to 1: 0.5 for a centred projection. Carrying
    // it along preserves an off-centre one.
    const float cx = (out.Get(0, 2) + 1.0f) * 0.5f;
    const float cy = (out.Get(1, 2) + 1.0f) * 0.5f;
    const float s = n / nearPlane;
    const float left = s * w * (cx - 1.0f), right = s * w * cx;
    const float bottom = s * h * (cy - 1.0f), top = s * h * cy;
    out.SetZero();
    out.Get(0, 0) = 2.0f * n / (right - left);
    out.Get(1, 1) = 2.0f * n / (top - bottom);
    out.Get(0, 2) = (right + left) / (right - left);
    out.Get(1, 2) = (top + bottom) / (top - bottom);
    out.Get(2, 2) = -(farPlane + n) / (farPlane - n);
    out.Get(2, 3) = -2.0f * farPlane * n / (farPlane - n);
    out.Get(3, 2) = -1.0f;
}

namespace
{
// Detects projections whose depth planes can't be read off simply, such as oblique or off-centre
// ones. The near and far getters then fall back to the clip values.
bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}
} // namespace

float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjectionMatrix || HasOffDiagonal3x3(m))
        return m_NearClip;
    // The near plane is row 3 + row 2; its distance term is the fourth
    // column's.
    const Vector3f normal(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    const float length = Magnitude(normal);
    // A script's matrix may describe no near plane at all.
    if (!(length > 0.0f))
        return m_NearClip;
    // With near 1 and far 3, the z row holds -2 and -3 and the w row -1 and 0. The normal's length
    // is 3, and -(0 - 3) / 3 gives 1.
    return -(m.Get(3, 3) + m.Get(2, 3)) / length;
}

float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjectionMatrix || HasOffDiagonal3x3(m))
        return m_FarClip;
    // The far plane is row 3 minus row 2. For near 1 and far 3 the normal's length is 1, and (0 +
    // 3) / 1 gives 3.
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    const float length = Magnitude(normal);
    // Written as a negation so that a NaN length also takes the fallback.
    if (!(length > 0.0f))
        return m_FarClip;
    return (m.Get(3, 3) - m.Get(2, 3)) / length;
}

// Saves the raw members without refreshing them. A stale implicit matrix does no harm, because
// SetMatricesState has it rebuilt. The culling matrix is not part of the state.
Camera::MatricesState Camera::GetMatricesState() const
{
    MatricesState state;
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.nonObliqueProjection = m_NonObliqueProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.implicitProjection = m_ImplicitProjectionMatrix;
    state.implicitNonObliqueProjection = m_ImplicitNonObliqueProjectionMatrix;
    return state;
}

void Camera::SetMatricesState(const MatricesState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_NonObliqueProjectionMatrix = state.nonObliqueProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = state.implicitProjection;
    m_ImplicitNonObliqueProjectionMatrix = state.implicitNonObliqueProjection;
    // Restored explicit matrices are kept, implicit ones are rebuilt from the present lens and
    // transform, and world-to-clip follows in either case.
    SetAllDirty();
}

Rectf Camera::GetCameraTargetRect() const
{
    // Target colour surfaces come with the camera targets; until then the
    // target texture, another display, then the screen.
    if (const RenderTexture* texture = GetTargetTexture())
        return Rectf(0.0f, 0.0f, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    // A display without an entry falls through to the main screen.
    if (m_TargetDisplay != 0)
        if (const CorvaDisplayEntry* display = CorvaGetDisplayEntry(m_TargetDisplay))
            return Rectf(0.0f, 0.0f, float(display->renderingWidth), float(display->renderingHeight));
    const ScreenManager& screen = GetScreenManager();
    return Rectf(0.0f, 0.0f, float(screen.GetWidth()), float(screen.GetHeight()));
}

Rectf Camera::GetScreenViewportRect() const
{
    const Rectf target = GetCameraTargetRect();
    const Rectf& n = m_NormalizedViewPortRect;
    const float x = target.width * n.x, y = target.height * n.y;
    const float width = target.width * n.width, height = target.height * n.height;
    // Clips the viewport to the target. On a target 1000 wide, x -0.1 and width 0.5 give -100 to
    // 400, which becomes x 0 and width 400. A viewport wholly outside gets size 0, never a
    // negative one.
    const float clippedX = std::max(x, 0.0f), clippedY = std::max(y, 0.0f);
    return Rectf(clippedX, clippedY, std::max(0.0f, std::min(x + width, target.width) - clippedX),
                 std::max(0.0f, std::min(y + height, target.height) - clippedY));
}

// Rounds the edges and takes the size from them, so neighbouring viewports meet without gap or
// overlap. Widths of 100.5 from 0 and from 100.5 become 0 to 101 and 101 to 201.
RectInt RoundViewportRect(const Rectf& r)
{
    const int32_t x = RoundToInt(r.x), y = RoundToInt(r.y);
    // Subtracts in 64 bits, since a saturated end minus a negative start can exceed the int range.
    auto span = [](int32_t end, int32_t start)
    { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(end) - start, INT32_MIN, INT32_MAX)); };
    return RectInt(x, y, span(TruncateSaturated(r.x + r.width + 0.5f), x),
                   span(TruncateSaturated(r.y + r.height + 0.5f), y));
}

RectInt Camera::GetScreenViewportRectInt() const
{
    return RoundViewportRect(GetScreenViewportRect());
}

// Refuses viewports that are almost empty or wholly off the target, and lenses whose matrix would
// divide by zero.
bool Camera::IsValidToRender() const
{
    const Rectf& n = m_NormalizedViewPortRect;
    if (n.width <= 1e-5f || n.height <= 1e-5f)
        return false;
    if (n.x >= 1.0f || n.x + n.width <= 0.0f || n.y >= 1.0f || n.y + n.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // Size and angle are tested by magnitude, so negative values pass and only those near zero are
    // refused.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

// Returns pixels in x and y and, in z, the distance along the view direction rather than a depth
// buffer value. Points behind the camera still succeed, with a negative z.
Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* success) const
{
    const RectInt viewport = GetScreenViewportRectInt();
    const Matrix4x4f& clip = GetWorldToClipMatrix();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // For perspective this is near zero for points level with the camera, which have no place on
    // the screen.
    const float w = Dot4(clip.GetRow(3), p);
    if (std::fabs(w) <= 1e-7f)
    {
        if (success != nullptr)
            *success = false;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    // Turns -1..1 into pixels: 0 on a viewport 1920 wide starting at 0 gives 960.
    const float sx = float(viewport.x) + (Dot4(clip.GetRow(0), p) / w + 1.0f) * float(viewport.width) * 0.5f;
    const float sy = float(viewport.y) + (Dot4(clip.GetRow(1), p) / w + 1.0f) * float(viewport.height) * 0.5f;
    // The camera's z axis points backwards, hence the minus sign.
    const float z = -Dot(p - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
    if (success != nullptr)
        *success = true;
    return Vector3f(sx, sy, z);
}

// Inverse of WorldToScreenPoint, with point.z as distance along the view direction. Finds one
// world point on the pixel's line of sight, then moves along that line to the wanted distance. The
// zero vector is the failure result, which ScreenPointToRay tests for.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    const RectInt viewport = GetScreenViewportRectInt();
    // A viewport without area maps no screen point.
    if (viewport.width == 0 || viewport.height == 0)
        return Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert(GetWorldToClipMatrix(), clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f c3 = cameraToWorld.GetPosition(), c2 = cameraToWorld.GetAxisZ();

    const float nx = (point.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float ny = (point.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    // The depth here is only a helper: it picks some point on the line, and its real distance is
    // measured as t below.
    const Vector4f world = clipToWorld.MultiplyVector4(Vector4f(nx, ny, 0.95f, 1.0f));
    if (std::fabs(world.w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f p(world.x / world.w, world.y / world.w, world.z / world.w);
    const Vector3f d = p - c3;
    const float t = -Dot(d, c2);
    // The perspective result divides by t.
    if (std::fabs(t) < 1e-6f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const bool affine = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                        clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    // Orthographic lines of sight are parallel, so the point slides along the view direction: with
    // t 20 and z 5 it moves back by 15.
    if (affine)
        return p - (-c2) * (t - point.z);
    // Perspective lines all meet at the camera position, so the offset is scaled instead: with t
    // 20 and z 5, to a quarter.
    return c3 + d * (point.z / t);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf r = GetScreenViewportRect();
    // Viewport units do not exist on a viewport without area.
    if (r.width == 0.0f || r.height == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // With x 100 and width 400, pixel 300 becomes 0.5. The distance in z passes through unchanged.
    return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    const Rectf r = GetScreenViewportRect();
    return ScreenToWorldPoint(Vector3f(r.x + point.x * r.width, r.y + point.y * r.height, point.z));
}

// Undoes the projection alone, so the result is relative to the camera, and its z is the distance
// passed in.
Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert(GetProjectionMatrix(), inverse);
    const float d = (point.z - m_NearClip) / m_FarClip;
    const Vector4f v =
        inverse.MultiplyVector4(Vector4f(2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f, 2.0f * d - 1.0f, 1.0f));
    if (std::fabs(v.w) > 1e-7f)
        return Vector3f(v.x / v.w, v.y / v.w, point.z);
    return Vector3f(0.0f, 0.0f, point.z);
}

// The ray starts on the near plane, not at the camera. If either point can't be found, it starts
// at the camera position and runs along world z.
CameraRay Camera::ScreenPointToRay(const Vector2f& point) const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const CameraRay fallback{cameraToWorld.GetPosition(), Vector3f(0.0f, 0.0f, 1.0f)};
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    const Vector3f nearPoint = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip));
    if (nearPoint == zero)
        return fallback;
    // One direction serves all pixels here, so no second point is needed.
    if (m_Orthographic)
        return CameraRay{nearPoint, Normalize(-cameraToWorld.GetAxisZ())};
    // The second point only supplies the direction; its distance does not limit the ray.
    const Vector3f farPoint = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip + 1000.0f));
    if (farPoint == zero)
        return fallback;
    return CameraRay{nearPoint, Normalize(farPoint - nearPoint)};
}

// Null when no step is installed. A result has to be freed with the function from
// GetCullingResultDeleter.
CameraCullingResult* Camera::CreateCullingResult()
{
    return s_RenderSteps.createCullingResult != nullptr ? s_RenderSteps.createCullingResult(*this) : nullptr;
}

// For use after callbacks that may destroy the camera. The pointer is only compared, never
// followed, so it may be dangling, but the ID must have been read while the camera was alive.
bool Camera::StillStands(const Camera* camera, int32_t instanceID)
{
    return GetObjectTable()->Find(instanceID) == camera;
}

CameraCullingResultDeleter Camera::GetCullingResultDeleter() const
{
    return s_RenderSteps.destroyCullingResult;
}

void Camera::Cull(CameraCullingResult& result)
{
    if (s_RenderSteps.cull != nullptr)
        s_RenderSteps.cull(*this, result);
}

void Camera::PreRenderSetup()
{
    if (s_RenderSteps.preRenderSetup != nullptr)
        s_RenderSteps.preRenderSetup(*this);
}

// Without a render step nothing is drawn and the callback is not called from here.
void Camera::Render(CameraCullingResult& result, uint32_t renderFlags, CameraRenderCallback callback,
                    void* callbackData)
{
    if (s_RenderSteps.render != nullptr)
        s_RenderSteps.render(*this, result, renderFlags, callback, callbackData);
}

void Camera::RenderStereo(CameraCullingResult& result, CameraEyeRenderFunction&)
{
    // No camera renders in stereo; the single view stands in.
    Render(result, 0, nullptr, nullptr);
}

void Camera::RenderEye(CameraCullingResult& result, uint32_t renderFlags)
{
    Render(result, renderFlags, nullptr, nullptr);
}

// The cast is unchecked and relies on FindMainCamera returning a Camera or null.
Camera* FindMainCameraComponent()
{
    return static_cast<Camera*>(FindMainCamera());
}
