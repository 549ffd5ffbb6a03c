/*
 * Works out what one camera sees for one render: renderers, lights, shadow casters and reflection
 * probes. CustomCull drives it. It runs the pre-cull callbacks, fills SceneCullingParameters,
 * culls the renderer scene in batch jobs with the lights alongside, then starts the caster and
 * light list jobs. Everything lands in CameraCullingResult, whose own members the jobs read and
 * write, so that object has to stay in place until its WaitForJobs returns. Render nodes and
 * shared render data are built from the finished result later, on first request.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/CullingGroup.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RendererScene.h"
#include "Runtime/GI/ShadowCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by renderer type. CustomCull walks a type's list while calling its entries, so a
// callback must not register or unregister for that same type while it runs.
dynamic_array<VisibleRenderersCallback> s_VisibleCallbacks[kCullingRendererTypeCount];

// One list's culling as batch jobs: each batch writes only its range of the
// outputs and its count; the combine alone packs them and sets the sizes.
struct SceneCullJobData
{
    // Not owned. It points at the caller's parameters, which must stay alive and unchanged until
    // the combine has run.
    const SceneCullingParameters* parameters;
    CullingRendererList list;
    // Sized for the whole list before any batch starts, so a batch can store at its own offset
    // without growing the array.
    dynamic_array<int32_t>* output;
    // The visible renderers beside their indices.
    dynamic_array<VisibleRenderer>* renderers;
    int32_t batchCount;
    int32_t batchStart[kMaxJobBatchCount];
    int32_t batchSize[kMaxJobBatchCount];
    // Batch b writes only entry b, so the batches need no lock; the combine reads the counts once
    // all batches are done.
    int32_t batchVisible[kMaxJobBatchCount];
};

// The box test of IntersectAABBPlanes, written out here so that the
// scene loop runs without a call per plane set.
inline bool BoxOutsidePlane(const AABB& box, const Plane& p)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // Plane normals point inwards, so a positive distance is inside. With the plane (1, 0, 0, 5),
    // which keeps x >= -5, and an extent of 2, a centre at x = -6 gives -1 + 2 = 1 and the box
    // stays; a centre at x = -8 gives -3 + 2 = -1 and it is outside.
    const float distance = p.a * c.x + p.b * c.y + p.c * c.z + p.d;
    // Half the box's size along the plane normal. The absolute values pick the corner that lies
    // furthest inside.
    const float radius = std::fabs(p.a) * e.x + std::fabs(p.b) * e.y + std::fabs(p.c) * e.z;
    return distance + radius < 0.0f;
}

inline bool BoxInsidePlanes(const AABB& box, const Plane* planes, int32_t count)
{
    // A box is rejected only when one single plane has all of it outside. A large box near a
    // frustum corner can therefore pass without being in view, but a box that is in view is not
    // lost. A count of zero accepts everything.
    for (int32_t i = 0; i < count; ++i)
        if (BoxOutsidePlane(box, planes[i]))
            return false;
    return true;
}

// One layer-cull mode's visibility test; the mode is fixed per loop.
template <int32_t Mode>
inline bool NodeVisible(const SceneCullingParameters& parameters, const Plane* planes, const SceneNode& node,
                        const AABB& bounds)
{
    if (node.renderer == nullptr || (node.flags & SceneNode::kPendingRemovalBit) != 0)
        return false;
    // Masking the layer with 31 keeps the shift within 32 bits: layer 5 tests bit 0x20. The scene
    // masks need just one bit in common.
    if ((parameters.cullingMask & (1u << (node.layer & 31))) == 0 ||
        (node.sceneCullingMask & parameters.sceneMask) == 0)
        return false;
    // A renderer of a LOD group draws only while one of its levels is shown.
    const uint32_t group = node.flags & SceneNode::kLODGroupIndexMask;
    // Group index 0 means no LOD group, and an index at or past the mask count passes instead of
    // reading beyond the array. With a group mask of 0b0010, a node mask of 0b0001 is hidden and
    // 0b0011 is drawn.
    if (group != 0 && node.lodMask != 0 && int32_t(group) < parameters.lod.count &&
        (parameters.lod.masks[group] & node.lodMask) == 0)
        return false;
    // Here kCullingPlaneFar serves as a count: the planes stored before the far one are tested as
    // usual, and the far test is then done with the layer's own offset.
    if constexpr (Mode == kLayerCullPlanar)
    {
        // The far plane at the layer's distance.
        if (!BoxInsidePlanes(bounds, planes, kCullingPlaneFar))
            return false;
        // Already a plane offset, not a length: CalculateCullingParameters added the base
        // distance. For a camera at the origin looking down -Z and a layer distance of 50, a box
        // at z = -60 with extent 5 gives -60 + 50 + 5 = -5 and is hidden, while one at z = -52
        // gives 3 and stays.
        const float distance = parameters.layerCullDistances[node.layer & 31];
        const Plane& far = planes[kCullingPlaneFar];
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        const float reach = std::fabs(far.a) * e.x + std::fabs(far.b) * e.y + std::fabs(far.c) * e.z;
        return far.a * c.x + far.b * c.y + far.c * c.z + distance + reach >= 0.0f;
    }
    else
    {
        if constexpr (Mode == kLayerCullSpherical)
        {
            const float distance = parameters.layerCullDistances[node.layer & 31];
            // In this mode the distances are stored as set on the camera, and zero leaves the
            // layer limited by the frustum planes alone.
            if (distance > 0.0f)
            {
                const Vector3f d = bounds.m_Center - parameters.position;
                // The extent's length is the radius of a sphere around the box, so the box goes
                // only when that whole sphere is out of range. For distance 50 and extent (3, 4,
                // 0) the reach is 55: a centre 54 away stays and one 56 away is hidden. Comparing
                // squares saves the root.
                const float reach = distance + Magnitude(bounds.m_Extent);
                if (Dot(d, d) > reach * reach)
                    return false;
            }
        }
        return BoxInsidePlanes(bounds, planes, parameters.planeCount);
    }
}

// Packs the visible entries at the front of the batch's own range. Since count cannot pass end -
// begin, the stores do not reach the next batch's range.
template <int32_t Mode> int32_t CullChunk(const SceneCullJobData& data, int32_t begin, int32_t end)
{
    const SceneCullingParameters& parameters = *data.parameters;
    // A local copy: the stores below cannot then be taken to change the planes.
    Plane planes[kCullingPlaneCount];
    std::copy(parameters.planes, parameters.planes + kCullingPlaneCount, planes);
    const SceneNode* nodes = data.list.nodes;
    const AABB* bounds = data.list.bounds;
    int32_t* out = data.output->data() + begin;
    VisibleRenderer* renderers = data.renderers->data() + begin;
    int32_t count = 0;
    for (int32_t i = begin; i < end; ++i)
    {
        const SceneNode& node = nodes[i];
        if (!NodeVisible<Mode>(parameters, planes, node, bounds[i]))
            continue;
        const BaseRenderer* base = node.renderer;
        // Both arrays advance with the same count, so entry k of one describes entry k of the
        // other. The combine has to move them together to keep that true.
        renderers[count] =
            VisibleRenderer{node.renderer, uint32_t(base->GetRendererType()), node.flags, i, node.lodMask};
        out[count++] = i;
    }
    return count;
}

// Turns the run-time mode into a template argument once per batch, which keeps the mode branch out
// of the per-node loop.
void SceneCullJob(void* userData, uint32_t batch)
{
    SceneCullJobData& data = *static_cast<SceneCullJobData*>(userData);
    const int32_t begin = data.batchStart[batch];
    const int32_t end = begin + data.batchSize[batch];
    int32_t count;
    switch (data.parameters->layerCullMode)
    {
    case kLayerCullPlanar:
        count = CullChunk<kLayerCullPlanar>(data, begin, end);
        break;
    case kLayerCullSpherical:
        count = CullChunk<kLayerCullSpherical>(data, begin, end);
        break;
    // Any other mode ignores the layer distances and tests just the frustum planes.
    default:
        count = CullChunk<kLayerCullNone>(data, begin, end);
        break;
    }
    data.batchVisible[batch] = count;
}

// Moves the later batches' indices and renderers down behind the first's.
void SceneCullCombine(void* userData)
{
    SceneCullJobData* data = static_cast<SceneCullJobData*>(userData);
    int32_t* indices = data->output->data();
    VisibleRenderer* renderers = data->renderers->data();
    int32_t total = 0;
    // Going through the batches in order keeps scene order and makes the overlapping copies valid,
    // since the target lies before the source. With starts 0, 100, 200 and counts 40, 100, 10, the
    // second batch moves to 40..139 and the third to 140..149, for a total of 150.
    for (int32_t b = 0; b < data->batchCount; ++b)
    {
        const int32_t from = data->batchStart[b];
        if (from != total)
        {
            std::copy(indices + from, indices + from + data->batchVisible[b], indices + total);
            std::copy(renderers + from, renderers + from + data->batchVisible[b], renderers + total);
        }
        total += data->batchVisible[b];
    }
    // This only shrinks the arrays, so the packed entries stay and the unused tail is dropped.
    data->output->resize_uninitialized(size_t(total));
    data->renderers->resize_uninitialized(size_t(total));
    // The job data ends here, so nothing may use it once the combine has run.
    CORVA_DELETE(data, kMemTempJobAlloc);
}
} // namespace

// The caller must wait on the fence before reading the results, and must keep the scene arrays and
// the parameters unchanged until then. With an empty list or no job queue the fence is left as it
// was and the results are complete on return.
void ScheduleListCullingJobs(JobWaitHandle& fence, const JobWaitHandle& dependency,
                             const SceneCullingParameters& scene, CameraCullingResult& results)
{
    // Only the renderer scene's list holds entries; the others stay empty.
    for (int i = 1; i < kCullingRendererListCount; ++i)
        results.visibleIndices[i].clear();
    const int32_t count = scene.lists[0].count;
    // Sized for the case that every renderer is visible; the combine cuts it down to the real
    // number. A negative count is treated as zero.
    results.visibleIndices[0].resize_uninitialized(size_t(std::max(count, 0)));
    results.visibleRenderers.resize_uninitialized(size_t(std::max(count, 0)));
    if (count <= 0)
        return;
    SceneCullJobData* data = CORVA_NEW(SceneCullJobData, kMemTempJobAlloc)();
    data->parameters = &scene;
    data->list = scene.lists[0];
    data->output = &results.visibleIndices[0];
    data->renderers = &results.visibleRenderers;
    JobBatchRange ranges[kMaxJobBatchCount];
    data->batchCount = SplitJobBatches(ranges, count, kMinRenderersPerCullBatch);
    for (int32_t b = 0; b < data->batchCount; ++b)
    {
        data->batchStart[b] = int32_t(ranges[b].start);
        data->batchSize[b] = int32_t(ranges[b].count);
    }
    // Read before scheduling, because the combine may delete the data as soon as the jobs are
    // queued.
    results.sceneCullingBatches = data->batchCount;
    if (GetJobQueue() != nullptr)
        ScheduleJobForEachDepends(fence, &SceneCullJob, data, uint32_t(data->batchCount), dependency,
                                  &SceneCullCombine);
    else
    {
        // Without a job queue the same batches run here one after another, followed by the same
        // combine, so both ways give the same lists.
        for (int32_t b = 0; b < data->batchCount; ++b)
            SceneCullJob(data, uint32_t(b));
        SceneCullCombine(data);
    }
}

// Gives inward-facing planes with unit normals, or returns false with every plane reset, so that a
// caller does not see a mix of good and bad ones.
bool ExtractCullingPlanes(const Matrix4x4f& m, Plane planes[kCullingPlaneCount])
{
    const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    // A point is inside the clip volume when -w <= x <= w, and likewise for y and z, so each plane
    // is the last row plus or minus another row. For the identity matrix r3 + r0 is (1, 0, 0, 1),
    // which keeps x >= -1.
    const Vector4f raw[kCullingPlaneCount] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    Plane result[kCullingPlaneCount];
    for (int i = 0; i < kCullingPlaneCount; ++i)
    {
        // The length of the normal alone, without w. The negated comparison below also catches
        // NaN, which a plain "less than" test would let through.
        const float length = std::sqrt(raw[i].x * raw[i].x + raw[i].y * raw[i].y + raw[i].z * raw[i].z);
        // A script's degenerate matrix: no plane to divide by.
        if (!(length > 1e-30f) || !std::isfinite(length))
        {
            for (int p = 0; p < kCullingPlaneCount; ++p)
                planes[p] = Plane();
            return false;
        }
        const float inverse = 1.0f / length;
        // Scaling w along with the normal leaves the plane where it is and turns its distances
        // into world units, which the box test and the layer distances need.
        result[i] = Plane(raw[i].x * inverse, raw[i].y * inverse, raw[i].z * inverse, raw[i].w * inverse);
    }
    std::copy(result, result + kCullingPlaneCount, planes);
    return true;
}

// Moving the planes into the probe's space lets a rotated probe be tested as an axis-aligned box
// there, without first growing it to a world-aligned one.
bool IsReflectionProbeVisible(const ReflectionProbeData& probe, const AABB& worldBounds, const Plane* planes,
                              int32_t planeCount)
{
    // Each plane taken into the probe's space: (plane as a row) x its matrix.
    const Matrix4x4f& m = probe.localToWorld;
    Plane local[kCullingPlaneCount];
    // Limits the count to the size of the local array.
    const int32_t count = std::min(planeCount, int32_t(kCullingPlaneCount));
    for (int32_t i = 0; i < count; ++i)
    {
        const Plane& p = planes[i];
        float v[4];
        // For a local point x, p * (M * x) equals (p * M) * x, so no inverse matrix is needed.
        // With a probe moved by 10 along x and a plane keeping x >= 8, that is (1, 0, 0, -8), the
        // result is (1, 0, 0, 2), which keeps local x >= -2.
        for (int c = 0; c < 4; ++c)
            v[c] = p.a * m.Get(0, c) + p.b * m.Get(1, c) + p.c * m.Get(2, c) + p.d * m.Get(3, c);
        // Scale in the probe's matrix changes the normal's length, so the plane has to be
        // normalized again.
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A probe matrix that flattens space leaves no plane to test against.
        if (!(length > 1e-30f) || !std::isfinite(length))
            return true;
        const float inverse = 1.0f / length;
        local[i] = Plane(v[0] * inverse, v[1] * inverse, v[2] * inverse, v[3] * inverse);
    }
    return IntersectAABBPlanes(AABB(probe.boxOffset, worldBounds.m_Extent), local, count);
}

// Gives back the reference that GetSharedRenderData took with AcquireSharedData.
CameraSharedRenderData::~CameraSharedRenderData()
{
    if (lightmaps != nullptr)
        lightmaps->Release();
}

CameraCullingResult::CameraCullingResult()
{
    for (dynamic_array<int32_t>& list : visibleIndices)
        list.set_memory_label(kMemTempJobAlloc);
    // Held by reference count: the destructor calls Release on it and does not delete it.
    loopResults.cullRenderData = CORVA_NEW(CullRenderData, kMemRenderer)(kMemRenderer);
}

CameraCullingResult::~CameraCullingResult()
{
    // Has to come first: running jobs still use the arrays and parameters that are destroyed with
    // this object.
    WaitForJobs();
    CORVA_DELETE(sharedRenderData, kMemTempJobAlloc);
    if (loopResults.cullRenderData != nullptr)
        loopResults.cullRenderData->Release();
}

// Builds the node queue once per result; later calls return at once. It does not wait, so the
// scene culling fence must be complete, or the visible renderers may still be moving.
void CameraCullingResult::PrepareRenderNodes()
{
    if (nodesPrepared)
        return;
    nodesPrepared = true;
    RenderNodeCullingLists lists = {};
    // Points into visibleRenderers without copying, and the other lists stay zeroed, so they count
    // as empty.
    lists.lists[0].items = visibleRenderers.data();
    lists.lists[0].count = visibleRenderers.size();
    lists.lod = sceneCulling.lod;
    PrepareAndFinishRenderNodeQueue(lists, kRenderNodeQueueProbes, loopResults.cullRenderData->nodeQueue);
}

// The active lights must be fully culled before this call, and the renderer scene must stay locked
// until the caster jobs end, because they read its bounds and nodes through plain pointers.
void CameraCullingResult::ScheduleShadowCasterJobs(int32_t renderPath)
{
    // Drops the casters of an earlier call, so that lights are not added twice.
    shadowCasters.Release();
    for (size_t i = 0; i < activeLights.size(); ++i)
    {
        const ActiveLight& light = activeLights[i];
        // The light's index in activeLights goes along with it, since the caster list has no gaps.
        // If only lights 0 and 2 cast shadows, the two caster entries carry the indices 0 and 2.
        if (light.lightData != nullptr && light.castsVisibleShadows != 0 &&
            light.lightData->shadows.type != kShadowNone)
            shadowCasters.AddLight(*light.lightData, int32_t(i));
    }
    if (shadowCasters.size() == 0)
        return;
    CasterCullingInput input;
    input.context = &shadowCullData;
    // The two sides have their own array sizes, so the loop stops at the smaller one.
    for (int i = 0; i < kCullingRendererListCount && i < kCasterRendererListCount; ++i)
    {
        input.lists[i].bounds = sceneCulling.lists[i].bounds;
        input.lists[i].nodes = sceneCulling.lists[i].nodes;
        input.lists[i].count = sceneCulling.lists[i].count;
    }
    input.sceneMask = sceneCulling.sceneMask;
    input.lodMasks = sceneCulling.lod.masks;
    input.lodMaskCount = sceneCulling.lod.count;
    input.renderPath = renderPath;
    ScheduleCasterCulling(int32_t(shadowCasters.size()), input, shadowCasters);
}

// Waits for the scene culling, the casters, the light culling and the light lists. The leading
// "::" picks the free function; without it the name would find this method, which takes no
// argument.
void CameraCullingResult::WaitForJobs()
{
    ::WaitForJobs(sceneCullingFence);
    shadowCasters.WaitForJobs();
    activeLights.WaitForCulling();
    rendererLightLists.WaitForJobs();
}

// Ignores a null callback or a type out of range. The same callback added twice is called twice
// per culling.
void RegisterVisibleRenderersCallback(int32_t rendererType, VisibleRenderersCallback callback)
{
    if (rendererType >= 0 && rendererType < kCullingRendererTypeCount && callback != nullptr)
        s_VisibleCallbacks[rendererType].push_back(callback);
}

void UnregisterVisibleRenderersCallback(int32_t rendererType, VisibleRenderersCallback callback)
{
    if (rendererType < 0 || rendererType >= kCullingRendererTypeCount)
        return;
    dynamic_array<VisibleRenderersCallback>& list = s_VisibleCallbacks[rendererType];
    // Removes every copy of the callback, so one call undoes repeated registrations.
    list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}

// Returns false when the culling matrix gives no planes. The other fields are filled in even then,
// but CustomCull stops on that result.
bool Camera::CalculateCullingParameters(SceneCullingParameters& out) const
{
    out.cullingMatrix = GetCullingMatrix();
    const bool planesValid = ExtractCullingPlanes(out.cullingMatrix, out.planes);
    out.planeCount = kCullingPlaneCount;

    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // The transform's position wins when there is one, so LOD and spherical layer distances are
    // measured from it even if the camera-to-world matrix puts the camera elsewhere.
    const Vector3f position =
        GetTransformPtr() != nullptr ? GetTransformPtr()->GetPosition() : cameraToWorld.GetPosition();
    // The far plane's offset for a distance of zero. Adding a distance gives a plane parallel to
    // the far one, that far from the camera.
    float baseDistance;
    if (m_ImplicitWorldToCameraMatrix && planesValid)
    {
        // The camera looks down its own -Z, so this axis points backwards, away from the view.
        Vector3f c2 = cameraToWorld.GetAxisZ();
        const float length = Magnitude(c2);
        c2 = length > 1e-5f ? c2 * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f p = cameraToWorld.GetPosition();
        const float pc = Dot(p, c2);
        // With the camera at z = 10 looking down -Z, near 0.3 and far 1000, pc is 10. The near
        // plane gets d = 9.7 and keeps z <= 9.7; the far plane gets d = 990 and keeps z >= -990.
        out.planes[kCullingPlaneNear] = Plane(-c2.x, -c2.y, -c2.z, pc - m_NearClip);
        out.planes[kCullingPlaneFar] = Plane(c2.x, c2.y, c2.z, -pc + m_FarClip);
        baseDistance = -pc;
    }
    else
        baseDistance = out.planes[kCullingPlaneFar].d - m_FarClip;

    out.lodInput.orthographic = m_Orthographic;
    out.lodInput.position = position;
    out.lodInput.fieldOfView = GetFov();
    out.lodInput.orthographicSize = m_OrthographicSize;
    out.viewportHeight = int32_t(GetScreenViewportRect().height);
    out.cullingMask = m_CullingMask.m_Bits;
    // With bit 63 alone set, NodeVisible keeps just the nodes whose scene mask has that bit.
    out.sceneMask = uint64_t(1) << 63;
    out.position = position;
    if (m_LayerCullSpherical)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + 32, out.layerCullDistances);
        out.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        // A layer distance of zero means the far clip. With a base distance of -10 and a far clip
        // of 1000, a layer at 50 gets 40, so it ends at z = -40, while a layer at zero gets 990,
        // the same as the far plane.
        for (int i = 0; i < 32; ++i)
            out.layerCullDistances[i] =
                baseDistance + (m_LayerCullDistances[i] == 0.0f ? m_FarClip : m_LayerCullDistances[i]);
        out.layerCullMode = kLayerCullPlanar;
    }
    return planesValid;
}

// Returns the path that can really be used: 2 needs deferred lighting support and 3 needs deferred
// shading support, and either falls back to 1. Other values are returned unchecked.
int32_t Camera::CalculateRenderingPath() const
{
    int32_t path = m_RenderingPath;
    if (path == kRenderPathUseGraphicsSettings)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        path = settings != nullptr ? settings->GetTierSettings().renderingPath : 1;
    }
    if (path != 2 && path != 3)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((path == 2 && !caps.hasDeferredLighting) || (path == 3 && !caps.hasDeferredShading))
        return 1;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // Nonzero terms here make clip depth depend on x and y, as an oblique near plane does. The
    // deferred paths are not used for such a projection, nor for an orthographic one.
    if (m_Orthographic || projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f)
        return 1;
    return path;
}

// Does not set the standalone flag, so an inactive or disabled camera is turned away in
// RunPreCullCallbacks.
void Camera::CullWithFlags(CameraCullingResult& results, uint32_t extraCullFlags)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.cullFlags =
        extraCullFlags | kCullFlagShadowCasters | (m_OcclusionCulling ? kCullFlagOcclusionCulling : 0u);
    CustomCull(parameters, results, true);
}

void Camera::StandaloneCull(Shader* replacementShader, const core::string& replacementTag, CameraCullingResult& results)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    parameters.replacementTag = replacementTag.empty() ? 0 : RegisterShaderTag(replacementTag.c_str());
    // The standalone flag lets a disabled camera, or one on an inactive object, be culled when
    // asked for directly.
    parameters.cullFlags =
        kCullFlagStandalone | kCullFlagShadowCasters | (m_OcclusionCulling ? kCullFlagOcclusionCulling : 0u);
    CustomCull(parameters, results, true);
}

// Returns false when the camera must not go on, either because a callback destroyed it or because
// it is no longer active and enabled. After a false result the caller must not touch the camera's
// members.
bool Camera::RunPreCullCallbacks(bool standalone)
{
    RenderManager* manager = GetRenderManager();
    // Kept because a script may render another camera inside the callback and so change the
    // manager's current one.
    RenderManagerCamera* previousCamera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    CameraStackState* previousStack = manager != nullptr ? manager->GetCurrentStack() : nullptr;

    // Read before any script runs: afterwards this object may be gone, and StillStands needs an ID
    // that was not taken from freed memory.
    const int32_t instanceID = GetInstanceID();
    MessageData data;
    SendMessage(kOnPreCull, data);
    if (!StillStands(this, instanceID))
        return false;
    if (GetCameraRenderHooks().managedPreCull != nullptr)
    {
        GetCameraRenderHooks().managedPreCull(*this);
        if (!StillStands(this, instanceID))
            return false;
    }

    // Looked up after the callbacks, since a script may have switched the object or the camera off
    // in them.
    GameObject* gameObject = GetGameObjectPtr();
    if ((gameObject == nullptr || !gameObject->IsActive() || !GetEnabled()) && !standalone)
        return false;
    if (manager != nullptr && manager->GetCurrentCamera() != previousCamera)
        manager->SetCurrentCamera(previousCamera, previousStack);
    return true;
}

// Once m_IsCulling is set, each way out must clear it again, or the camera would refuse all later
// culling. A caller can tell an early return by results.valid, which is set only at the end.
void Camera::CustomCull(const CameraCullingParameters& parameters, CameraCullingResult& results, bool runCallbacks)
{
    // Stops scripts and callbacks that run during the culling from starting it again on this
    // camera.
    if (m_IsCulling)
    {
        LogReport(kLogModeError, "Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    if (runCallbacks && !RunPreCullCallbacks((parameters.cullFlags & kCullFlagStandalone) != 0))
        return;

    m_IsCulling = true;
    // A reference into the results, so the jobs' pointer to these parameters stays good after this
    // method returns.
    SceneCullingParameters& scene = results.sceneCulling;
    if (!CalculateCullingParameters(scene))
    {
        LogReportFormat(kLogModeWarning, GetInstanceID(),
                        "Camera %d has a culling matrix without planes; nothing is culled for this render",
                        GetInstanceID());
        m_IsCulling = false;
        return;
    }
    // Without the quality manager there are no shadows.
    const QualitySettings* qualitySettings = GetQualitySettingsPtr();
    const float shadowDistance = qualitySettings != nullptr ? qualitySettings->GetShadowDistance() : 0.0f;
    const bool shadowsOn = qualitySettings != nullptr && qualitySettings->GetCurrent().shadows != 0;
    scene.cullShadowCasters = (parameters.cullFlags & kCullFlagShadowCasters) != 0;
    scene.renderPath = CalculateRenderingPath();

    // The probes as this render sees them; visibility is decided when the
    // shared render data is made.
    if (const ReflectionProbes* probes = GetReflectionProbes())
        probes->CopySceneData(results.probeBounds, results.probeData, results.defaultProbeBlend);

    RendererScene* rendererScene = GetRendererScene();
    // Comes before the bounds and nodes are fetched, so that the culling works on up-to-date
    // renderers.
    UpdateAllRenderers();

    // Only the renderer scene's own list can be culled so far: the
    // intermediate renderers carry no scene entries.
    if (rendererScene != nullptr)
    {
        scene.lists[0].bounds = rendererScene->GetBoundsConst();
        scene.lists[0].nodes = rendererScene->GetNodes();
        scene.lists[0].count = rendererScene->GetCount();
    }
    if (LODGroupManagerInterface* lod = GetLODGroupManager())
    {
        // The LOD masks have to be ready before the culling jobs are scheduled, because
        // NodeVisible reads them. Changed groups are updated first, so that the masks match them.
        lod->UpdateChangedGroups();
        const TimeManager* time = GetTimeManager();
        scene.lod = lod->ComputeCameraLOD(scene.lodInput, *this, time != nullptr ? time->GetDeltaTime() : 0.0f);
        lod->PruneCameraData();
    }

    // A shader passed in by the caller wins over the camera's own. With neither, the results keep
    // the replacement they came with.
    if (parameters.replacementShader != nullptr)
    {
        results.replacementShader = parameters.replacementShader;
        results.replacementTag = parameters.replacementTag;
    }
    else if (Shader* own = m_ReplacementShader.Resolve())
    {
        results.replacementShader = own;
        results.replacementTag = m_ReplacementTag.empty() ? 0 : RegisterShaderTag(m_ReplacementTag.c_str());
    }
    results.loopResults.replacement.shader = results.replacementShader;
    results.loopResults.replacement.tag = results.replacementTag;
    results.loopResults.renderPath = scene.renderPath;
    results.loopResults.cullingParameters.worldToClip = scene.cullingMatrix;
    results.loopResults.cullingParameters.position = scene.position;
    results.loopResults.cullingParameters.cullingMask = scene.cullingMask;

    // The shadow range the loops test receivers and casters against.
    if (scene.cullShadowCasters)
    {
        const int32_t projection = qualitySettings != nullptr ? qualitySettings->GetCurrent().shadowProjection : 1;
        // Shadows cannot reach past the far clip: a far clip of 100 with a shadow distance of 150
        // gives 100. This must run before CullCameraLights, which reads the distance from
        // shadowCullData.
        SetupShadowCullingContext(*this, results.replacementShader, results.replacementTag, &scene, projection,
                                  results.shadowCullData, std::min(m_FarClip, shadowDistance));
        results.loopResults.shadowCullData = &results.shadowCullData;
        results.loopResults.shadowCasters = &results.shadowCasters;
    }

    // Scene culling in batches on the job system; the scene stays locked
    // while the jobs read it.
    if (rendererScene != nullptr)
        rendererScene->SetLocked(true);
    ScheduleListCullingJobs(results.sceneCullingFence, JobWaitHandle(), scene, results);
    // The lights are culled while the scene culling runs.
    results.loopResults.activeLights = &results.activeLights;
    results.loopResults.rendererLightLists = &results.rendererLightLists;
    // The shadowsOn value affects only the shadow range; the lights themselves are culled either
    // way.
    if (scene.cullShadowCasters)
        CullCameraLights(results, shadowsOn);
    // Needed before the unlock, and before visibleRenderers is read below, since the combine sets
    // its final size.
    WaitForJobs(results.sceneCullingFence);
    if (rendererScene != nullptr)
        rendererScene->SetLocked(false);
    // The visible renderers are final at this point, but the light culling may still be running.
    EngineCallbacks::Get().afterCameraCulling.Invoke(*this, results.loopResults);

    // The per-type lists, for the types that have callbacks.
    bool typeHasCallbacks[kCullingRendererTypeCount];
    bool anyCallbacks = false;
    // Checked once per type, so that without callbacks the loop below does not fill the per-type
    // lists.
    for (int type = 0; type < kCullingRendererTypeCount; ++type)
        anyCallbacks |= typeHasCallbacks[type] = !s_VisibleCallbacks[type].empty();
    results.willRenderObject.clear();
    for (const VisibleRenderer& item : results.visibleRenderers)
    {
        if (anyCallbacks && item.rendererType < uint32_t(kCullingRendererTypeCount) &&
            typeHasCallbacks[item.rendererType])
            results.visibleByType[item.rendererType].push_back(item.renderer);
        if ((item.flags & SceneNode::kWillRenderObjectBit) != 0)
            results.willRenderObject.push_back(item.renderer);
    }

    // Scripts may move renderers here; they are updated again after.
    if (!results.willRenderObject.empty() && rendererScene != nullptr)
    {
        rendererScene->SetLocked(true);
        for (Renderer* renderer : results.willRenderObject)
        {
            MessageData data;
            renderer->SendMessage(kOnWillRenderObject, data);
        }
        rendererScene->SetLocked(false);
    }
    UpdateAllRenderers();

    // Casters are culled over the scene while the camera goes on; the scene
    // stays locked until they are done.
    const bool cullCasters = scene.cullShadowCasters && shadowsOn && rendererScene != nullptr;
    if (cullCasters)
    {
        rendererScene->SetLocked(true);
        // ScheduleShadowCasterJobs goes through the active lights, so their culling has to be
        // finished.
        results.activeLights.WaitForCulling();
        results.ScheduleShadowCasterJobs(scene.renderPath);
    }

    const Matrix4x4f& view = GetWorldToCameraMatrix();
    for (int type = 0; type < kCullingRendererTypeCount; ++type)
    {
        const dynamic_array<BaseRenderer*>& list = results.visibleByType[type];
        if (list.empty())
            continue;
        // The caster jobs may be running during these calls, with the renderer scene still locked.
        for (VisibleRenderersCallback callback : s_VisibleCallbacks[type])
            callback(list.data(), int32_t(list.size()), *this, view);
    }

    ScheduleLightLists(results);
    CullingGroupCamera groups;
    groups.planes = scene.planes;
    groups.planeCount = scene.planeCount;
    groups.instanceID = GetInstanceID();
    CullCullingGroups(groups);
    if (cullCasters)
    {
        // The scene may be unlocked only after this wait, as the caster jobs read its arrays
        // directly.
        results.shadowCasters.WaitForJobs();
        rendererScene->SetLocked(false);
    }

    // Says that the culling ran to its end, not that all jobs are done: the light lists may still
    // be in progress, and their reader has to wait for them.
    results.valid = true;
    m_IsCulling = false;
}

void Camera::CullCameraLights(CameraCullingResult& results, bool shadows) const
{
    const SceneCullingParameters& scene = results.sceneCulling;
    LightCullingParameters lights;
    std::copy(scene.planes, scene.planes + kCullingPlaneCount, lights.planes);
    lights.planeCount = scene.planeCount;
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f back = cameraToWorld.GetAxisZ();
    const float length = Magnitude(back);
    // The Z axis points behind the camera, so it is negated: an axis of (0, 0, 2) gives (0, 0,
    // -1). An axis too short to normalize falls back to a fixed direction.
    lights.viewDirection = length > 1e-5f ? back * (-1.0f / length) : Vector3f(0, 0, 1);
    lights.position = scene.position;
    lights.nearDistance = m_NearClip;
    lights.projectionNear = m_NearClip;
    lights.farDistance = m_FarClip;
    // No shadow range when the quality level has shadows off.
    lights.shadowDistance = shadows ? results.shadowCullData.shadowDistance : 0.0f;
    lights.cullingMask = scene.cullingMask;
    lights.sceneMask = scene.sceneMask;
    // Both eyes get the same matrix, so the lights are culled for a single view.
    lights.eyeViewProjection[0] = lights.eyeViewProjection[1] = scene.cullingMatrix;
    CullLights(lights, results.activeLights);
}

// Returns with the list jobs possibly still running. Their input is kept in
// results.lightListRenderers, which must not change until rendererLightLists has been waited for.
void Camera::ScheduleLightLists(CameraCullingResult& results) const
{
    // The lists need the active lights; they run while the camera goes on.
    results.activeLights.WaitForCulling();
    LightListInputs inputs;
    inputs.renderingPath = results.sceneCulling.renderPath;
    // Without lights every list is empty and the renderers are not read.
    if (results.activeLights.empty())
        results.lightListRenderers.clear();
    else
        FillLightListRenderers(results.visibleRenderers.data(), int32_t(results.visibleRenderers.size()),
                               inputs.renderingPath == 2 || inputs.renderingPath == 3, results.lightListRenderers);
    ScheduleRendererLightLists(inputs, results.lightListRenderers.data(), int32_t(results.lightListRenderers.size()),
                               results.activeLights, results.rendererLightLists);
}

// Built on the first call and returned as it is afterwards. The results own it and delete it in
// their destructor, so the reference must not be kept longer than they live.
CameraSharedRenderData& Camera::GetSharedRenderData(CameraCullingResult& results) const
{
    if (results.sharedRenderData != nullptr)
        return *results.sharedRenderData;
    CameraSharedRenderData& shared =
        *(results.sharedRenderData = CORVA_NEW(CameraSharedRenderData, kMemTempJobAlloc)());
    results.activeLights.WaitForCulling();
    // Points at the results' own lights, hence the wait before it.
    shared.lights = &results.activeLights;

    const SceneCullingParameters& scene = results.sceneCulling;
    shared.probeBounds.assign(results.probeBounds.begin(), results.probeBounds.end());
    shared.probeData.assign(results.probeData.begin(), results.probeData.end());
    shared.defaultProbeBlend = results.defaultProbeBlend;
    shared.probeVisible.resize_uninitialized(shared.probeData.size());
    // Probes belong to every scene: only an empty scene mask hides them.
    const bool sceneSeen = scene.sceneMask != 0;
    // Writes every entry, which the uninitialized resize above relies on. A probe without matching
    // bounds is marked hidden, and the index check comes before the bounds are read.
    for (size_t i = 0; i < shared.probeData.size(); ++i)
        shared.probeVisible[i] =
            sceneSeen && i < shared.probeBounds.size() &&
                    IsReflectionProbeVisible(shared.probeData[i], shared.probeBounds[i], scene.planes, scene.planeCount)
                ? 1
                : 0;

    shared.lightProbes = GetLightProbes();
    if (LightmapSettings* settings = GetLightmapSettings())
        shared.lightmaps = settings->AcquireSharedData();
    shared.globalKeywords = GetGlobalShaderPassContext().keywords;
    return shared;
}
