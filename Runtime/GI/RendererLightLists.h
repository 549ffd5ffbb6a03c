#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/Services/Geometry/Plane.h"
#include "Runtime/Services/Jobs/JobQueue.h"

#include <cstdint>

class ActiveLights;
struct ActiveLight;
struct VisibleRenderer;

constexpr uint16_t kLightmapIndexNone = 0xFFFF;
constexpr uint16_t kLightmapIndexRealtimeOnly = 0xFFFE;
constexpr uint32_t kLightListOffscreenBit = 1u << 31;

// What the light lists read of one visible renderer.
struct LightListRenderer
{
    AABB worldBounds;
    AABB localBounds;
    Matrix4x4f localToWorld;
    int32_t layer = 0;
    uint16_t lightmapIndex = kLightmapIndexNone;
    uint8_t lightProbeUsage = 0;
    // A material above queue 2500, or a shader without the deferred pass of
    // the path (bit 0 path 2, bit 1 path 3).
    uint8_t forwardMaterials = 0;
};

// Reads the renderers' cached transforms, layers, lightmap and probe use,
// and with deferredPath their materials (only the deferred paths read
// forwardMaterials; it stays 0 otherwise).
void FillLightListRenderers(const VisibleRenderer* renderers, int32_t count, bool deferredPath,
                            dynamic_array<LightListRenderer>& out);

// Per visible renderer its lights by decreasing importance; offsets has one
// value per renderer plus the total, bit 31 marking lists with offscreen lights.
class RendererLightLists
{
public:
    RendererLightLists() = default;
    ~RendererLightLists() { Release(); }
    RendererLightLists(const RendererLightLists&) = delete;
    RendererLightLists& operator=(const RendererLightLists&) = delete;

    void WaitForJobs();
    void Release();

    int32_t GetCount(int32_t renderer) const
    {
        return int32_t((offsets[size_t(renderer) + 1] & ~kLightListOffscreenBit) -
                       (offsets[size_t(renderer)] & ~kLightListOffscreenBit));
    }
    const LightListEntry* GetLights(int32_t renderer) const
    {
        return lights.data() + (offsets[size_t(renderer)] & ~kLightListOffscreenBit);
    }
    bool HasOffscreenLights(int32_t renderer) const
    {
        return (offsets[size_t(renderer)] & kLightListOffscreenBit) != 0;
    }

    dynamic_array<LightListEntry> lights{kMemTempJobAlloc};
    dynamic_array<uint32_t> offsets = dynamic_array<uint32_t>(kMemTempJobAlloc);
    JobWaitHandle fence;
    // The jobs' block while they run.
    struct LightListSchedule* pending = nullptr;
    // Batches of the last schedule.
    int32_t batchCount = 0;
};

struct LightListInputs
{
    // 0, 1 forward; 2, 3 deferred.
    int32_t renderingPath = 1;
    // Graphics-capability level of the device.
    int32_t capabilityLevel = 5;
    JobWaitHandle dependency;
};

// Nothing happens without renderers or active lights. renderers and lights
// must stay until the fence is done.
void ScheduleRendererLightLists(const LightListInputs& inputs, const LightListRenderer* renderers, int32_t count,
                                const ActiveLights& lights, RendererLightLists& output);
bool RendererNeedsLightList(const LightListInputs& inputs, const ActiveLights& lights,
                            const LightListRenderer& renderer);
void AddLightToRendererList(const ActiveLights& lights, const Vector3f& rendererCentre, int32_t lightIndex,
                            dynamic_array<LightListEntry>& entries);
bool SpotLightMissesRenderer(const ActiveLight& light, uint32_t layerBit, bool lightmapped, const AABB& worldBounds,
                             const AABB& localBounds, const Matrix4x4f& localToWorld);

// Shadow-caster records and tests.
enum ShadowCasterFlags : uint32_t
{
    kCasterLODMask = (1u << 28) - 1,
    kCasterExcluded = 1u << 29,
    kCasterModeShift = 30,
};

struct ShadowCasterRecord
{
    bool hasSceneRecord = true;
    int32_t layer = 0;
    uint64_t sceneMask = ~uint64_t(0);
    uint32_t cullFlags = 0;
    // Low 16 bits the LOD group, high 16 bits its mask.
    uint32_t lodGroup = 0;
    int32_t group = -1;
    AABB localBounds;
    Matrix4x4f localToWorld;
};

struct ShadowCasterContext
{
    uint32_t layerMask = 0xFFFFFFFFu;
    uint64_t sceneMask = ~uint64_t(0);
    // Current masks of the LOD groups; null without LOD data.
    const uint8_t* lodMasks = nullptr;
    // The light's cull distances per layer (0 no limit).
    int32_t lightType = 1;
    Vector3f lightPosition;
    Vector3f direction = Vector3f(0, 0, 1);
    float lightLayerCullDistances[32] = {};
    // Only casters of group -1.
    bool onlyUngrouped = false;
    // The camera's cull distances (0 no limit).
    Vector3f cameraPosition;
    Vector3f cameraViewDirection = Vector3f(0, 0, 1);
    // The view-direction distance of the camera position.
    float cameraPlaneOffset = 0.0f;
    float cameraLayerCullDistances[32] = {};
    bool sphericalLayerCulling = false;
};

bool IsCasterVisible(const ShadowCasterContext& context, const ShadowCasterRecord& caster);
bool CasterWithinLayerDistance(const ShadowCasterContext& context, const ShadowCasterRecord& caster,
                               const AABB& bounds);
bool CasterInShadowCullDistance(const ShadowCasterContext& context, const ShadowCasterRecord& caster,
                                const AABB& bounds);
// The indices in [begin, end) whose bounds meet the planes, appended to out.
void CullBoundsAgainstPlanes(const AABB* bounds, int32_t begin, int32_t end, const Plane* planes, int32_t planeCount,
                             dynamic_array<int32_t>& out);
// Keeps the listed indices whose bounds meet the planes.
void CullBoundsAgainstPlanes(const AABB* bounds, const Plane* planes, int32_t planeCount,
                             dynamic_array<int32_t>& indices);
// Minimum +infinity, maximum -infinity when nothing is listed.
void UnionOfBounds(const AABB* bounds, const int32_t* indices, int32_t count, Vector3f& outMin, Vector3f& outMax);
