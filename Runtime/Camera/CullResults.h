#pragma once

#include "Runtime/Camera/RenderLoops/CullRenderData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderManager.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Graphics/LODGroupManagerInterface.h"
#include "Runtime/Services/Geometry/Plane.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

class BaseRenderer;
class Behaviour;
template <class T> class ListNode;
class Camera;
class LightProbes;
class SharedLightmapSettingsData;
class Shader;

enum CameraCullFlags : uint32_t
{
    // Culling goes on even when OnPreCull disabled the camera.
    kCullFlagStandalone = 0x1,
    // Passed on; there is no occlusion data to use it with.
    kCullFlagOcclusionCulling = 0x2,
    kCullFlagShadowCasters = 0x4,
};

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

constexpr int kCullingPlaneCount = 6;
constexpr int kCullingPlaneNear = 4;
constexpr int kCullingPlaneFar = 5;
constexpr int kCullingRendererListCount = 3;
constexpr int kCullingRendererTypeCount = 11;

// The input of one cull of a camera.
struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    ShaderTagID replacementTag = 0;
    uint32_t cullFlags = 0;
};

// One list of renderers to test: its bounds and entries side by side.
struct CullingRendererList
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int32_t count = 0;
};

// What the scene culling reads, filled from the camera.
struct SceneCullingParameters
{
    // LOD inputs.
    LODCameraInput lodInput;
    int32_t viewportHeight = 0;

    // Left, right, bottom, top, near, far; normalised.
    Plane planes[kCullingPlaneCount];
    int32_t planeCount = kCullingPlaneCount;
    uint32_t cullingMask = 0;
    uint64_t sceneMask = 0;
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    Matrix4x4f cullingMatrix;
    Vector3f position;

    CullingRendererList lists[kCullingRendererListCount];
    // The LOD group manager's selection for this camera; empty without one.
    LODCameraSelection lod;

    bool shadowmask = false;
    bool cullShadowCasters = false;
    int32_t renderPath = 1;
};

// The six planes of a world-to-clip matrix, each scaled to a unit normal.
// False, leaving the planes zero, when one of them has no length (a
// degenerate matrix).
bool ExtractCullingPlanes(const Matrix4x4f& worldToClip, Plane planes[kCullingPlaneCount]);

// What the render loops share of one render beyond the nodes: the lights,
// the reflection probes with the ones this camera sees, the light probes
// and the global keywords as they were when the render began.
struct CameraSharedRenderData
{
    const ActiveLights* lights = nullptr;
    dynamic_array<AABB> probeBounds{kMemTempJobAlloc};
    dynamic_array<ReflectionProbeData> probeData{kMemTempJobAlloc};
    // One per probe: 1 when its box meets the camera's planes.
    dynamic_array<uint8_t> probeVisible = dynamic_array<uint8_t>(kMemTempJobAlloc);
    ReflectionProbeBlendData defaultProbeBlend;
    const LightProbes* lightProbes = nullptr;
    // The lightmap settings' snapshot for this render, one reference; null
    // without lightmap settings.
    SharedLightmapSettingsData* lightmaps = nullptr;
    ShaderKeywordSet globalKeywords;

    CameraSharedRenderData() = default;
    // Drops the lightmap reference.
    ~CameraSharedRenderData();
    CameraSharedRenderData(const CameraSharedRenderData&) = delete;
    CameraSharedRenderData& operator=(const CameraSharedRenderData&) = delete;
};

// Whether a probe's box, in the probe's own space, meets the planes.
bool IsReflectionProbeVisible(const ReflectionProbeData& probe, const AABB& worldBounds, const Plane* planes,
                              int32_t planeCount);

// One camera render's culling record: the culling jobs write it, the render
// reads it. Destroying it waits for its jobs first.
class CameraCullingResult
{
public:
    CameraCullingResult();
    ~CameraCullingResult();
    CameraCullingResult(const CameraCullingResult&) = delete;
    CameraCullingResult& operator=(const CameraCullingResult&) = delete;

    void WaitForJobs();
    bool IsValid() const { return valid; }
    // Caster culling of the camera's shadow-casting lights over the scene's
    // renderers, once the active lights are known.
    void ScheduleShadowCasterJobs(int32_t renderPath);
    // The render nodes of the visible renderers, made once per render.
    void PrepareRenderNodes();

    SceneCullingParameters sceneCulling;
    JobWaitHandle sceneCullingFence;
    // Batches of the last scene cull.
    int32_t sceneCullingBatches = 0;
    // Per renderer list: the indices of the visible entries.
    dynamic_array<int32_t> visibleIndices[kCullingRendererListCount];
    // The visible renderers of the scene list by renderer type, for the
    // types with visible-renderer callbacks.
    dynamic_array<BaseRenderer*> visibleByType[kCullingRendererTypeCount];
    // Visible renderers whose game object wants "OnWillRenderObject".
    dynamic_array<Renderer*> willRenderObject;
    dynamic_array<VisibleRenderer> visibleRenderers;
    Shader* replacementShader = nullptr;
    ShaderTagID replacementTag = 0;
    bool valid = false;
    bool nodesPrepared = false;
    // The lights the camera sees and, per visible renderer, its lights.
    ActiveLights activeLights;
    dynamic_array<LightListRenderer> lightListRenderers{kMemTempJobAlloc};
    RendererLightLists rendererLightLists;
    // The reflection probes as they were when the camera culled.
    dynamic_array<AABB> probeBounds{kMemTempJobAlloc};
    dynamic_array<ReflectionProbeData> probeData{kMemTempJobAlloc};
    ReflectionProbeBlendData defaultProbeBlend{};
    // The shadow range of this render; the loops read it through loopResults.
    ShadowCullData shadowCullData;
    // Per shadow-casting light its caster culling (after shadowCullData:
    // the jobs read it, and this goes first).
    ShadowCasterCulling shadowCasters;
    // Made on first use by Camera::GetSharedRenderData.
    CameraSharedRenderData* sharedRenderData = nullptr;
    // What the render loops read; its render data holds the node queue.
    CullResults loopResults;
};

// The camera's renderer culling of the scene's lists: batches of at least
// 256 renderers (at most 16) and a combine that packs each list's visible
// entries in order, after the dependency; wait on the fence before reading.
void ScheduleListCullingJobs(JobWaitHandle& fence, const JobWaitHandle& dependency,
                             const SceneCullingParameters& scene, CameraCullingResult& results);

// Called with the visible renderers of one type after each cull.
typedef void (*VisibleRenderersCallback)(BaseRenderer* const* renderers, int32_t count, Camera& camera,
                                         const Matrix4x4f& viewMatrix);
void RegisterVisibleRenderersCallback(int32_t rendererType, VisibleRenderersCallback callback);
void UnregisterVisibleRenderersCallback(int32_t rendererType, VisibleRenderersCallback callback);

// Installs the camera's culling and rendering into the camera component.
void InstallCameraRenderSteps();

// The scripts' OnRenderObject receivers: a script is one while it is
// enabled, and every camera render calls them after its halos.
void AddRenderObjectReceiver(ListNode<Behaviour>& node);
void InvokeOnRenderObject();
