#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GI/RendererLightLists.h"
#include "Runtime/Services/Geometry/Plane.h"
#include "Runtime/Services/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cstdint>

class Camera;
class Shader;
struct SceneCullingParameters;
struct SharedLightData;

constexpr int32_t kShadowCullPlaneCount = 6;
constexpr int32_t kMaxCasterCullingPlanes = 10;
constexpr int32_t kCasterRendererListCount = 5;
constexpr int32_t kMinCastersPerBatch = 4096;
constexpr int32_t kMinRenderersPerCullBatch = 256;

// A camera's frustum as shadows see it: limited to the shadow distance, with
// the culling sphere of sphere-fit shadows and the layer cull distances.
// Made per camera per cull; the shadow-map set-up copies it whole.
struct ShadowCullingContext
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f cullingClipToWorld;
    // The camera's own view-projection, or a standard perspective when its
    // projection is oblique or custom.
    Matrix4x4f cullingViewProjection;
    // The camera's world-to-clip matrix.
    Matrix4x4f worldToClip;
    Matrix4x4f eyeWorldToClip[2];
    Matrix4x4f standardProjection;
    Matrix4x4f worldToCamera;
    uint32_t cullingMask = 0;
    Vector3f cameraPosition;
    // Unit; zero when the camera matrix has no z axis.
    Vector3f viewDirection;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    uint8_t stereo = 0;
    uint8_t orthographic = 0;
    float orthographicSize = 0.0f;
    int32_t viewportHeightPixels = 0;
    // The view-direction distance of the camera position: planar layer
    // distances count from it.
    float farPlaneBase = 0.0f;
    // Left, right, bottom, top, near, far: far at the camera's far distance,
    // then far at the shadow distance.
    Plane cameraPlanes[kShadowCullPlaneCount];
    Plane shadowPlanes[kShadowCullPlaneCount];
    Vector3f sphereCenter;
    float sphereRadius = 0.0f;
    float sphereRadiusSquared = 0.0f;
    uint8_t useSphereCulling = 0;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float fieldOfView = 0.0f;
    float aspect = 1.0f;
    float shadowDistanceRatio = 0.0f;
    float layerCullDistances[32] = {};
    uint8_t sphericalLayerCulling = 0;
    Shader* replacementShader = nullptr;
    ShaderTagID replacementTag = 0;
    const SceneCullingParameters* sceneCulling = nullptr;
};

// What the context is built from: a camera's values.
struct ShadowCullingCamera
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f eyeWorldToClip[2];
    bool stereo = false;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float projectionNear = 0.3f;
    float projectionFar = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    float layerCullDistances[32] = {};
    bool sphericalLayerCulling = false;
};

// distance: min(camera far, the quality shadow distance). projectionMode 1
// (sphere fit) sets up the culling sphere.
void SetupShadowCullingContext(const ShadowCullingCamera& camera, Shader* replacementShader,
                               ShaderTagID replacementTag, const SceneCullingParameters* scene,
                               int32_t projectionMode, ShadowCullingContext& out, float shadowDistance);
void SetupShadowCullingContext(const Camera& camera, Shader* replacementShader, ShaderTagID replacementTag,
                               const SceneCullingParameters* scene, int32_t projectionMode,
                               ShadowCullingContext& out, float shadowDistance);

// Planes that bound what can cast a shadow into the camera's frustum: the
// frustum planes facing the light and the planes through its silhouette
// edges. lightVector is the direction of a directional light, else its
// position. Corners of edges are scaled from the camera by the ratios
// (perspective only). At most 10 planes.
void MakeCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[kShadowCullPlaneCount],
                             const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, int32_t lightType,
                             const Vector3f& lightVector, Plane outPlanes[kMaxCasterCullingPlanes],
                             int32_t& outCount, const bool skip[kShadowCullPlaneCount], float nearRatio,
                             float farRatio);
// The plane through the edge the two camera planes share; a directional
// light's plane holds its direction, a local light's its position.
void AddEdgePlane(bool orthographic, int32_t planeA, int32_t planeB, const Plane cameraPlanes[kShadowCullPlaneCount],
                  const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, int32_t lightType,
                  const Vector3f& lightVector, float nearRatio, float farRatio,
                  Plane outPlanes[kMaxCasterCullingPlanes], int32_t& outCount);

// Grows the box (minimum, maximum) by each of the count boxes; empty boxes
// (minimum +infinity) add nothing.
void MergeCasterBounds(const Vector3f* batchMin, const Vector3f* batchMax, int32_t count, Vector3f& inOutMin,
                       Vector3f& inOutMax);

// 1 when the shadow mask is in use and the light has an occlusion-mask
// channel, otherwise 1 when it is not lit at run time only.
int32_t LightUsesBakedShadows(const SharedLightData& light, bool shadowMask);

// One list of renderers the casters are culled from.
struct CasterRendererList
{
    const AABB* bounds = nullptr;
    const struct SceneNode* nodes = nullptr;
    int32_t count = 0;
};

// The scene's renderer lists and the camera's culling.
struct CasterCullingInput
{
    const ShadowCullingContext* context = nullptr;
    CasterRendererList lists[kCasterRendererListCount];
    uint64_t sceneMask = ~uint64_t(0);
    // Current LOD masks of the camera; null without LOD data.
    const uint8_t* lodMasks = nullptr;
    int32_t lodMaskCount = 0;
    int32_t renderPath = 1;
};

// The culling planes and caster output of one shadow-casting light.
struct LightCasterCulling
{
    // Counted, released with the record.
    SharedLightData* light = nullptr;
    // Index of the light in the camera's active lights.
    int32_t activeIndex = -1;
    Plane planes[kMaxCasterCullingPlanes];
    int32_t planeCount = 0;
    uint32_t cullingMask = 0;
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    ShadowCasterContext casterContext;
    // Per renderer list: the visible casters' indices, packed.
    dynamic_array<int32_t> visible[kCasterRendererListCount];
    int32_t batchCounts[kCasterRendererListCount] = {};
    // The caster bounds; empty (+infinity, -infinity) when nothing casts.
    Vector3f casterMin;
    Vector3f casterMax;
    // The light's own volume filter (lights culled late): spot planes or the
    // point sphere.
    bool volumeFilter = false;
    // The lists the jobs read: copied, so the caller's input may go.
    CasterCullingInput input;
    JobWaitHandle fence;

    LightCasterCulling();
    ~LightCasterCulling();
    LightCasterCulling(const LightCasterCulling&) = delete;
    LightCasterCulling& operator=(const LightCasterCulling&) = delete;

    void WaitForJobs();
    bool HasCasters() const;
};

// The caster culling of every shadow-casting light a camera sees.
class ShadowCasterCulling
{
public:
    ShadowCasterCulling() = default;
    ~ShadowCasterCulling() { Release(); }
    ShadowCasterCulling(const ShadowCasterCulling&) = delete;
    ShadowCasterCulling& operator=(const ShadowCasterCulling&) = delete;

    // Adds a light (one reference taken); call before scheduling.
    LightCasterCulling& AddLight(SharedLightData& light, int32_t activeIndex);
    void WaitForJobs();
    void Release();
    size_t size() const { return m_Lights.size(); }
    LightCasterCulling& operator[](size_t i) { return *m_Lights[i]; }
    const LightCasterCulling& operator[](size_t i) const { return *m_Lights[i]; }
    // The light's record, or null.
    LightCasterCulling* Find(const SharedLightData* light);

private:
    dynamic_array<LightCasterCulling*> m_Lights{kMemTempJobAlloc};
};

// Copies the camera's culling into the light's record and builds its planes.
void PrepareLightCasterCulling(const CasterCullingInput& input, LightCasterCulling& light);
// The caster culling of the first lightCount lights of results as jobs:
// batches of at least 4,096 renderers per list (at most 16) and a combine
// that packs the indices and merges the bounds.
void ScheduleCasterCulling(int32_t lightCount, const CasterCullingInput& input, ShadowCasterCulling& results);
// The same for the lights from first to end, each also filtered by its own
// volume (spot pyramid, point sphere).
void ScheduleCasterCullingForLateLights(int32_t first, int32_t end, bool volumeFilter, const CasterCullingInput& input,
                                        ShadowCasterCulling& results);
