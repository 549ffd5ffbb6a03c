#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/RectInt.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderEventsContext.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class CameraRenderLoop;
class CameraShadowCache;
class Material;
class RenderTexture;
class Shader;
class Texture;
struct CameraCullingParameters;
struct CameraSharedRenderData;
struct CameraStackKey;
struct RenderSurface;
struct SceneCullingParameters;
struct ShaderPassContext;

enum CameraRenderFlags : uint32_t
{
    // Render even when the component is disabled.
    kRenderFlagStandalone = 0x1,
    // The render set-up sets the device viewport.
    kRenderFlagSetViewport = 0x4,
    // A stand-alone render leaves the render state as it finds it.
    kRenderFlagDontRestoreState = 0x10,
    // No OnPreRender, OnPostRender or GUI layer.
    kRenderFlagReplacementShader = 0x40,
};

// A camera's matrices for one render.
struct CameraMatrices
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

// One image effect of a camera: a behaviour's filter of the camera's
// picture, run after the opaque geometry or after everything.
typedef void (*ImageFilterFunction)(Object* behaviour, Object* source, Object* destination);
struct ImageFilter
{
    Object* behaviour = nullptr;
    ImageFilterFunction callback = nullptr;
    bool transformsToLDR = false;
    bool opaque = false;
};

// A world-space ray with a unit direction.
struct CameraRay
{
    Vector3f origin;
    Vector3f direction;
};

// What a camera's render loop, culling and rendering do, supplied by the
// render-loop, culling and render-entry code. Without it a camera registers, computes its matrices
// and converts coordinates, but the render manager culls and draws nothing
// for it.
// The render-loop passes of a camera's render as the plug-ins' camera-render
// hooks number them (told 1 before and 0 after each pass that runs).
enum CameraRenderPassIndex
{
    kCameraRenderPassDepthTexture = 0,
    kCameraRenderPassDepthNormalsTexture = 1,
    kCameraRenderPassMain = 2,
};

struct CameraRenderSteps
{
    // The camera's render-loop state, made with the camera and deleted with
    // it; none without the render loops.
    CameraRenderLoop* (*createRenderLoop)(class Camera& camera) = nullptr;
    void (*deleteRenderLoop)(CameraRenderLoop* loop) = nullptr;
    CameraCullingResult* (*createCullingResult)(class Camera& camera) = nullptr;
    CameraCullingResultDeleter destroyCullingResult = nullptr;
    void (*cull)(class Camera& camera, CameraCullingResult& result) = nullptr;
    void (*preRenderSetup)(class Camera& camera) = nullptr;
    void (*render)(class Camera& camera, CameraCullingResult& result, uint32_t renderFlags,
                   CameraRenderCallback callback, void* callbackData) = nullptr;
};
void SetCameraRenderSteps(const CameraRenderSteps& steps);

// What a camera's render calls into that later modules fill; each may be
// null, which skips that step. The engine's camera-will-render, before-render
// and after-culling callbacks are the engine callback table's.
struct CameraRenderHooks
{
    // Draws the skybox for the camera.
    void (*drawSkybox)(class Camera& camera) = nullptr;
    // Halos and lens flares.
    void (*renderHalosAndFlares)(class Camera& camera, CameraCullingResult& results) = nullptr;
    // "OnRenderObject" of every registered script.
    void (*invokeOnRenderObject)() = nullptr;
    // The game object's GUI layer.
    void (*renderGUILayer)(class Camera& camera, uint32_t cullingMask, const RectInt& pixelViewport,
                           ShaderPassContext& context) = nullptr;
    // The managed pre-cull, pre-render and post-render delegates.
    void (*managedPreCull)(class Camera& camera) = nullptr;
    void (*managedPreRender)(class Camera& camera) = nullptr;
    void (*managedPostRender)(class Camera& camera) = nullptr;
};
void SetCameraRenderHooks(const CameraRenderHooks& hooks);
const CameraRenderHooks& GetCameraRenderHooks();

// The component through which the scene is seen: its serialized settings,
// its registration with the render manager, its view and projection
// matrices and the conversions between world, screen and viewport points.
class alignas(16) Camera : public Behaviour, public RenderManagerCamera
{
    CORVA_DECLARE_OBJECT_CLASS(Camera, Behaviour)

public:
    enum ClearFlags
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };
    enum RenderingPath
    {
        kRenderPathUseGraphicsSettings = -1,
        kRenderPathLast = 3,
    };

    Camera(MemLabel label, ObjectCreationMode mode);
    ~Camera() override;

    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    void AddToManager() override;
    void RemoveFromManager() override;

    // Properties.
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float fov);
    float GetNear() const { return m_NearClip; }
    void SetNear(float value);
    float GetFar() const { return m_FarClip; }
    void SetFar(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    bool GetImplicitAspect() const { return m_ImplicitAspect; }
    float GetDepth() const override { return m_Depth; }
    void SetDepth(float depth) { m_Depth = depth; }
    uint32_t GetCullingMask() const override { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    // The stored value; an unknown one (from a damaged file) reads as skybox.
    int32_t GetClearFlags() const;
    uint32_t GetStoredClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    int32_t GetTargetDisplay() const override { return m_TargetDisplay; }
    void SetTargetDisplay(int32_t display) { m_TargetDisplay = display; }
    // Both eyes for a stored value outside 0..3.
    int32_t GetTargetEye() const { return (m_TargetEye & ~3) == 0 ? m_TargetEye : 3; }
    int32_t GetStoredTargetEye() const { return m_TargetEye; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortMode(int32_t mode);
    bool GetImplicitTransparencySortSettings() const { return m_ImplicitTransparencySortSettings; }
    bool GetHDR() const { return m_HDR; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    uint32_t GetDepthTextureMode() const override { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    // The target texture, or null when none is set or it does not resolve.
    RenderTexture* GetTargetTexture() const;
    int32_t GetTargetTextureInstanceID() const { return m_TargetTexture.GetInstanceID(); }
    void SetTargetTextureInstanceID(int32_t instanceID) { m_TargetTexture.SetInstanceID(instanceID); }
    // Null: no target texture and no target buffers; the camera renders to
    // the device's back buffer again.
    void SetTargetTexture(RenderTexture* texture);
    // The surfaces the camera draws into (null: the back buffer's).
    RenderSurface* GetTargetColorBuffer(int index = 0) const { return m_TargetColorBuffers[index & 7]; }
    RenderSurface* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderTexture* GetTargetColorTexture(int index = 0) const { return m_TargetColorTextures[index & 7]; }
    int32_t GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    bool HasExplicitTargetBuffers() const { return m_ExplicitTargetBuffers; }
    // Enabled on an active game object.
    bool IsActiveAndEnabled() const;
    // One colour surface and a depth surface, as a display hands them over.
    void SetTargetBuffers(RenderSurface* color, RenderSurface* depth);
    // The one place a camera's target changes: the texture (or null) and up
    // to 8 colour surfaces with their owning textures. Re-sorts the camera
    // between the render manager's lists and resets an implicit aspect.
    void SetTargetBuffersImpl(RenderTexture* target, int count, RenderSurface* const* colors, RenderSurface* depth,
                              RenderTexture* const* colorTextures);
    // The target-texture setter used while rendering: no explicit buffers.
    void SetTargetTextureForRender(RenderTexture* texture);

    // Native callbacks by render-event kind (0, 1, 2), run in list order.
    typedef void (*RenderEventCallback)(Camera& camera, void* userData);
    void AddRenderEventCallback(int kind, RenderEventCallback callback, void* userData);
    void RemoveRenderEventCallback(int kind, RenderEventCallback callback, void* userData);
    void InvokeRenderEventCallbacks(int kind);
    // The command buffers of the camera's 25 events.
    RenderEventsContext& GetRenderEvents() { return m_RenderEvents; }
    const RenderEventsContext& GetRenderEvents() const { return m_RenderEvents; }
    // The event's buffers (all masks) on the queue of commandBufferData (a
    // RenderNodeQueue), or on a fresh one without it.
    void ExecuteCommandBuffers(int event, ShaderPassContext& context, void* commandBufferData);
    Shader* GetReplacementShader() const;

    // Camera stacks: the key that groups neighbours, and the texture the
    // current stack has this camera draw into (null: the back buffer).
    void FillStackKey(CameraStackKey& out) const;
    RenderTexture* GetStackTarget() const;
    // The first camera of a stack drawing into an intermediate over what the
    // real target holds (it clears depth only, or nothing) starts from that.
    void CopyTargetIntoIntermediate();
    bool HasImageFilters() const { return !m_OpaqueImageEffects.empty() || !m_ImageEffects.empty(); }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    void SetForceIntoRT(bool force) { m_ForceIntoRT = force; }
    // Asked by a camera whose later passes test a stencil of their own: the
    // deferred paths clear it once the lights are done. Not stored.
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }

    // Depth textures rendered before the main pass, and render to cubemap.
    void RenderDepthTextures(CameraCullingResult& results, ShaderPassContext& context);
    void RenderDepthTexture(CameraCullingResult& results, ShaderPassContext& context);
    void RenderDepthNormalsTexture(CameraCullingResult& results, ShaderPassContext& context);
    void ReleaseDepthTextures();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }

    // Matrices.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    bool IsImplicitNonObliqueProjectionMatrix() const { return m_ImplicitNonObliqueProjectionMatrix; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    const Matrix4x4f& GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    void GetNonObliqueProjectionMatrix(Matrix4x4f& out, float nearDistance) const;
    void CalculateProjectionMatrix(Matrix4x4f& out, float nearPlane, float farPlane, float fov, float aspect) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;

    // The dirty flags, as the matrix readers see them.
    bool IsWorldToCameraDirty() const { return m_DirtyWorldToCameraMatrix; }
    bool IsProjectionDirty() const { return m_DirtyProjectionMatrix; }
    bool IsWorldToClipDirty() const { return m_DirtyWorldToClipMatrix; }
    bool IsNonObliqueProjectionDirty() const { return m_DirtyNonObliqueProjectionMatrix; }

    struct MatricesState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f nonObliqueProjection;
        bool implicitWorldToCamera = true;
        bool implicitProjection = true;
        bool implicitNonObliqueProjection = true;
    };
    MatricesState GetMatricesState() const;
    void SetMatricesState(const MatricesState& state);

    // Motion matrices.
    void UpdatePreviousViewProjection() { m_PreviousViewProjectionMatrix = m_CurrentViewProjectionMatrix; }
    void SetCurrentViewProjection(const Matrix4x4f& matrix) { m_CurrentViewProjectionMatrix = matrix; }
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjectionMatrix; }
    void SetPreviousViewProjection(const Matrix4x4f& matrix) { m_PreviousViewProjectionMatrix = matrix; }
    const Matrix4x4f& GetCurrentViewProjection() const { return m_CurrentViewProjectionMatrix; }
    const Matrix4x4f& GetMotionProjectionMatrix() const;
    bool GetUseNonJitteredProjection() const { return m_UseNonJitteredProjection; }
    bool GetUseJitteredProjectionForTransparent() const { return m_UseJitteredProjectionForTransparent; }

    // Viewport.
    Rectf GetCameraTargetRect() const;
    Rectf GetScreenViewportRect() const;
    RectInt GetScreenViewportRectInt() const;
    bool IsValidToRender() const;

    // Conversions; degenerate input gives the zero results, never an error.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* success = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    CameraRay ScreenPointToRay(const Vector2f& point) const;

    // The transform moved.
    void TransformChanged();

    // RenderManagerCamera.
    bool HasTargetTexture() const override { return GetTargetTexture() != nullptr; }
    bool IsEnabled() const override { return GetEnabled(); }
    bool AspectFollowsScreen() const override { return m_ImplicitAspect && !HasTargetTexture(); }
    CameraCullingResult* CreateCullingResult() override;
    CameraCullingResultDeleter GetCullingResultDeleter() const override;
    void Cull(CameraCullingResult& result) override;
    void PreRenderSetup() override;
    void Render(CameraCullingResult& result, uint32_t renderFlags, CameraRenderCallback callback,
                void* callbackData) override;
    void ClearIntermediateRenderers() override {}
    void UpdateAspect() override;
    void StorePreviousViewProjection() override { UpdatePreviousViewProjection(); }
    bool UsesReplacementShader() const override { return m_ReplacementShader.GetInstanceID() != 0; }
    // Every camera renders a single view.
    bool IsStereoEnabled() const override { return false; }
    void RenderStereo(CameraCullingResult& result, CameraEyeRenderFunction& eyeRender) override;
    void RenderEye(CameraCullingResult& result, uint32_t renderFlags) override;

    CameraRenderLoop* GetRenderLoop() const { return m_RenderLoop; }
    // 0 default, 1 front to back, 2 none.
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }

    // The hand-over to the render loop.
    class PerformRenderFunction
    {
    public:
        virtual void operator()(Camera* camera, int32_t renderPath, CameraCullingResult* results) = 0;
        virtual ~PerformRenderFunction() = default;
    };
    // Runs the camera's render loop; nothing without a camera or results.
    class DefaultPerformRenderFunction : public PerformRenderFunction
    {
    public:
        static DefaultPerformRenderFunction& Instance();
        void operator()(Camera* camera, int32_t renderPath, CameraCullingResult* results) override;
    };
    // target is a Cubemap or a cube RenderTexture (face mask bit i: face i);
    // a scale factor of 2 or more renders larger and down-samples each face.
    // False when nothing could be rendered or a face was skipped.
    bool RenderToCubemap(Texture* target, int faceMask, PerformRenderFunction* function, int scaleFactor);

    // Image effects: an entry of the same behaviour and function is
    // replaced; entries keep their behaviours' component order.
    void AddImageEffect(const ImageFilter& filter);
    void RemoveImageEffect(Object* behaviour, ImageFilterFunction callback);
    const dynamic_array<ImageFilter>& GetOpaqueImageEffects() const { return m_OpaqueImageEffects; }
    const dynamic_array<ImageFilter>& GetImageEffects() const { return m_ImageEffects; }

    // Culling.
    void CullWithFlags(CameraCullingResult& results, uint32_t extraCullFlags);
    void StandaloneCull(Shader* replacementShader, const core::string& replacementTag, CameraCullingResult& results);
    void CustomCull(const CameraCullingParameters& parameters, CameraCullingResult& results, bool runCallbacks);
    // False, with the planes zero, for a culling matrix without planes.
    bool CalculateCullingParameters(SceneCullingParameters& out) const;
    // The lights of a cull (scheduled), then the visible renderers' light
    // lists once the renderers are known.
    void CullCameraLights(CameraCullingResult& results, bool shadows) const;
    void ScheduleLightLists(CameraCullingResult& results) const;
    int32_t CalculateRenderingPath() const;
    // The lights, reflection probes, light probes and keywords the render
    // loops share for this render; made once per culling record.
    CameraSharedRenderData& GetSharedRenderData(CameraCullingResult& results) const;
    bool IsCulling() const { return m_IsCulling; }
    bool IsRendering() const { return m_IsRendering; }
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    float GetLayerCullDistance(int32_t layer) const { return m_LayerCullDistances[layer & 31]; }
    void SetLayerCullDistance(int32_t layer, float distance) { m_LayerCullDistances[layer & 31] = distance; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    void SetReplacementShader(Shader* shader, const core::string& tag);

    // Rendering.
    void RenderWithFunction(CameraCullingResult& results, ShaderPassContext& context, const CameraMatrices* matrices,
                            uint32_t renderFlags, PerformRenderFunction& function, CameraRenderCallback afterHalos,
                            void* afterHalosData);
    void StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const core::string& replacementTag,
                          PerformRenderFunction& function);
    void DoRender(CameraCullingResult& results, uint32_t renderFlags, PerformRenderFunction& function);
    // What a stand-alone render puts back when it ends: the targets, the
    // viewport and scissor, sRGB writes, the current camera and stack, the
    // device's matrices and built-in values and the camera depth textures.
    struct SavedRenderState
    {
        GfxCachedRenderState device;
        RenderTexture* activeTexture = nullptr;
        int32_t mipLevel = 0;
        int32_t face = -1;
        RectInt viewport;
        RectInt scissor;
        bool scissorEnabled = false;
        bool sRGBWrite = false;
        RenderManagerCamera* camera = nullptr;
        CameraStackState* stack = nullptr;
        Matrix4x4f world;
        Matrix4x4f view;
        Matrix4x4f projection;
        bool hasDepthTexture = false;
        bool hasDepthNormalsTexture = false;
        ShaderTextureValue depthTexture{};
        ShaderTextureValue depthNormalsTexture{};
    };
    static void SaveRenderState(SavedRenderState& out);
    static void RestoreRenderState(const SavedRenderState& saved);
    // Renders this camera alone through the active scriptable pipeline.
    void RenderScriptable(ShaderPassContext& context, PerformRenderFunction& function, void* userData);
    void UpdateVelocity();
    // The shadow maps this camera's lights rendered this frame.
    CameraShadowCache* GetShadowMapCache() const { return m_ShadowMapCache; }

    // Render set-up.
    CameraMatrices GetCameraMatrices() const;
    void SetupRender(ShaderPassContext& context, const CameraMatrices& matrices, uint32_t renderFlags);
    void SetupRender(ShaderPassContext& context, uint32_t renderFlags);
    void SetActiveTargetAndViewport();
    // True when the active colour surface is a back buffer.
    bool SetActiveTargetBuffers();
    void SetCameraShaderProps(ShaderPassContext& context, const CameraMatrices& matrices);
    void Clear(bool colorOnly = false);
    void RenderSkybox();
    Material* GetSkyboxMaterial() const;
    bool IsUsingHDR() const { return m_UsingHDR; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    // What a command buffer's built-in type names for this camera: 2 its
    // current target, 3 and 4 its depth textures, others (1 the active
    // texture) from the current stack; null without one.
    RenderTexture* GetBuiltinRenderTexture(int32_t type) const;
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }

    // Every constructed camera, in construction order until one leaves.
    // A copy: the list changes on the loading thread as cameras are made.
    static dynamic_array<Camera*> GetAllCameras();
    // The render manager's current camera, when it is a camera component.
    static Camera* GetCurrentCamera();

    // A render texture is going away: cameras that draw into it drop it.
    static void OnRenderTextureDestroyed(RenderTexture* texture);
    // One of the camera's target surfaces (or its owner's) is going away.
    void OnTargetSurfaceReleased(RenderSurface* surface, int32_t ownerID);

private:
    void SetDirtyProjection();
    void SetAllDirty();
    void CopyTransparencySortSettings();
    void ResetMotionMatrices();
    void RepairLoadedValues();

    Matrix4x4f CalculateDeviceProjection() const;
    // The viewport the target is drawn with: the pixel viewport, or the
    // whole of an intermediate texture.
    RectInt GetTargetViewport(bool backBuffer) const;
    bool RunPreCullCallbacks(bool standalone);
    // Whether the camera of that instance ID still stands after a script
    // callback: scripts may destroy the camera that is rendering, and nothing
    // of it may be touched then (not even a member call).
    static bool StillStands(const Camera* camera, int32_t instanceID);
    // The re-entry guard, the frame, the rendering flag and the will-render
    // callbacks; false when the render must not go on.
    bool BeginRender();
    // False, with the warning, when the pre-render callbacks made the camera
    // invalid; the render then ends.
    bool StillValidAfterPreRender();

    // Matrices are caches: the const readers refresh them.
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjectionMatrix;
    float m_FieldOfView;
    mutable Matrix4x4f m_CullingMatrix;
    PPtr<RenderTexture> m_TargetTexture;
    RenderSurface* m_TargetColorBuffers[8] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurface* m_TargetDepthBuffer = nullptr;
    RenderTexture* m_TargetColorTextures[8] = {};
    bool m_ExplicitTargetBuffers = false;
    bool m_ClearStencilAfterLightingPass = false;
    struct RenderEventEntry
    {
        int kind;
        RenderEventCallback callback;
        void* userData;
    };
    dynamic_array<RenderEventEntry> m_RenderCallbacks;
    RenderEventsContext m_RenderEvents{RenderEventsContext::kCameraEventCount};
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    PPtr<Shader> m_ReplacementShader;
    core::string m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    BitField m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[32];
    float m_Aspect;
    int32_t m_OpaqueSortMode;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_ImplicitTransparencySortSettings;
    uint32_t m_DepthTextureMode;
    mutable bool m_DirtyWorldToCameraMatrix;
    mutable bool m_DirtyProjectionMatrix;
    mutable bool m_DirtyWorldToClipMatrix;
    mutable bool m_DirtyNonObliqueProjectionMatrix;
    bool m_ImplicitWorldToCameraMatrix;
    bool m_ImplicitProjectionMatrix;
    bool m_ImplicitNonObliqueProjectionMatrix;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_UsingHDR;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_ForceIntoRT;
    float m_StereoSeparation;
    float m_StereoConvergence;
    int32_t m_CameraType;
    bool m_StereoMirrorMode;
    bool m_IsRendering;
    bool m_IsStandaloneRendering;
    bool m_IsCulling;
    bool m_UseNonJitteredProjection;
    bool m_UseJitteredProjectionForTransparent;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_CurrentViewProjectionMatrix;
    Matrix4x4f m_NonJitteredProjectionMatrix;
    CameraRenderLoop* m_RenderLoop = nullptr;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    dynamic_array<ImageFilter> m_OpaqueImageEffects;
    dynamic_array<ImageFilter> m_ImageEffects;
    void (*m_DeleteRenderLoop)(CameraRenderLoop* loop) = nullptr;
    CameraShadowCache* m_ShadowMapCache = nullptr;
    // Set once the clean-up before destruction took the camera out of the
    // camera lists: the destructor may then run on the deletion thread,
    // which must not touch the main thread's lists.
    bool m_LeftCameraLists = false;
};

template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 0x200000);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    int32_t targetEye = m_TargetEye;
    transfer.Transfer(targetEye, "m_TargetEye");
    if constexpr (TransferFunction::IsReading())
        m_TargetEye = targetEye;
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

// A pixel rectangle rounded to whole pixels: the corner to the nearest
// pixel (halves up), the far edges truncated, never below 0.
RectInt RoundViewportRect(const Rectf& rect);

// The first enabled camera on a game object tagged "MainCamera", or null.
Camera* FindMainCameraComponent();
