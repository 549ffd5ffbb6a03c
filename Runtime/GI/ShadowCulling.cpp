/*
 * Builds a camera's shadow-culling frustum and finds, for each light, the renderers that can cast
 * shadows into it. SetupShadowCullingContext derives planes and a sphere from the camera;
 * PrepareLightCasterCulling turns them into a light's convex caster volume, and batch jobs test
 * renderer bounds against it. A combine job per renderer list then packs the surviving indices and
 * grows the light's caster bounds. Results sit in the light's record and are complete once its
 * WaitForJobs has returned. The context has to be set up before scheduling, since the light's
 * planes are computed from it at that moment.
 */
#include "Runtime/GI/ShadowCulling.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GI/Light.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The numbering is load-bearing: ShadowCullPlaneAxis computes axis and side from it, and
// MakeCasterCullingPlanes loops over 0 to 3 as the sides and over near to far as the caps.
enum : int32_t
{
    kShadowPlaneLeft = 0,
    kShadowPlaneRight = 1,
    kShadowPlaneBottom = 2,
    kShadowPlaneTop = 3,
    kShadowPlaneNear = 4,
    kShadowPlaneFar = 5,
};

Vector3f ShadowCullClipToWorld(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    const Vector4f p = clipToWorld.MultiplyVector4(Vector4f(clip.x, clip.y, clip.z, 1.0f));
    // A zero w would divide by zero, so such a point keeps its undivided coordinates.
    const float inverse = p.w != 0.0f ? 1.0f / p.w : 1.0f;
    return Vector3f(p.x * inverse, p.y * inverse, p.z * inverse);
}

// The clip-space coordinate a frustum plane pins: axis and value.
void ShadowCullPlaneAxis(int32_t plane, int32_t& axis, float& value)
{
    // Planes come in pairs per axis, the even one at -1: top (3) gives axis 1 and value 1, near
    // (4) gives axis 2 and value -1.
    axis = plane / 2;
    value = (plane % 2) == 0 ? -1.0f : 1.0f;
}

void ShadowCullEmptyBounds(Vector3f& min, Vector3f& max)
{
    // With min above max, the first Min and Max take over the caster's own corners, and merging an
    // untouched slot changes nothing.
    const float infinity = std::numeric_limits<float>::infinity();
    min = Vector3f(infinity, infinity, infinity);
    max = Vector3f(-infinity, -infinity, -infinity);
}

// One renderer list of one light: the batches write their ranges of the
// light's list and their bounds slots; the combine alone sets the count.
struct CasterCullJobData
{
    // Points at the light's own copy of the input, so it stays valid after the caller's struct is
    // gone.
    const CasterCullingInput* input;
    LightCasterCulling* light;
    int32_t list;
    int32_t batchCount;
    // Offsets into both the renderer list and the light's visible list. Batches don't overlap,
    // which lets them write side by side without locks.
    int32_t batchStart[kMaxJobBatchCount];
    int32_t batchSize[kMaxJobBatchCount];
    int32_t batchVisible[kMaxJobBatchCount];
    Vector3f batchMin[kMaxJobBatchCount];
    Vector3f batchMax[kMaxJobBatchCount];
    // The spot pyramid of a late light.
    Plane volumePlanes[kShadowCullPlaneCount];
};

// Narrows casters to the light's own reach: the pyramid for a spot, the range sphere for a point
// light. Other types have no such volume and pass.
bool CasterPassesVolume(const CasterCullJobData& data, const AABB& bounds)
{
    const SharedLightData& light = *data.light->light;
    if (light.type == kLightSpot)
        return IntersectAABBPlanes(bounds, data.volumePlanes, kShadowCullPlaneCount);
    if (light.type == kLightPoint)
        return IntersectAABBSphere(bounds, Sphere(light.localToWorld.GetPosition(), light.range));
    return true;
}

// Runs for one batch, possibly beside the others of its list, so it writes nothing but its own
// range of the visible list and its own count and bounds slots. The frustum planes come first and
// reject a caster before its scene node is read.
void CasterCullBatchJob(void* userData, uint32_t batch)
{
    CasterCullJobData& data = *static_cast<CasterCullJobData*>(userData);
    const CasterRendererList& list = data.input->lists[data.list];
    LightCasterCulling& light = *data.light;
    const ShadowCasterContext& context = light.casterContext;
    OptimizedPlaneBlock blocks[4];
    const int padded = PrepareOptimizedPlanes(light.planes, light.planeCount, blocks);

    const int32_t begin = data.batchStart[batch];
    const int32_t end = begin + data.batchSize[batch];
    // Survivors are packed from the start of the batch's range. Their count can't exceed the batch
    // size, so they don't run into the next batch.
    int32_t* out = light.visible[data.list].data() + begin;
    int32_t count = 0;
    Vector3f min, max;
    ShadowCullEmptyBounds(min, max);
    ShadowCasterRecord record;
    const int32_t lodCount = data.input->lodMaskCount;
    for (int32_t i = begin; i < end; ++i)
    {
        const AABB& bounds = list.bounds[i];
        if (!IntersectAABBOptimizedPlanes(bounds, blocks, padded))
            continue;
        const SceneNode& node = list.nodes[i];
        // The record is reused for the whole batch, so these fields have to be written again for
        // each renderer before the visibility tests read them.
        record.hasSceneRecord = node.renderer != nullptr;
        record.layer = node.layer;
        record.sceneMask = node.sceneCullingMask;
        const uint32_t group = node.flags & SceneNode::kLODGroupIndexMask;
        // A group the camera's selection does not hold is not LOD-culled.
        record.cullFlags = group != 0 && int32_t(group) < lodCount && node.lodMask != 0
                               ? node.flags
                               : node.flags & ~uint32_t(SceneNode::kLODGroupIndexMask);
        // Group in the low 16 bits, LOD mask above: group 3 with mask 2 gives 0x00020003.
        record.lodGroup = (group & 0xFFFFu) | (uint32_t(node.lodMask) << 16);
        if (!IsCasterVisible(context, record) || !CasterWithinLayerDistance(context, record, bounds))
            continue;
        if (light.volumeFilter ? !CasterPassesVolume(data, bounds) : false)
            continue;
        if (!CasterInShadowCullDistance(context, record, bounds))
            continue;
        // Stores the index into the renderer list, not into the batch, so it stays meaningful once
        // the batches are joined.
        out[count++] = i;
        min = Min(min, bounds.m_Center - bounds.m_Extent);
        max = Max(max, bounds.m_Center + bounds.m_Extent);
    }
    // A batch without survivors stores 0 and the inverted empty bounds, which the combine merges
    // without effect.
    data.batchVisible[batch] = count;
    data.batchMin[batch] = min;
    data.batchMax[batch] = max;
}

// Runs after the batches of its list and closes the gaps between their ranges. With starts 0, 64,
// 128 and 10, 5, 8 visible, entries 64-68 move to 10-14, 128-135 move to 15-22, and the list ends
// at 23. The order of indices is kept.
void CasterCullCombineJob(void* userData)
{
    CasterCullJobData* data = static_cast<CasterCullJobData*>(userData);
    LightCasterCulling& light = *data->light;
    MergeCasterBounds(data->batchMin, data->batchMax, data->batchCount, light.casterMin, light.casterMax);
    dynamic_array<int32_t>& visible = light.visible[data->list];
    int32_t total = 0;
    for (int32_t b = 0; b < data->batchCount; ++b)
    {
        const int32_t from = data->batchStart[b];
        // The total can't pass a batch's start, so data moves only towards the front and the
        // forward copy is correct even where ranges overlap. When they are equal, the data is
        // already in place.
        if (from != total)
            std::copy(visible.data() + from, visible.data() + from + data->batchVisible[b], visible.data() + total);
        total += data->batchVisible[b];
    }
    visible.resize_uninitialized(size_t(total));
    // The job data ends here, so nothing may touch it once the combine could have run.
    CORVA_DELETE(data, kMemTempJobAlloc);
}

void ScheduleLightCasterJobs(const CasterCullingInput& callerInput, LightCasterCulling& light, bool volumeFilter)
{
    // Jobs of an earlier run may still read this record's input and write its lists, so they have
    // to finish before either is replaced.
    light.WaitForJobs();
    light.input = callerInput;
    const CasterCullingInput& input = light.input;
    light.volumeFilter = volumeFilter;
    // Fills the planes and the caster context that the batches read and empties the bounds that
    // the combines grow, so it has to precede the first job.
    PrepareLightCasterCulling(input, light);
    // Each list's combine grows the light's bounds: the lists of one light
    // run one after the other, each light's chain beside the others.
    JobWaitHandle previous;
    for (int32_t list = 0; list < kCasterRendererListCount; ++list)
    {
        const int32_t count = input.lists[list].count;
        // Cleared before the count check, so a list that is empty this time doesn't keep the
        // indices of an earlier run.
        light.visible[list].clear();
        if (count <= 0)
            continue;
        // Full length up front, because each batch writes at its own start; the combine cuts it
        // down to the visible count.
        light.visible[list].resize_uninitialized(size_t(count));
        CasterCullJobData* data = CORVA_NEW(CasterCullJobData, kMemTempJobAlloc)();
        data->input = &input;
        data->light = &light;
        data->list = list;
        if (volumeFilter && light.light->type == kLightSpot)
        {
            const SharedLightData& l = *light.light;
            Matrix4x4f viewProjection;
            // The matrices apply in reverse order to a point: world to light space, then the flip
            // from the light's +z forward to the projection's -z, then the projection. The tiny
            // near distance keeps casters close to the lamp.
            viewProjection.SetPerspectiveCotan(l.spotCotangent, 0.0001f, l.range);
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            viewProjection.Multiply(flip);
            viewProjection.Multiply(l.worldToLocal);
            ExtractCullingPlanes(viewProjection, data->volumePlanes);
        }
        JobBatchRange ranges[kMaxJobBatchCount];
        data->batchCount = SplitJobBatches(ranges, count, kMinCastersPerBatch);
        for (int32_t b = 0; b < data->batchCount; ++b)
        {
            data->batchStart[b] = int32_t(ranges[b].start);
            data->batchSize[b] = int32_t(ranges[b].count);
        }
        // Copied out before scheduling, because the combine deletes the data and may do so as soon
        // as it is queued.
        light.batchCounts[list] = data->batchCount;
        if (GetJobQueue() != nullptr)
        {
            JobWaitHandle fence;
            // Waiting on the previous list's fence keeps two combines from growing the same
            // light's bounds at once.
            ScheduleJobForEachDepends(fence, &CasterCullBatchJob, data, uint32_t(data->batchCount), previous,
                                      &CasterCullCombineJob);
            previous = fence;
        }
        else
        {
            // Without a job queue the same steps run here in the same order, and the results are
            // ready on return.
            for (int32_t b = 0; b < data->batchCount; ++b)
                CasterCullBatchJob(data, uint32_t(b));
            CasterCullCombineJob(data);
        }
    }
    // Waiting on the last list's fence covers the whole chain, since each list depends on the one
    // before it.
    light.fence = previous;
}
} // namespace

void SetupShadowCullingContext(const ShadowCullingCamera& camera, Shader* replacementShader,
                               ShaderTagID replacementTag, const SceneCullingParameters* scene,
                               int32_t projectionMode, ShadowCullingContext& out, float shadowDistance)
{
    out.cameraToWorld = camera.cameraToWorld;
    out.worldToCamera = camera.worldToCamera;
    out.worldToClip = camera.worldToClip;
    out.eyeWorldToClip[0] = camera.eyeWorldToClip[0];
    out.eyeWorldToClip[1] = camera.eyeWorldToClip[1];
    out.cullingMask = camera.cullingMask;
    out.cameraPosition = camera.cameraToWorld.GetPosition();
    const Vector3f z = camera.cameraToWorld.GetAxisZ();
    const float length = Magnitude(z);
    // The camera looks down its negative z axis, hence the negative factor, which also normalises.
    // A degenerate axis gives a zero direction instead of a division by almost zero.
    out.viewDirection = length > 1e-5f ? z * (-1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    out.viewportWidth = camera.viewportWidth;
    out.viewportHeight = camera.viewportHeight;
    out.stereo = camera.stereo ? 1 : 0;
    out.orthographic = camera.orthographic ? 1 : 0;
    out.orthographicSize = camera.orthographicSize;
    out.viewportHeightPixels = int32_t(camera.viewportHeight);
    out.farPlaneBase = Dot(out.viewDirection, out.cameraPosition);
    out.cameraNear = camera.nearClip;
    out.cameraFar = camera.farClip;
    out.projectionNear = camera.projectionNear;
    out.projectionFar = camera.projectionFar;
    out.fieldOfView = camera.fieldOfView;
    out.aspect = camera.aspect;
    out.shadowDistance = shadowDistance;
    // Scales a far-plane corner back to the shadow distance: 50 with a far plane of 1000 gives
    // 0.05. PrepareLightCasterCulling passes it on as the far ratio.
    out.shadowDistanceRatio = camera.projectionFar != 0.0f ? shadowDistance / camera.projectionFar : 0.0f;

    out.standardProjection.SetPerspective(camera.fieldOfView, camera.aspect, camera.nearClip, camera.farClip);
    // An oblique or custom projection: its near corners, taken out to the
    // far distance from the camera, miss its far corners. Such a frustum
    // culls casters badly, so a standard perspective stands in for it. An
    // orthographic frustum has parallel edges and is always its own.
    bool irregular = false;
    Matrix4x4f clipToWorld;
    if (!camera.orthographic && camera.nearClip > 0.0f && Matrix4x4f::Invert(camera.worldToClip, clipToWorld))
    {
        // Corners on a regular perspective edge lie on one ray from the camera, so with near 0.5
        // and far 500 the far corner is 1000 times as far out as the near one.
        const float scale = camera.farClip / camera.nearClip;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            const Vector3f nearCorner = ShadowCullClipToWorld(clipToWorld, Vector3f(c[0], c[1], -1.0f));
            const Vector3f farCorner = ShadowCullClipToWorld(clipToWorld, Vector3f(c[0], c[1], 1.0f));
            const Vector3f extrapolated = out.cameraPosition + (nearCorner - out.cameraPosition) * scale;
            const Vector3f pair = farCorner - nearCorner;
            // Both sides are squared, so 0.01 allows a miss of a tenth of the edge's near-to-far
            // length.
            if (SqrMagnitude(extrapolated - farCorner) > 0.01f * SqrMagnitude(pair))
                irregular = true;
        }
    }
    else if (!camera.orthographic)
        irregular = true;
    // Also reached by a perspective camera whose near distance isn't positive or whose matrix
    // can't be inverted, since its corners can't be checked.
    if (irregular)
    {
        out.cullingViewProjection = out.standardProjection;
        out.cullingViewProjection.Multiply(camera.worldToCamera);
    }
    else
        out.cullingViewProjection = camera.worldToClip;
    if (!Matrix4x4f::Invert(out.cullingViewProjection, out.cullingClipToWorld))
        out.cullingClipToWorld.SetIdentity();

    // Only the four side planes survive from the extraction. Near and far are replaced by planes
    // square to the view direction, normals inward: at the origin looking along +z with near 0.5
    // and shadow distance 50, a point at z 20 is 19.5 inside one and 30 inside the other.
    ExtractCullingPlanes(out.cullingViewProjection, out.shadowPlanes);
    const Vector3f& v = out.viewDirection;
    const float along = Dot(v, out.cameraPosition);
    out.shadowPlanes[kShadowPlaneNear] = Plane(v.x, v.y, v.z, -(along + camera.nearClip));
    out.shadowPlanes[kShadowPlaneFar] = Plane(-v.x, -v.y, -v.z, along + shadowDistance);
    // The camera's set differs only in its far plane, which sits at the far clip distance instead
    // of the shadow distance.
    std::copy(out.shadowPlanes, out.shadowPlanes + kShadowCullPlaneCount, out.cameraPlanes);
    out.cameraPlanes[kShadowPlaneFar] = Plane(-v.x, -v.y, -v.z, along + camera.farClip);

    if (projectionMode == 1)
    {
        // The sphere's far end stays at the shadow distance, as p and 1 - p add up to 1. A 90
        // degree view gives p 0.2, so at distance 100 the centre is 20 ahead with radius 80; a
        // wider view moves the centre back towards the camera.
        const float p =
            camera.orthographic ? 0.4f : std::min(std::max(1.0f - camera.fieldOfView / 180.0f, 0.0f), 1.0f) * 0.4f;
        out.sphereCenter = out.cameraPosition + v * (p * shadowDistance);
        out.sphereRadius = (1.0f - p) * shadowDistance;
        out.useSphereCulling = 1;
    }
    else
    {
        out.sphereCenter = out.cameraPosition;
        // Large enough to enclose any ordinary scene, while its square, 1e30, still fits a float.
        out.sphereRadius = 1e15f;
        out.useSphereCulling = 0;
    }
    out.sphereRadiusSquared = out.sphereRadius * out.sphereRadius;

    std::copy(camera.layerCullDistances, camera.layerCullDistances + 32, out.layerCullDistances);
    out.sphericalLayerCulling = camera.sphericalLayerCulling ? 1 : 0;
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
    out.sceneCulling = scene;
}

void SetupShadowCullingContext(const Camera& camera, Shader* replacementShader, ShaderTagID replacementTag,
                               const SceneCullingParameters* scene, int32_t projectionMode,
                               ShadowCullingContext& out, float shadowDistance)
{
    ShadowCullingCamera values;
    values.cameraToWorld = camera.GetCameraToWorldMatrix();
    values.worldToCamera = camera.GetWorldToCameraMatrix();
    values.projection = camera.GetProjectionMatrix();
    values.worldToClip = camera.GetCullingMatrix();
    // Both eyes receive the one culling matrix, also for a stereo camera.
    values.eyeWorldToClip[0] = values.eyeWorldToClip[1] = values.worldToClip;
    values.stereo = camera.IsStereoEnabled();
    values.orthographic = camera.GetOrthographic();
    values.orthographicSize = camera.GetOrthographicSize();
    const Rectf viewport = camera.GetScreenViewportRect();
    values.viewportWidth = viewport.width;
    values.viewportHeight = viewport.height;
    values.nearClip = camera.GetNear();
    values.farClip = camera.GetFar();
    values.projectionNear = camera.GetProjectionNear();
    values.projectionFar = camera.GetProjectionFar();
    values.fieldOfView = camera.GetFov();
    values.aspect = camera.GetAspect();
    values.cullingMask = camera.GetCullingMask();
    for (int32_t i = 0; i < 32; ++i)
        values.layerCullDistances[i] = camera.GetLayerCullDistance(i);
    values.sphericalLayerCulling = camera.GetLayerCullSpherical();
    // Planes, sphere and farPlaneBase are derived inside this call, so the position assigned
    // afterwards changes out.cameraPosition alone.
    SetupShadowCullingContext(values, replacementShader, replacementTag, scene, projectionMode, out, shadowDistance);
    // The transform's position, as the scene culling has it.
    if (scene != nullptr)
        out.cameraPosition = scene->position;
}

// Adds the plane through one frustum edge and the light, which bounds the caster volume where a
// plane facing the light meets one that doesn't. The result faces inward like the camera planes.
void AddEdgePlane(bool orthographic, int32_t planeA, int32_t planeB, const Plane cameraPlanes[kShadowCullPlaneCount],
                  const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, int32_t lightType,
                  const Vector3f& lightVector, float nearRatio, float farRatio,
                  Plane outPlanes[kMaxCasterCullingPlanes], int32_t& outCount)
{
    // Dropping a plane when the array is full only loosens the volume: more casters pass, none is
    // lost.
    if (outCount >= kMaxCasterCullingPlanes)
        return;
    // The edge's two corners: the clip coordinates both planes pin, the
    // third axis at either end.
    int32_t axisA, axisB;
    float valueA, valueB;
    ShadowCullPlaneAxis(planeA, axisA, valueA);
    ShadowCullPlaneAxis(planeB, axisB, valueB);
    // Two planes on one axis are opposite each other and share no edge.
    if (axisA == axisB)
        return;
    // The axes 0, 1 and 2 add up to 3, so left (axis 0) and top (axis 1) leave axis 2.
    const int32_t freeAxis = 3 - axisA - axisB;
    Vector3f ends[2];
    for (int32_t e = 0; e < 2; ++e)
    {
        float clip[3];
        clip[axisA] = valueA;
        clip[axisB] = valueB;
        clip[freeAxis] = e == 0 ? -1.0f : 1.0f;
        Vector3f corner = ShadowCullClipToWorld(clipToWorld, Vector3f(clip[0], clip[1], clip[2]));
        if (!orthographic)
        {
            // Perspective corners slide along their ray from the camera. This brings the matrix's
            // far corners to the distance where the caller's far plane stands.
            const float ratio = clip[2] < 0.0f ? nearRatio : farRatio;
            corner = cameraPosition + (corner - cameraPosition) * ratio;
        }
        ends[e] = corner;
    }
    Vector3f normal;
    // For a directional light the vector is a direction shared by all points; otherwise it is the
    // light's position, so the second side of the plane runs from the edge to the light.
    if (lightType == kLightDirectional)
        normal = Cross(ends[1] - ends[0], lightVector);
    else
        normal = Cross(ends[1] - ends[0], lightVector - ends[0]);
    const float length = Magnitude(normal);
    // The edge points along the light, or is too short, so no stable plane exists.
    if (length < 0.001f)
        return;
    normal = normal * (1.0f / length);
    // The sum of two inward normals points into the frustum from their common edge, which settles
    // the sign the cross product leaves open.
    const Vector3f inside = cameraPlanes[planeA].GetNormal() + cameraPlanes[planeB].GetNormal();
    if (Dot(normal, inside) < 0.0f)
        normal = -normal;
    outPlanes[outCount++] = Plane(normal.x, normal.y, normal.z, -Dot(normal, ends[0]));
}

// Builds the volume that holds the frustum and everything between it and the light. Planes with
// the light on their inner side stay, those it shines in through are dropped, and silhouette edges
// between the two kinds get a plane of their own. Expects inward normals and, as lightVector, the
// direction of a directional light or the position of any other.
void MakeCasterCullingPlanes(bool orthographic, const Plane cameraPlanes[kShadowCullPlaneCount],
                             const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, int32_t lightType,
                             const Vector3f& lightVector, Plane outPlanes[kMaxCasterCullingPlanes],
                             int32_t& outCount, const bool skip[kShadowCullPlaneCount], float nearRatio,
                             float farRatio)
{
    outCount = 0;
    bool facing[kShadowCullPlaneCount];
    bool usable[kShadowCullPlaneCount];
    for (int32_t i = 0; i < kShadowCullPlaneCount; ++i)
    {
        Plane plane = cameraPlanes[i];
        bool keep;
        if (lightType == kLightDirectional)
        {
            // Going back towards the light from a receiver moves deeper inside such a plane, so no
            // caster for the frustum lies beyond it. With the opposite sign casters may lie
            // outside, and the plane must go.
            facing[i] = Dot(plane.GetNormal(), lightVector) < 0.0f;
            usable[i] = true;
            keep = facing[i];
        }
        else
        {
            const float s = plane.GetDistanceToPoint(lightVector);
            // The light is clearly outside, so casters between it and the frustum may be outside
            // this plane too.
            if (s <= -0.01f)
            {
                facing[i] = false;
                usable[i] = true;
                keep = false;
            }
            else
            {
                facing[i] = true;
                // A light on the plane has no silhouette along it.
                usable[i] = s >= 0.01f;
                keep = true;
                // A light slightly outside pushes the plane out until it touches it: s of -0.004
                // adds 0.004 to d, and the light's distance becomes 0.
                if (s < 0.0f)
                    plane.d -= s;
            }
        }
        if (keep && !skip[i] && outCount < kMaxCasterCullingPlanes)
            outPlanes[outCount++] = plane;
    }

    // Neighbours in this order share an edge. Plain numeric order would pair left with right,
    // which don't meet.
    const int32_t ring[4] = {kShadowPlaneLeft, kShadowPlaneBottom, kShadowPlaneRight, kShadowPlaneTop};
    for (int32_t r = 0; r < 4; ++r)
    {
        const int32_t a = ring[r];
        const int32_t b = ring[(r + 1) % 4];
        if (usable[a] && usable[b] && facing[a] != facing[b] && !skip[a])
            AddEdgePlane(orthographic, a, b, cameraPlanes, clipToWorld, cameraPosition, lightType, lightVector,
                         nearRatio, farRatio, outPlanes, outCount);
    }
    // The ring covers the four edges running from near to far; this adds the four around each cap,
    // twelve in all.
    for (int32_t cap = kShadowPlaneNear; cap <= kShadowPlaneFar; ++cap)
    {
        if (skip[cap])
            continue;
        for (int32_t side = 0; side < 4; ++side)
            if (usable[cap] && usable[side] && facing[cap] != facing[side])
                AddEdgePlane(orthographic, cap, side, cameraPlanes, clipToWorld, cameraPosition, lightType,
                             lightVector, nearRatio, farRatio, outPlanes, outCount);
    }
}

// Extends the bounds passed in rather than replacing them, which is how one light's lists add up.
// A count of 0 leaves them as they are.
void MergeCasterBounds(const Vector3f* batchMin, const Vector3f* batchMax, int32_t count, Vector3f& inOutMin,
                       Vector3f& inOutMax)
{
    for (int32_t i = 0; i < count; ++i)
    {
        inOutMin = Min(inOutMin, batchMin[i]);
        inOutMax = Max(inOutMax, batchMax[i]);
    }
}

int32_t LightUsesBakedShadows(const SharedLightData& light, bool shadowMask)
{
    // Channel -1 means no mask channel. A light with one counts as baked here whatever its
    // lightmap mode; otherwise a non-zero mode decides.
    if (shadowMask && light.occlusionMaskChannel != -1)
        return 1;
    return GetLightmapModeForRender(light) != 0 ? 1 : 0;
}

LightCasterCulling::LightCasterCulling()
{
    for (dynamic_array<int32_t>& list : visible)
        list.set_memory_label(kMemTempJobAlloc);
    ShadowCullEmptyBounds(casterMin, casterMax);
    worldToCamera.SetIdentity();
}

LightCasterCulling::~LightCasterCulling()
{
    // Jobs hold a pointer to this record and write its lists, so they have to end before the
    // members go and the light reference is dropped.
    WaitForJobs();
    if (light != nullptr)
        light->Release();
}

void LightCasterCulling::WaitForJobs()
{
    if (!fence.IsEmpty())
        ::WaitForJobs(fence);
}

bool LightCasterCulling::HasCasters() const
{
    // Inverted bounds mean no caster was found. Equality counts, so a flat caster with no
    // thickness is still one. Ask only after WaitForJobs, because the combine jobs write these
    // bounds.
    return casterMin.x <= casterMax.x && casterMin.y <= casterMax.y && casterMin.z <= casterMax.z;
}

// The record holds a reference on the light until its destructor releases it. Records are
// allocated one by one, so the returned one stays put as the list grows and lives until Release.
LightCasterCulling& ShadowCasterCulling::AddLight(SharedLightData& light, int32_t activeIndex)
{
    LightCasterCulling* record = CORVA_NEW(LightCasterCulling, kMemTempJobAlloc)();
    light.AddRef();
    record->light = &light;
    record->activeIndex = activeIndex;
    m_Lights.push_back(record);
    return *record;
}

void ShadowCasterCulling::WaitForJobs()
{
    for (LightCasterCulling* light : m_Lights)
        light->WaitForJobs();
}

void ShadowCasterCulling::Release()
{
    // Each record's destructor waits for its own jobs, so no separate wait is needed first.
    for (LightCasterCulling* light : m_Lights)
        CORVA_DELETE(light, kMemTempJobAlloc);
    m_Lights.clear();
}

LightCasterCulling* ShadowCasterCulling::Find(const SharedLightData* light)
{
    // If a light was added twice, the first record is returned.
    for (LightCasterCulling* record : m_Lights)
        if (record->light == light)
            return record;
    return nullptr;
}

void PrepareLightCasterCulling(const CasterCullingInput& input, LightCasterCulling& light)
{
    const ShadowCullingContext& context = *input.context;
    const SharedLightData& data = *light.light;
    const Vector3f lightVector =
        data.type == kLightDirectional ? data.localToWorld.GetAxisZ() : data.localToWorld.GetPosition();
    // Nothing is skipped, so all six planes and their edges take part.
    const bool skip[kShadowCullPlaneCount] = {};
    MakeCasterCullingPlanes(context.orthographic != 0, context.shadowPlanes, context.cullingClipToWorld,
                            context.cameraPosition, data.type, lightVector, light.planes, light.planeCount, skip,
                            1.0f, context.shadowDistanceRatio);
    light.worldToCamera = context.worldToCamera;
    light.cameraPosition = context.cameraPosition;
    // A layer has to be in both masks to cast: light 0b0110 and camera 0b0011 leave 0b0010.
    light.cullingMask = data.cullingMask & context.cullingMask;
    ShadowCullEmptyBounds(light.casterMin, light.casterMax);

    ShadowCasterContext& caster = light.casterContext;
    caster.layerMask = light.cullingMask;
    caster.sceneMask = input.sceneMask;
    caster.lodMasks = input.lodMasks;
    caster.lightType = data.type;
    caster.lightPosition = data.localToWorld.GetPosition();
    caster.direction = data.localToWorld.GetAxisZ();
    std::fill(caster.lightLayerCullDistances, caster.lightLayerCullDistances + 32, 0.0f);
    caster.onlyUngrouped = false;
    caster.cameraPosition = context.cameraPosition;
    caster.cameraViewDirection = context.viewDirection;
    caster.cameraPlaneOffset = context.farPlaneBase;
    std::copy(context.layerCullDistances, context.layerCullDistances + 32, caster.cameraLayerCullDistances);
    caster.sphericalLayerCulling = context.sphericalLayerCulling != 0;
}

void ScheduleCasterCulling(int32_t lightCount, const CasterCullingInput& input, ShadowCasterCulling& results)
{
    if (lightCount <= 0 || input.renderPath == 0 || input.context == nullptr)
        return;
    bool anyList = false;
    for (const CasterRendererList& list : input.lists)
        anyList |= list.count > 0;
    if (!anyList)
        return;
    // Indices past the existing records are cut off, so a larger light count is harmless.
    const int32_t count = std::min(lightCount, int32_t(results.size()));
    for (int32_t i = 0; i < count; ++i)
        ScheduleLightCasterJobs(input, results[size_t(i)], false);
}

void ScheduleCasterCullingForLateLights(int32_t first, int32_t end, bool volumeFilter, const CasterCullingInput& input,
                                        ShadowCasterCulling& results)
{
    if (input.context == nullptr)
        return;
    // The range is half open and clamped at both ends: first -2 and end 10 with 4 records runs
    // over 0 to 3.
    end = std::min(end, int32_t(results.size()));
    for (int32_t i = std::max(first, 0); i < end; ++i)
        ScheduleLightCasterJobs(input, results[size_t(i)], volumeFilter);
}
