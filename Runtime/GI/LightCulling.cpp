#include "Runtime/GI/LightCulling.h"

#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
struct CullingCallbackSlot
{
    LightCullingCallback plain;
    LightCullingCallbackWithData withData;
    void* userData;
};

dynamic_array<CullingCallbackSlot> s_Callbacks{kMemCulling};

constexpr int32_t kMinLightsPerBatch = 16;

// Where a local light's record goes; the results hold them in the order
// on-screen spot, on-screen point, then offscreen spot (visible ones that
// project to nothing first), offscreen point.
enum LightPlacement : uint8_t
{
    kPlacedOnscreenSpot = 0,
    kPlacedOnscreenPoint = 1,
    kPlacedEmptySpot = 2,
    kPlacedEmptyPoint = 3,
    kPlacedOffscreenSpot = 4,
    kPlacedOffscreenPoint = 5,
    kPlacementCount = 6,
    kNotPlaced = 0xFF,
};

inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Sutherland-Hodgman against one plane: keeps the side where the distance is
// not negative. out holds at least count + 1 points.
int ClipPolygon(const Vector3f* in, int count, const Plane& plane, Vector3f* out)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = plane.GetDistanceToPoint(a);
        const float db = plane.GetDistanceToPoint(b);
        if (da >= 0.0f)
            out[written++] = a;
        if ((da >= 0.0f) != (db >= 0.0f))
        {
            const float t = da / (da - db);
            out[written++] = Vector3f(Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t));
        }
    }
    return written;
}

struct ScreenBounds
{
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
};

inline void AddProjectedPoint(const Vector3f& point, const Matrix4x4f& viewProjection, ScreenBounds& bounds)
{
    const Vector4f p = viewProjection.MultiplyVector4(Vector4f(point.x, point.y, point.z, 1.0f));
    if (!(p.w > 0.0f))
        return;
    const float x = std::clamp(p.x / p.w, -1.0f, 1.0f);
    const float y = std::clamp(p.y / p.w, -1.0f, 1.0f);
    bounds.minX = std::min(bounds.minX, x);
    bounds.minY = std::min(bounds.minY, y);
    bounds.maxX = std::max(bounds.maxX, x);
    bounds.maxY = std::max(bounds.maxY, y);
}

void AddClippedFace(const Vector3f* face, int count, const Plane& nearPlane, const Matrix4x4f& viewProjection,
                    ScreenBounds& bounds)
{
    Vector3f clipped[8];
    const int n = ClipPolygon(face, count, nearPlane, clipped);
    for (int i = 0; i < n; ++i)
        AddProjectedPoint(clipped[i], viewProjection, bounds);
}

// With every corner of the hull on the near plane's kept side no face is
// cut, and the faces' points are the corners themselves: each is projected
// once instead of once per face it belongs to. min and max do not depend on
// the order and skip NaN alike: the same rectangle.
bool AddUnclippedHull(const Vector3f* corners, int count, const Plane& nearPlane, const Matrix4x4f& viewProjection,
                      ScreenBounds& bounds)
{
    for (int i = 0; i < count; ++i)
        if (!(nearPlane.GetDistanceToPoint(corners[i]) >= 0.0f))
            return false;
    for (int i = 0; i < count; ++i)
        AddProjectedPoint(corners[i], viewProjection, bounds);
    return true;
}

// std::fmin and std::fmax as the C library computes them (the second value on
// a tie, the other one when one is NaN), inline: the library calls were a
// tenth of each record's fill.
inline float LightBoundsMin(float a, float b)
{
    return (a < b || b != b) ? a : b;
}

inline float LightBoundsMax(float a, float b)
{
    return (a > b || b != b) ? a : b;
}

inline Vector3f LightBoundsMin(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(LightBoundsMin(a.x, b.x), LightBoundsMin(a.y, b.y), LightBoundsMin(a.z, b.z));
}

inline Vector3f LightBoundsMax(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(LightBoundsMax(a.x, b.x), LightBoundsMax(a.y, b.y), LightBoundsMax(a.z, b.z));
}

float ViewPlaneDistance(const Plane& viewPlane, const Vector3f& p)
{
    return viewPlane.GetDistanceToPoint(p);
}

// spotPyramid: the light's pyramid when it is a spot light.
bool ComputeLightHullScreenRect(const SharedLightData& light, const Vector3f* spotPyramid,
                                const Matrix4x4f& viewProjection, const Vector3f& viewDirection,
                                float nearPlaneDistance, Rectf& outRect)
{
    // The near plane ε in front of the projection's, so that faces touching it still project.
    const float range = light.GetEffectiveRange();
    const float epsilon = 1e-4f * (range + std::fabs(nearPlaneDistance));
    const Plane nearPlane(viewDirection.x, viewDirection.y, viewDirection.z, -(nearPlaneDistance + epsilon));
    ScreenBounds bounds;
    if (light.type == kLightSpot)
    {
        const Vector3f* p = spotPyramid;
        if (!AddUnclippedHull(p, 5, nearPlane, viewProjection, bounds))
        {
            const Vector3f quad[4] = {p[1], p[2], p[3], p[4]};
            AddClippedFace(quad, 4, nearPlane, viewProjection, bounds);
            for (int i = 0; i < 4; ++i)
            {
                const Vector3f triangle[3] = {p[0], p[1 + i], p[1 + (i + 1) % 4]};
                AddClippedFace(triangle, 3, nearPlane, viewProjection, bounds);
            }
        }
    }
    else
    {
        const Vector3f c = light.localToWorld.GetPosition();
        Vector3f k[8];
        for (int i = 0; i < 8; ++i)
            k[i] = c + Vector3f((i & 1) ? range : -range, (i & 2) ? range : -range, (i & 4) ? range : -range);
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        if (!AddUnclippedHull(k, 8, nearPlane, viewProjection, bounds))
            for (const auto& f : kFaces)
            {
                const Vector3f quad[4] = {k[f[0]], k[f[1]], k[f[2]], k[f[3]]};
                AddClippedFace(quad, 4, nearPlane, viewProjection, bounds);
            }
    }
    if (!(bounds.maxX > bounds.minX) || !(bounds.maxY > bounds.minY))
    {
        outRect = Rectf();
        return false;
    }
    outRect = Rectf((bounds.minX + 1.0f) * 0.5f, (bounds.minY + 1.0f) * 0.5f, (bounds.maxX - bounds.minX) * 0.5f,
                    (bounds.maxY - bounds.minY) * 0.5f);
    return true;
}

void FillLocalRecord(const LightCullingInput& input, int32_t lightIndex, bool onScreen, float fade,
                     ActiveLight& record);

// spotPyramid: the light's pyramid when it is a spot light.
void ComputeLightRecordShape(const LightCullingInput& input, const SharedLightData& light, const Sphere& sphere,
                             const Vector3f* spotPyramid, LightRecordShape& shape);

// The culling sphere (the cone's bounding sphere for a spot light) and the
// full-shadows byte of local light i.
void FillLightSphere(LightCullingInput& input, size_t i)
{
    const SharedLightData& data = *input.lights[i];
    const float radius = data.type == kLightSpot ? data.range * data.spotInverseCosine : data.range;
    input.spheres[i] = Sphere(data.localToWorld.GetPosition(), radius);
    input.castsFullShadows[i] = data.shadows.type != kShadowNone && data.shadows.strength >= 1.0f;
}

// The active-light step reads lines of each light that a culling batch read
// last, most often on another thread: loaded a few lights ahead.
constexpr int32_t kFillPrefetchDistance = 4;

[[gnu::always_inline]] inline void PrefetchLightData(const SharedLightData* light)
{
    const char* bytes = reinterpret_cast<const char*>(light);
    __builtin_prefetch(bytes);
    __builtin_prefetch(bytes + 64);
    __builtin_prefetch(bytes + offsetof(LightValues, localToWorld));
    __builtin_prefetch(bytes + offsetof(LightValues, localToWorld) + sizeof(Matrix4x4f) - 1);
}

void LightCullingJob(void* userData, uint32_t batch)
{
    LightCullingInput& input = *static_cast<LightCullingInput*>(userData);
    const LightCullingParameters& parameters = input.parameters;
    const int32_t begin = input.batchStart[batch];
    const int32_t end = begin + input.batchSize[batch];
    int32_t placed[kPlacementCount] = {};
    const int32_t eyeCount = parameters.stereo ? 2 : 1;
    for (int32_t i = begin; i < end; ++i)
    {
        if (input.spheresFromBatches)
            FillLightSphere(input, size_t(i));
        const Sphere& sphere = input.spheres[size_t(i)];
        const float d = DistanceBehindPlanes(sphere.m_Center, parameters.planes, parameters.planeCount);
        const float r = sphere.m_Radius;
        Rectf* rects = input.screenRects.data() + size_t(i) * 2;
        rects[0] = rects[1] = Rectf();
        const SharedLightData& light = *input.lights[size_t(i)];
        const uint8_t isPoint = light.type == kLightSpot ? 0 : 1;
        uint8_t placement = kNotPlaced;
        // Computed once for the rectangles and the record.
        Vector3f pyramid[5];
        if (!isPoint && d < 2.0f * r)
            GetSpotLightPyramid(light, pyramid);
        if (d < r)
        {
            uint32_t mask = 0;
            for (int32_t eye = 0; eye < eyeCount; ++eye)
                if (ComputeLightHullScreenRect(light, pyramid, parameters.eyeViewProjection[eye],
                                               parameters.viewDirection, parameters.projectionNear - input.viewPlane.d,
                                               rects[eye]))
                    mask |= 1u << eye;
            // A visible light that projects to nothing is kept offscreen at full fade.
            placement = uint8_t((mask != 0 ? kPlacedOnscreenSpot : kPlacedEmptySpot) + isPoint);
            input.fades[size_t(i)] = 1.0f;
        }
        else if (d < 2.0f * r)
        {
            input.fades[size_t(i)] = 1.0f - (d - r) / r;
            placement = uint8_t(kPlacedOffscreenSpot + isPoint);
        }
        input.placements[size_t(i)] = placement;
        if (placement != kNotPlaced)
        {
            ++placed[placement];
            ComputeLightRecordShape(input, light, sphere, isPoint ? nullptr : pyramid, input.shapes[size_t(i)]);
        }
    }
    std::copy(placed, placed + kPlacementCount, input.batchPlaced[batch]);
}

// Gives each batch its first result slot per placement, copies in what the
// callbacks made and stores the group counts; the results were reserved for
// all of it before the jobs.
void PlaceLocalActiveLights(LightCullingInput& input, ActiveLights& results)
{
    auto placeAll = [&](int32_t placement, size_t& slot)
    {
        for (int32_t b = 0; b < input.batchCount; ++b)
        {
            input.batchFirstSlot[b][placement] = int32_t(slot);
            slot += size_t(input.batchPlaced[b][placement]);
        }
    };
    size_t slot = results.lights.size();
    size_t callbackSlot[2];
    for (int32_t typeSlot = 0; typeSlot < 2; ++typeSlot)
    {
        const size_t before = slot;
        placeAll(kPlacedOnscreenSpot + typeSlot, slot);
        callbackSlot[typeSlot] = slot;
        slot += input.callbackLights[typeSlot].size();
        results.counts[kActiveOnscreenSpot + typeSlot] = int32_t(slot - before);
    }
    for (int32_t typeSlot = 0; typeSlot < 2; ++typeSlot)
    {
        const size_t before = slot;
        placeAll(kPlacedEmptySpot + typeSlot, slot);
        placeAll(kPlacedOffscreenSpot + typeSlot, slot);
        results.counts[kActiveOffscreenSpot + typeSlot] = int32_t(slot - before);
    }
    results.lights.resize_uninitialized(slot);
    // Callback records: the results take their own reference.
    for (int32_t typeSlot = 0; typeSlot < 2; ++typeSlot)
        for (const ActiveLight& record : input.callbackLights[typeSlot])
        {
            results.lights[callbackSlot[typeSlot]++] = record;
            if (record.lightData != nullptr)
                record.lightData->AddRef();
        }
}

// One batch's lights into the slots PlaceLocalActiveLights gave it; each
// record takes over the input's reference on its light.
void FillLocalActiveLights(LightCullingInput& input, ActiveLights& results, int32_t batch)
{
    const int32_t begin = input.batchStart[batch];
    const int32_t end = begin + input.batchSize[batch];
    int32_t slots[kPlacementCount];
    std::copy(input.batchFirstSlot[batch], input.batchFirstSlot[batch] + kPlacementCount, slots);
    ActiveLight* records = results.lights.data();
    uint8_t usesShadowMask = 0;
    for (int32_t i = begin; i < end; ++i)
    {
        if (i + kFillPrefetchDistance < end && input.placements[size_t(i + kFillPrefetchDistance)] != kNotPlaced)
            PrefetchLightData(input.lights[size_t(i + kFillPrefetchDistance)]);
        const uint8_t placement = input.placements[size_t(i)];
        if (placement == kNotPlaced)
            continue;
        ActiveLight& record = records[slots[placement]++];
        FillLocalRecord(input, i, placement <= kPlacedOnscreenPoint, input.fades[size_t(i)], record);
        usesShadowMask |= (record.bakeOutput & (1u << 3)) != 0 ? 1 : 0;
        input.lights[size_t(i)] = nullptr;
    }
    input.batchUsesShadowMask[batch] = usesShadowMask;
}

void FinishLocalActiveLights(LightCullingInput& input, ActiveLights& results)
{
    for (int32_t b = 0; b < input.batchCount; ++b)
        if (input.batchUsesShadowMask[b] != 0)
            results.usesShadowMask = 1;
    for (const dynamic_array<ActiveLight>& list : input.callbackLights)
        for (const ActiveLight& record : list)
            if ((record.bakeOutput & (1u << 3)) != 0)
                results.usesShadowMask = 1;
    results.indexMap.resize_uninitialized(results.lights.size());
    for (size_t i = 0; i < results.lights.size(); ++i)
        results.indexMap[i] = int32_t(i);
}

void LightCullingCombine(void* userData)
{
    LightCullingInput& input = *static_cast<LightCullingInput*>(userData);
    PlaceLocalActiveLights(input, *input.output);
}

void FillLocalActiveLightsJob(void* userData, uint32_t batch)
{
    LightCullingInput& input = *static_cast<LightCullingInput*>(userData);
    FillLocalActiveLights(input, *input.output, int32_t(batch));
}

void FinishLocalActiveLightsJob(void* userData)
{
    LightCullingInput& input = *static_cast<LightCullingInput*>(userData);
    FinishLocalActiveLights(input, *input.output);
}

bool LightHasCookieTexture(const SharedLightData& light)
{
    return light.hasCookie && light.cookie != 0;
}

TextureDescription CookieDescription(const SharedLightData& light)
{
    const Texture* cookie = nullptr;
    if (LightHasCookieTexture(light))
        cookie = dynamic_cast<const Texture*>(ResolveInstanceID(light.cookie));
    return cookie != nullptr ? GetTextureDescription(cookie, false) : TextureDescription();
}

// takeReference: false where the record is to take over a reference held
// already. cookie: null for none.
void FillCommonRecord(ActiveLight& record, SharedLightData& light, const TextureDescription* cookie, bool takeReference)
{
    if (takeReference)
        light.AddRef();
    record.lightData = &light;
    record.probeOcclusionIndex = light.probeOcclusionIndex;
    record.occlusionMaskChannel = light.occlusionMaskChannel;
    record.bakeOutput = light.GetBakeOutput();
    record.index = -1;
    record.lightmappingMode = GetLightmapModeForRender(light);
    record.cullingMask = light.cullingMask;
    record.hasCookie = light.hasCookie;
    if (cookie != nullptr)
        record.cookieDescription = *cookie;
    else
        record.cookieDescription = TextureDescription();
    record.renderMode = light.renderMode;
    record.type = light.type;
    record.baseImportance = ComputeLightBaseImportance(light);
    record.worldPosition = light.localToWorld.GetPosition();
    record.range = light.GetEffectiveRange();
}

void ComputeShadowFlag(const LightCullingInput& input, ActiveLight& record, float nearest)
{
    const LightCullingParameters& parameters = input.parameters;
    record.castsVisibleShadows = 0;
    if (!(nearest < parameters.shadowDistance) || !input.shadowsPossible)
        return;
    record.castsVisibleShadows = record.onScreen;
    if (record.castsVisibleShadows && parameters.shadowRegionKind == kShadowRegionSphere)
    {
        const Vector3f c(record.boundingSphere.x, record.boundingSphere.y, record.boundingSphere.z);
        const float reach = record.boundingSphere.w + parameters.shadowSphereRadius;
        const bool meets = SqrMagnitude(c - parameters.shadowSphereCenter) <= reach * reach;
        record.castsVisibleShadows = meets && LightTouchesShadowRegion(parameters, record.bounds) ? 1 : 0;
    }
}

// A local record from the culling input; onScreen decides the rectangles.
void FillLocalRecord(const LightCullingInput& input, int32_t lightIndex, bool onScreen, float fade, ActiveLight& record)
{
    SharedLightData& light = *input.lights[size_t(lightIndex)];
    // The record's memory is uninitialised and every field is written below,
    // in place: a default record built first and copied over cost a stack
    // clear and a reload of each line.
    // The input's reference goes with the record (see FillLocalActiveLights).
    FillCommonRecord(record, light, LightHasCookieTexture(light) ? &input.cookies[size_t(lightIndex)] : nullptr, false);
    const Sphere& sphere = input.spheres[size_t(lightIndex)];
    record.boundingSphere = Vector4f(sphere.m_Center.x, sphere.m_Center.y, sphere.m_Center.z, sphere.m_Radius);
    record.onScreen = onScreen ? 1 : 0;
    record.fade = fade;
    record.stereo = input.parameters.stereo ? 1 : 0;
    if (onScreen)
    {
        record.screenRects[0] = input.screenRects[size_t(lightIndex) * 2];
        record.screenRects[1] = input.screenRects[size_t(lightIndex) * 2 + 1];
    }
    else
        record.screenRects[0] = record.screenRects[1] = Rectf();
    const LightRecordShape& shape = input.shapes[size_t(lightIndex)];
    record.bounds = shape.bounds;
    record.touchesNearPlane = shape.touchesNearPlane;
    record.crossesFarPlane = shape.crossesFarPlane;
    if (light.type == kLightSpot && shape.nearest > input.farDistance)
    {
        record.onScreen = 0;
        record.screenRects[0] = record.screenRects[1] = Rectf();
    }
    record.offscreen = record.onScreen ? 0 : 1;
    ComputeShadowFlag(input, record, shape.nearest);
}

void ComputeLightRecordShape(const LightCullingInput& input, const SharedLightData& light, const Sphere& sphere,
                             const Vector3f* spotPyramid, LightRecordShape& shape)
{
    const float nearDistance = input.parameters.nearDistance;
    const Vector3f position = light.localToWorld.GetPosition();
    const float centreDistance = ViewPlaneDistance(input.viewPlane, position);
    if (spotPyramid != nullptr)
    {
        const Vector3f* points = spotPyramid;
        Vector3f lo = points[0], hi = points[0];
        float smallest = ViewPlaneDistance(input.viewPlane, points[0]);
        float largest = smallest;
        for (int p = 1; p < 5; ++p)
        {
            lo = LightBoundsMin(lo, points[p]);
            hi = LightBoundsMax(hi, points[p]);
            const float d = ViewPlaneDistance(input.viewPlane, points[p]);
            smallest = std::min(smallest, d);
            largest = std::max(largest, d);
        }
        shape.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        shape.touchesNearPlane = nearDistance * 1.001f >= smallest ? 1 : 0;
        shape.crossesFarPlane = input.farDistance * 0.999f <= largest ? 1 : 0;
        shape.nearest = std::max(smallest, centreDistance - sphere.m_Radius);
    }
    else
    {
        const float range = light.GetEffectiveRange();
        shape.bounds = AABB(position, Vector3f(range, range, range));
        shape.touchesNearPlane = nearDistance * 1.001f >= centreDistance - range * 1.27f ? 1 : 0;
        shape.crossesFarPlane = input.farDistance * 0.999f <= centreDistance + range * 1.27f ? 1 : 0;
        shape.nearest = centreDistance - sphere.m_Radius;
    }
}

void RunCallbacks(LightCullingInput& input, ActiveLights& results)
{
    for (int32_t typeSlot = 0; typeSlot < 2; ++typeSlot)
    {
        const int32_t type = typeSlot == 0 ? kLightSpot : kLightPoint;
        for (const CullingCallbackSlot& slot : s_Callbacks)
        {
            if (slot.plain != nullptr)
                slot.plain(input, results, input.callbackLights[typeSlot], input.callbackCounts[typeSlot], type);
            else
                slot.withData(slot.userData, input, results, input.callbackLights[typeSlot],
                              input.callbackCounts[typeSlot], type);
        }
    }
}

void AddDirectionalActiveLights(const dynamic_array<Light*>& directionals, ActiveLights& results)
{
    const int32_t main = FindMainLightIndex(directionals.data(), directionals.size());
    auto add = [&](Light* light)
    {
        SharedLightData& data = *light->GetSharedLightData();
        ActiveLight& record = results.lights.emplace_back();
        const TextureDescription cookie = CookieDescription(data);
        FillCommonRecord(record, data, &cookie, true);
        record.castsVisibleShadows = 1;
        record.onScreen = 1;
        const float inf = std::numeric_limits<float>::infinity();
        record.bounds = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
        record.screenRects[0] = record.screenRects[1] = Rectf(0, 0, 1, 1);
        record.offscreen = 0;
        record.fade = 1.0f;
        if (data.shadows.type != kShadowNone)
            results.hasShadowCastingLights = 1;
        if ((record.bakeOutput & (1u << 3)) != 0)
            results.usesShadowMask = 1;
    };
    if (main >= 0)
    {
        add(directionals[size_t(main)]);
        results.hasMainLight = 1;
    }
    for (size_t i = 0; i < directionals.size(); ++i)
        if (int32_t(i) != main)
            add(directionals[i]);
    results.counts[kActiveDirectional] = int32_t(directionals.size());
}
} // namespace

LightCullingInput::~LightCullingInput()
{
    // Lights the results took over are cleared.
    for (SharedLightData* light : lights)
        if (light != nullptr)
            light->Release();
    for (dynamic_array<ActiveLight>& list : callbackLights)
        for (ActiveLight& record : list)
            if (record.lightData != nullptr)
                record.lightData->Release();
}

ActiveLights::~ActiveLights()
{
    Release();
}

void ActiveLights::WaitForCulling()
{
    ::WaitForJobs(fence);
    if (pending != nullptr)
    {
        CORVA_DELETE(pending, kMemTempJobAlloc);
        pending = nullptr;
    }
}

void ActiveLights::Release()
{
    WaitForCulling();
    // Each count is a miss before a locked decrement, and the record that
    // points at it one more (the culling jobs wrote it on other cores):
    // records are loaded two steps ahead, counts one.
    constexpr size_t kAhead = 8;
    const size_t count = lights.size();
    const ActiveLight* records = lights.data();
    for (size_t i = 0; i < count; ++i)
    {
        if (i + 2 * kAhead < count)
            __builtin_prefetch(&records[i + 2 * kAhead].lightData);
        if (i + kAhead < count && records[i + kAhead].lightData != nullptr)
            __builtin_prefetch(&records[i + kAhead].lightData->refCount, 1);
        if (records[i].lightData != nullptr)
            records[i].lightData->Release();
    }
    lights.clear();
    indexMap.clear();
    std::fill(counts, counts + kActiveLightGroupCount, 0);
    hasMainLight = hasShadowCastingLights = usesShadowMask = 0;
    batchCount = smallestBatch = 0;
}

int32_t ActiveLights::GetGroupStart(int32_t group) const
{
    int32_t start = 0;
    for (int32_t g = 0; g < group && g < kActiveLightGroupCount; ++g)
        start += counts[g];
    return start;
}

bool RegisterLightCullingCallback(LightCullingCallback callback)
{
    if (callback == nullptr || s_Callbacks.size() >= size_t(kMaxLightCullingCallbacks))
        return false;
    s_Callbacks.push_back(CullingCallbackSlot{callback, nullptr, nullptr});
    return true;
}

bool RegisterLightCullingCallbackWithData(LightCullingCallbackWithData callback, void* userData)
{
    if (callback == nullptr || s_Callbacks.size() >= size_t(kMaxLightCullingCallbacks))
        return false;
    s_Callbacks.push_back(CullingCallbackSlot{nullptr, callback, userData});
    return true;
}

void UnregisterLightCullingCallback(LightCullingCallback callback)
{
    s_Callbacks.erase(std::remove_if(s_Callbacks.begin(), s_Callbacks.end(),
                                     [&](const CullingCallbackSlot& s) { return s.plain == callback; }),
                      s_Callbacks.end());
}

void UnregisterLightCullingCallbackWithData(LightCullingCallbackWithData callback, void* userData)
{
    s_Callbacks.erase(std::remove_if(s_Callbacks.begin(), s_Callbacks.end(),
                                     [&](const CullingCallbackSlot& s)
                                     { return s.withData == callback && s.userData == userData; }),
                      s_Callbacks.end());
}

float ComputeLightBaseImportance(const SharedLightData& light)
{
    return (0.3f * light.color.r + 0.59f * light.color.g + 0.11f * light.color.b) * light.intensity;
}

void GetSpotLightPyramid(const SharedLightData& light, Vector3f outPoints[5])
{
    const Matrix4x4f& m = light.localToWorld;
    const Vector3f position = m.GetPosition();
    const Vector3f forward = Normalize(m.GetAxisZ());
    const Vector3f right = Normalize(m.GetAxisX());
    const Vector3f up = Normalize(m.GetAxisY());
    const float range = light.GetEffectiveRange();
    const float half = light.spotCotangent != 0.0f ? range / light.spotCotangent : range;
    const Vector3f centre = position + forward * range;
    outPoints[0] = position;
    outPoints[1] = centre - right * half - up * half;
    outPoints[2] = centre + right * half - up * half;
    outPoints[3] = centre + right * half + up * half;
    outPoints[4] = centre - right * half + up * half;
}

bool ComputeLightScreenRect(const SharedLightData& light, const Matrix4x4f& viewProjection,
                            const Vector3f& viewDirection, float nearPlaneDistance, Rectf& outRect)
{
    Vector3f pyramid[5];
    if (light.type == kLightSpot)
        GetSpotLightPyramid(light, pyramid);
    return ComputeLightHullScreenRect(light, pyramid, viewProjection, viewDirection, nearPlaneDistance, outRect);
}

bool LightTouchesShadowRegion(const LightCullingParameters& parameters, const AABB& bounds)
{
    if (parameters.shadowRegionKind == kShadowRegionPlanes)
    {
        const bool own = parameters.shadowPlaneCount > 0;
        return IntersectAABBPlanes(bounds, own ? parameters.shadowPlanes : parameters.planes,
                                   own ? parameters.shadowPlaneCount : parameters.planeCount);
    }
    const float inner = parameters.shadowSphereInnerRadius;
    if (SqrMagnitude(bounds.m_Center - parameters.shadowSphereCenter) < inner * inner)
        return true;
    return IntersectAABBSphere(bounds, Sphere(parameters.shadowSphereCenter, parameters.shadowSphereRadius));
}

void AddLocalActiveLights(LightCullingInput& input, ActiveLights& results)
{
    // With batches their combine has placed them already.
    if (input.batchCount == 0)
        PlaceLocalActiveLights(input, results);
    for (int32_t b = 0; b < input.batchCount; ++b)
        FillLocalActiveLights(input, results, b);
    FinishLocalActiveLights(input, results);
}

namespace
{
// The set-up walk is one thread's chain of misses (light, its data, its
// transform, the transform's hierarchy and its change flags): each link is
// loaded a step ahead of the next, so that every line is in cache when the
// walk reaches its light.
constexpr size_t kLightSetupPrefetchStep = 6;

// Inlined early: a function of prefetches alone counts as without effect,
// and its calls would be dropped.
[[gnu::always_inline]] inline void PrefetchLightsAhead(Light* const* lightList, size_t index, size_t lightCount,
                                                       bool spheresHere)
{
    constexpr size_t step = kLightSetupPrefetchStep;
    if (index + 4 * step < lightCount)
        __builtin_prefetch(lightList[index + 4 * step]);
    if (index + 3 * step < lightCount)
    {
        const Light* ahead = lightList[index + 3 * step];
        const SharedLightData* data = ahead->GetSharedLightData();
        __builtin_prefetch(data);
        __builtin_prefetch(reinterpret_cast<const char*>(data) + 64);
        if (spheresHere)
        {
            __builtin_prefetch(&data->shadows);
            __builtin_prefetch(&data->localToWorld);
        }
        if (const Transform* transform = ahead->GetTransform())
            __builtin_prefetch(transform);
    }
    if (index + 2 * step < lightCount)
        if (const Transform* transform = lightList[index + 2 * step]->GetTransform())
            if (const TransformHierarchy* hierarchy = transform->GetHierarchy())
                __builtin_prefetch(&hierarchy->changedSystems);
    if (index + step < lightCount)
        if (const Transform* transform = lightList[index + step]->GetTransform())
            if (const TransformHierarchy* hierarchy = transform->GetHierarchy())
                if (hierarchy->changedSystems != nullptr && transform->GetHierarchyIndex() >= 0)
                    __builtin_prefetch(&hierarchy->changedSystems[transform->GetHierarchyIndex()]);
}
} // namespace

void CullLightList(const LightCullingParameters& parameters, Light* const* lightList, size_t lightCount,
                   ActiveLights& results)
{
    results.Release();
    if (lightCount == 0 && s_Callbacks.empty())
        return;

    LightCullingInput* input = CORVA_NEW(LightCullingInput, kMemTempJobAlloc)();
    input->parameters = parameters;
    input->output = &results;

    dynamic_array<Light*> directionals(kMemTempJobAlloc);
    // Sized for every light and cut to the local ones after the walk.
    input->lights.resize_uninitialized(lightCount);
    input->spheres.resize_uninitialized(lightCount);
    input->castsFullShadows.resize_uninitialized(lightCount);
    input->cookies.resize_uninitialized(lightCount);
    // Without callbacks nothing reads the spheres before the batches, and
    // each batch computes its own lights': the walk here is the step's
    // serial part, and the sphere wants two more of each light's lines.
    const bool spheresHere = !s_Callbacks.empty();
    input->spheresFromBatches = !spheresHere;
    size_t localCount = 0;
    // Held in locals: through the input block every store would reload them.
    SharedLightData** const locals = input->lights.data();
    TextureDescription* const cookies = input->cookies.data();
    const uint32_t cullingMask = parameters.cullingMask;
    // Scenes carry no culling mask of their own here: every light's has all
    // bits, so only a camera that sees no scene skips them (before their
    // transforms are brought up to date).
    const bool sceneSeen = parameters.sceneMask != 0;
    for (size_t i = 0; i < lightCount && sceneSeen; ++i)
    {
        PrefetchLightsAhead(lightList, i, lightCount, spheresHere);
        Light* light = lightList[i];
        light->EnsureTransformUpToDate();
        SharedLightData* data = light->GetSharedLightData();
        if (!IsLightLitForMask(*data, cullingMask))
            continue;
        switch (data->type)
        {
        case kLightDirectional:
            directionals.push_back(light);
            break;
        case kLightSpot:
        case kLightPoint:
        {
            locals[localCount] = data;
            if (spheresHere)
                FillLightSphere(*input, localCount);
            // Only lights with a cookie have one stored: the fill reads the
            // slot under the same test, and the others' slots were a line
            // per light and a half written each frame.
            if (LightHasCookieTexture(*data))
                cookies[localCount] = CookieDescription(*data);
            ++localCount;
            break;
        }
        default:
            LogReportFormat(kLogModeError, data->ownerInstanceID, "Unsupported light type");
            break;
        }
    }

    // The jobs' references, taken in a pass of their own: a locked add waits
    // for every load before it, and in the walk above that was each light's
    // chain of misses.
    for (size_t i = 0; i < localCount; ++i)
    {
        if (i + 2 * kLightSetupPrefetchStep < localCount)
            __builtin_prefetch(&input->lights[i + 2 * kLightSetupPrefetchStep]->refCount, 1);
        input->lights[i]->AddRef();
    }
    input->lights.resize_uninitialized(localCount);
    input->spheres.resize_uninitialized(localCount);
    input->castsFullShadows.resize_uninitialized(localCount);
    input->cookies.resize_uninitialized(localCount);
    results.lights.reserve(directionals.size() + localCount);
    AddDirectionalActiveLights(directionals, results);

    // Each batch clears its own lights' rectangles; only callbacks, which
    // run before the batches, see them before that.
    if (spheresHere)
        input->screenRects.resize(localCount * 2, Rectf());
    else
        input->screenRects.resize_uninitialized(localCount * 2);
    input->placements.resize_uninitialized(localCount);
    input->fades.resize_uninitialized(localCount);
    input->shapes.resize_uninitialized(localCount);

    input->viewPlane = Plane(parameters.viewDirection.x, parameters.viewDirection.y, parameters.viewDirection.z,
                             -Dot(parameters.viewDirection, parameters.position));
    input->farDistance = parameters.farDistance;
    input->shadowsPossible = parameters.shadowDistance > parameters.nearDistance;
    input->cullingMask = parameters.cullingMask;

    RunCallbacks(*input, results);
    results.lights.reserve(results.lights.size() + localCount + input->callbackLights[0].size() +
                           input->callbackLights[1].size());
    results.indexMap.reserve(results.lights.capacity());

    results.pending = input;
    JobWaitHandle cullingFence;
    if (localCount > 0)
    {
        JobBatchRange ranges[kMaxJobBatchCount];
        input->batchCount = SplitJobBatches(ranges, int32_t(localCount), kMinLightsPerBatch);
        for (int32_t b = 0; b < input->batchCount; ++b)
        {
            input->batchStart[b] = int32_t(ranges[b].start);
            input->batchSize[b] = int32_t(ranges[b].count);
        }
        results.batchCount = input->batchCount;
        results.smallestBatch = int32_t(ranges[input->batchCount - 1].count);
        if (GetJobQueue() != nullptr)
            ScheduleJobForEachDepends(cullingFence, &LightCullingJob, input, uint32_t(input->batchCount),
                                      parameters.dependency, &LightCullingCombine);
        else
        {
            for (int32_t b = 0; b < input->batchCount; ++b)
                LightCullingJob(input, uint32_t(b));
            LightCullingCombine(input);
        }
    }
    if (GetJobQueue() != nullptr && !cullingFence.IsEmpty())
        ScheduleJobForEachDepends(results.fence, &FillLocalActiveLightsJob, input, uint32_t(input->batchCount),
                                  cullingFence, &FinishLocalActiveLightsJob);
    else
        AddLocalActiveLights(*input, results);
}

void CullLights(const LightCullingParameters& parameters, ActiveLights& results)
{
    LightManager* manager = GetLightManager();
    dynamic_array<Light*> lights(kMemTempJobAlloc);
    if (manager != nullptr)
    {
        lights.reserve(manager->GetLightCount());
        for (Light* l = manager->First(); l != manager->End(); l = LightManager::Next(*l))
            lights.push_back(l);
    }
    CullLightList(parameters, lights.data(), lights.size(), results);
}
