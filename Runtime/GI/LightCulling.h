#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/Light.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Geometry/Plane.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstdint>

// One light visible to a camera, or kept for the shadows it may cast into the view.
struct ActiveLight
{
    // Counted; released with the culling results.
    SharedLightData* lightData = nullptr;
    int32_t probeOcclusionIndex = -1;
    int32_t occlusionMaskChannel = -1;
    uint32_t bakeOutput = 0;
    int32_t index = -1;
    uint8_t castsVisibleShadows = 0;
    uint8_t onScreen = 0;
    int32_t lightmappingMode = 0;
    uint32_t cullingMask = 0;
    uint8_t touchesNearPlane = 0;
    uint8_t crossesFarPlane = 0;
    AABB bounds;
    // Viewport units, one per eye.
    Rectf screenRects[2];
    uint8_t stereo = 0;
    uint8_t hasCookie = 0;
    TextureDescription cookieDescription;
    int32_t renderMode = kLightRenderAuto;
    int32_t type = kLightPoint;
    // Centre and radius.
    Vector4f boundingSphere = Vector4f(0, 0, 0, 0);
    Vector3f worldPosition;
    float range = 0.0f;
    float baseImportance = 0.0f;
    uint8_t offscreen = 0;
    float fade = 1.0f;
};

enum ActiveLightGroup : int32_t
{
    kActiveDirectional = 0,
    kActiveOnscreenSpot = 1,
    kActiveOnscreenPoint = 2,
    kActiveOffscreenSpot = 3,
    kActiveOffscreenPoint = 4,
    kActiveLightGroupCount = 5,
};

struct LightCullingInput;

// What a local light's record takes from its hull and the camera's view
// plane; made by the light's culling batch.
struct LightRecordShape
{
    AABB bounds;
    // The smallest view-plane distance of the light's volume.
    float nearest = 0.0f;
    uint8_t touchesNearPlane = 0;
    uint8_t crossesFarPlane = 0;
};

// A camera's active lights: directionals (main light first), on-screen spot,
// on-screen point, offscreen spot, offscreen point. Owns one reference on the
// light data of every record.
class ActiveLights
{
public:
    ActiveLights() = default;
    ~ActiveLights();
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    // Waits for the culling, drops every reference and empties the lists.
    void Release();
    // Waits for the culling and its active-light step.
    void WaitForCulling();

    size_t size() const { return lights.size(); }
    bool empty() const { return lights.empty(); }
    const ActiveLight& operator[](size_t i) const { return lights[i]; }
    int32_t GetGroupStart(int32_t group) const;
    int32_t GetOnscreenCount() const { return GetGroupStart(kActiveOffscreenSpot); }
    int32_t GetOffscreenCount() const { return counts[kActiveOffscreenSpot] + counts[kActiveOffscreenPoint]; }

    dynamic_array<ActiveLight> lights{kMemTempJobAlloc};
    // Identity 0..n-1 after culling.
    dynamic_array<int32_t> indexMap = dynamic_array<int32_t>(kMemTempJobAlloc);
    int32_t counts[kActiveLightGroupCount] = {};
    uint8_t hasMainLight = 0;
    uint8_t hasShadowCastingLights = 0;
    uint8_t usesShadowMask = 0;

    // Culling jobs, their combine and the active-light step; empty when none ran.
    JobWaitHandle fence;
    // The culling's input block while the jobs run.
    LightCullingInput* pending = nullptr;
    // Batches of the last culling and the size of its smallest.
    int32_t batchCount = 0;
    int32_t smallestBatch = 0;
};

constexpr int32_t kShadowRegionPlanes = 0;
constexpr int32_t kShadowRegionSphere = 1;

// What light culling reads of a camera's culling.
struct LightCullingParameters
{
    Plane planes[6];
    int32_t planeCount = 6;
    Vector3f viewDirection = Vector3f(0, 0, 1);
    Vector3f position;
    float nearDistance = 0.3f;
    float farDistance = 1000.0f;
    float projectionNear = 0.3f;
    float shadowDistance = 0.0f;
    // Planes (the culling planes unless set) or a sphere with an inner radius.
    int32_t shadowRegionKind = kShadowRegionPlanes;
    Plane shadowPlanes[6];
    int32_t shadowPlaneCount = 0;
    Vector3f shadowSphereCenter;
    float shadowSphereRadius = 0.0f;
    float shadowSphereInnerRadius = 0.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneMask = ~uint64_t(0);
    bool stereo = false;
    Matrix4x4f eyeViewProjection[2];
    // The camera's culling work the light jobs follow.
    JobWaitHandle dependency;
};

// The per-camera block the culling jobs work on; job-temporary.
struct LightCullingInput
{
    LightCullingParameters parameters;
    // Counted references, released when the block is freed.
    dynamic_array<SharedLightData*> lights{kMemTempJobAlloc};
    // Filled by each light's batch, unless callbacks are registered: they
    // are handed the input before the batches run.
    dynamic_array<Sphere> spheres{kMemTempJobAlloc};
    dynamic_array<uint8_t> castsFullShadows = dynamic_array<uint8_t>(kMemTempJobAlloc);
    bool spheresFromBatches = false;
    // Resolved on the main thread: the active-light step may run on a worker.
    // Set only for the lights that have a cookie texture.
    dynamic_array<TextureDescription> cookies{kMemTempJobAlloc};
    // Two per light: eye 0, eye 1.
    dynamic_array<Rectf> screenRects{kMemTempJobAlloc};
    // Per light, set by its batch: which part of the results its record
    // goes to (none when dropped) and its fade.
    dynamic_array<uint8_t> placements = dynamic_array<uint8_t>(kMemTempJobAlloc);
    dynamic_array<float> fades = dynamic_array<float>(kMemTempJobAlloc);
    dynamic_array<LightRecordShape> shapes{kMemTempJobAlloc};
    // The view plane: the view direction through the camera position.
    Plane viewPlane;
    float farDistance = 0.0f;
    bool shadowsPossible = false;
    uint32_t cullingMask = 0;
    // What the callbacks added, per type (0 spot, 1 point).
    dynamic_array<ActiveLight> callbackLights[2]{dynamic_array<ActiveLight>(kMemTempJobAlloc),
                                                 dynamic_array<ActiveLight>(kMemTempJobAlloc)};
    int32_t callbackCounts[2] = {};

    // Batch ranges and their per-batch counts.
    int32_t batchCount = 0;
    int32_t batchStart[16] = {};
    int32_t batchSize[16] = {};
    // Each batch's lights per placement, then the first result slot of each:
    // the active-light step fills every batch's records in place.
    int32_t batchPlaced[16][6] = {};
    int32_t batchFirstSlot[16][6] = {};
    uint8_t batchUsesShadowMask[16] = {};
    ActiveLights* output = nullptr;

    ~LightCullingInput();
};

// May append records to output (each with a reference it owns, given up to
// the results) and must add what it appended to count.
typedef void (*LightCullingCallback)(const LightCullingInput& input, ActiveLights& results,
                                     dynamic_array<ActiveLight>& output, int32_t& count, int32_t lightType);
typedef void (*LightCullingCallbackWithData)(void* userData, const LightCullingInput& input, ActiveLights& results,
                                             dynamic_array<ActiveLight>& output, int32_t& count, int32_t lightType);
constexpr int32_t kMaxLightCullingCallbacks = 65;
// False when all slots are taken.
bool RegisterLightCullingCallback(LightCullingCallback callback);
bool RegisterLightCullingCallbackWithData(LightCullingCallbackWithData callback, void* userData);
void UnregisterLightCullingCallback(LightCullingCallback callback);
void UnregisterLightCullingCallbackWithData(LightCullingCallbackWithData callback, void* userData);

// Culls the enabled lights of the light manager against a camera into
// results, which must be empty. Lights are tested on the job system; the
// local records are added by a step that follows the jobs (results.fence).
void CullLights(const LightCullingParameters& parameters, ActiveLights& results);
// The same over a given light list (tests, benchmarks).
void CullLightList(const LightCullingParameters& parameters, Light* const* lights, size_t count, ActiveLights& results);
// The step the camera runs after the culling jobs, on the calling thread:
// the local records in group order. With workers the same step runs as one
// job per culling batch, each filling its lights' records in place.
void AddLocalActiveLights(LightCullingInput& input, ActiveLights& results);

// (0.3 r + 0.59 g + 0.11 b) x intensity of the authored colour.
float ComputeLightBaseImportance(const SharedLightData& light);
// The screen rectangle of a point or spot light for one eye; false (and a
// zero rectangle) when nothing of it projects.
bool ComputeLightScreenRect(const SharedLightData& light, const Matrix4x4f& viewProjection,
                            const Vector3f& viewDirection, float nearPlaneDistance, Rectf& outRect);
bool LightTouchesShadowRegion(const LightCullingParameters& parameters, const AABB& bounds);
// The pyramid of a spot light: apex then the four corners at its range.
void GetSpotLightPyramid(const SharedLightData& light, Vector3f outPoints[5]);
