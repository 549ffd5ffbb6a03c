/*
 * Works out which active lights reach each renderer and how important each one is, as one flat
 * array of entries plus an offset per renderer. ScheduleRendererLightLists copies what it needs of
 * the lights and splits the renderers into batches; each LightListJob culls, sorts and, if it can,
 * places its entries, and LightListCombine places the rest. The renderers, the lights and the
 * output are only pointed to, so they must stay alive and unmoved until WaitForJobs, which also
 * frees the schedule. The caster and bounds functions at the end are separate tests that run
 * directly on the caller's thread.
 */
#include "Runtime/GI/RendererLightLists.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/GI/ForwardLightSetup.h"
#include "Runtime/GI/LightCulling.h"
#include "Runtime/GI/RenderNodeQueue.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "Runtime/Services/Jobs/JobBatching.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

// What the batches read of one active light, gathered once per schedule:
// every renderer visits every light, and the lights' records are 200 bytes
// with the shadow type behind a pointer.
struct LightListLight
{
    Vector4f sphere;
    Vector3f position;
    float squaredRange = 0.0f;
    // Directional lights: the whole importance (no distance in it).
    float importance = 0.0f;
    // Added after the distance attenuation, so it weighs the same at any distance.
    float bias = 0.0f;
    uint32_t cullingMask = 0;
    int32_t group = 0;
    bool realtime = false;
    bool directional = false;
};

// State shared by the batches and the combine of one schedule. The output holds it as pending, and
// WaitForJobs deletes it.
struct LightListSchedule
{
    LightListInputs inputs;
    const LightListRenderer* renderers = nullptr;
    const ActiveLights* lights = nullptr;
    RendererLightLists* output = nullptr;
    dynamic_array<LightListLight> prepared{kMemTempJobAlloc};
    int32_t batchCount = 0;
    int32_t batchStart[kMaxJobBatchCount] = {};
    int32_t batchSize[kMaxJobBatchCount] = {};
    dynamic_array<LightListEntry> batchEntries[kMaxJobBatchCount];
    // Per batch 0 while it runs, then its count (kLightListBatchCounted) or,
    // once it has put its entries in the output, where they end
    // (kLightListBatchPlaced); both in the low 32 bits.
    std::atomic<uint64_t> batchState[kMaxJobBatchCount] = {};
    bool batchPlaced[kMaxJobBatchCount] = {};
    // The output's memory as reserved when scheduling.
    LightListEntry* reserved = nullptr;
    // The capacity actually obtained, which can be more than was asked for.
    size_t reservedCount = 0;
};

namespace
{
// The number of renderer and light pairs one batch should cover at least, roughly; it sets the
// minimum batch size.
constexpr int32_t kPairsPerBatch = 500;
// The marks lie above the 32-bit count, so a finished batch with no entries still has a nonzero
// state and is not mistaken for a running one.
constexpr uint64_t kLightListBatchCounted = uint64_t(1) << 32;
constexpr uint64_t kLightListBatchPlaced = uint64_t(2) << 32;
// A first guess for reserving memory, not a limit; longer lists make the arrays grow.
constexpr int32_t kInitialLightsPerRenderer = 5;

// Declared ahead because BuildList needs it; the definition is in the second unnamed namespace
// below.
bool SpotLightMissesBounds(const ActiveLight& light, const AABB& worldBounds, const AABB& localBounds,
                           const Matrix4x4f& localToWorld);

// Appends the lights that reach one renderer, in light order and unsorted. It sets offscreenAdded
// to true but never back to false, so the caller must clear it first.
void BuildList(const LightListSchedule& s, const LightListRenderer& renderer, dynamic_array<LightListEntry>& entries,
               bool& offscreenAdded)
{
    const ActiveLights& lights = *s.lights;
    const LightListLight* prepared = s.prepared.data();
    const int32_t count = int32_t(s.prepared.size());
    const uint32_t m = 1u << (renderer.layer & 31);
    const bool lightmapped = renderer.lightmapIndex < kLightmapIndexRealtimeOnly;
    const Vector3f centre = renderer.worldBounds.m_Center;
    // The renderer's ClassifyAxisScale, worked out on first use.
    int axisScale = -1;
    for (int32_t index = 0; index < count; ++index)
    {
        const LightListLight& light = prepared[index];
        // Every group skips mixed and baked lights for lightmapped renderers
        // and lights whose mask lacks the layer.
        if ((lightmapped && !light.realtime) || (light.cullingMask & m) == 0)
            continue;
        float importance = light.importance;
        // Directional lights have no extent to test and reach every renderer that passes the mask
        // checks.
        if (light.group != kActiveDirectional)
        {
            if (light.group == kActiveOnscreenSpot || light.group == kActiveOffscreenSpot)
            {
                if (SpotLightMissesBounds(lights[size_t(index)], renderer.worldBounds, renderer.localBounds,
                                          renderer.localToWorld))
                    continue;
            }
            else
            {
                const Sphere sphere(Vector3f(light.sphere.x, light.sphere.y, light.sphere.z), light.sphere.w);
                // The cheap test against the world box comes first; the one against the
                // transformed local box is tighter for rotated renderers.
                if (!IntersectAABBSphere(renderer.worldBounds, sphere))
                    continue;
                if (axisScale < 0)
                    axisScale = ClassifyAxisScale(renderer.localToWorld, 1e-5f);
                if (!IntersectSphereTransformedAABB(renderer.localBounds, renderer.localToWorld, axisScale, sphere))
                    continue;
            }
            // Depends on the order of the group constants: those from kActiveOffscreenSpot on
            // count as offscreen.
            if (light.group >= kActiveOffscreenSpot)
                offscreenAdded = true;
        }
        // With base 2, attenuation 0.25 and bias 10 the result is 2 * 0.25 + 10 = 10.5.
        // Directional lights already had their bias added when the schedule was made, so adding it
        // here would count it twice.
        if (!light.directional)
        {
            const float d2 = SqrMagnitude(centre - light.position);
            importance *= LightAttenuation1(d2, light.squaredRange);
            importance += light.bias;
        }
        entries.push_back(LightListEntry{index, importance});
    }
}

// A renderer gets a few lights: an insertion sort, without std::sort's
// call and set-up per renderer; equal importances keep their order.
void SortByImportance(LightListEntry* first, LightListEntry* last)
{
    // Only lists of more than 16 entries go to std::sort, which promises no order among equal
    // importances.
    if (last - first > 16)
    {
        std::sort(first, last,
                  [](const LightListEntry& a, const LightListEntry& b) { return a.importance > b.importance; });
        return;
    }
    // Starts at the second entry; for an empty range it adds nothing, so the pointer does not pass
    // the end.
    for (LightListEntry* i = first + (first != last); i < last; ++i)
    {
        const LightListEntry moved = *i;
        LightListEntry* j = i;
        // The strict comparison is what keeps equal entries in order. For 3, 1, 2 the last pass
        // lifts out 2, moves 1 right and gives 3, 2, 1.
        for (; j > first && (j - 1)->importance < moved.importance; --j)
            *j = *(j - 1);
        *j = moved;
    }
}

// Handles one batch of renderers. Other batches may run at the same time, so it writes only its
// own slots and its own range of the offsets; batchState is the only thing it reads from the
// others.
void LightListJob(void* userData, uint32_t batch)
{
    LightListSchedule& s = *static_cast<LightListSchedule*>(userData);
    // Filled on this thread's stack and put back at the end: the batches'
    // arrays sit side by side, and every push_back writing its size into a
    // line the neighbouring batches write too made the cores trade it.
    dynamic_array<LightListEntry> entries(std::move(s.batchEntries[batch]));
    uint32_t* offsets = s.output->offsets.data();
    const int32_t begin = s.batchStart[batch];
    const int32_t end = begin + s.batchSize[batch];
    for (int32_t r = begin; r < end; ++r)
    {
        const size_t start = entries.size();
        bool offscreenAdded = false;
        // Asked here rather than while scheduling: a walk over every
        // renderer there was the step's serial start, before any batch.
        if (RendererNeedsLightList(s.inputs, *s.lights, s.renderers[r]))
        {
            BuildList(s, s.renderers[r], entries, offscreenAdded);
            SortByImportance(entries.begin() + start, entries.end());
        }
        // The start is still relative to this batch. A renderer without lights gets the same start
        // as the next one, hence an empty range. The offscreen flag shares the word, so readers
        // must mask it out.
        offsets[r] = uint32_t(start) | (offscreenAdded ? kLightListOffscreenBit : 0u);
    }
    // When every earlier batch is done, this one knows where its entries go
    // and puts them there while they are in its cache; the combine, which
    // runs alone, then has only the others to move.
    uint64_t first = 0;
    bool known = batch == 0;
    // Walks back adding up counts until a placed batch gives an absolute end. If batch 2 counted 7
    // and batch 1 was placed ending at 20, batch 3 starts at 27. A batch still running ends the
    // walk with the position unknown.
    for (int32_t k = int32_t(batch) - 1; k >= 0; --k)
    {
        const uint64_t state = s.batchState[k].load(std::memory_order_acquire);
        if (state == 0)
            break;
        first += state & 0xFFFFFFFFu;
        if ((state & ~uint64_t(0xFFFFFFFFu)) == kLightListBatchPlaced)
        {
            known = true;
            break;
        }
    }
    const uint64_t own = entries.size();
    // The entries must also fit the reserved memory, because growing it here would move it under
    // other batches. Placed ranges never overlap, as each begins where the earlier batches end.
    if (known && first + own <= s.reservedCount)
    {
        std::copy(entries.begin(), entries.end(), s.reserved + first);
        // Turns the batch's offsets into absolute ones. The combine skips placed batches, so this
        // happens once per batch.
        if (first != 0)
            for (int32_t r = begin; r < end; ++r)
                offsets[r] += uint32_t(first);
        s.batchPlaced[batch] = true;
        // Stores the end rather than the count, which lets later batches stop their walk here. The
        // release pairs with the acquire load above.
        s.batchState[batch].store(kLightListBatchPlaced | (first + own), std::memory_order_release);
    }
    else
        s.batchState[batch].store(kLightListBatchCounted | own, std::memory_order_release);
    // Given back even when already placed, since the combine takes the batch's size from this
    // array.
    s.batchEntries[batch] = std::move(entries);
}

// Runs after every batch has finished, so it can read the plain fields without atomics.
void LightListCombine(void* userData)
{
    LightListSchedule& s = *static_cast<LightListSchedule*>(userData);
    RendererLightLists& out = *s.output;
    size_t total = 0;
    for (int32_t b = 0; b < s.batchCount; ++b)
        total += s.batchEntries[b].size();
    // Batches placed their entries in the reserved memory: count it in, so
    // that growing the array keeps them.
    if (total > s.reservedCount)
        out.lights.resize_uninitialized(s.reservedCount);
    // Within the reserved capacity this only sets the size, and the entries that batches put there
    // become part of the array.
    out.lights.resize_uninitialized(total);
    uint32_t before = 0;
    for (int32_t b = 0; b < s.batchCount; ++b)
    {
        const dynamic_array<LightListEntry>& entries = s.batchEntries[b];
        // For a batch that was not placed, the offsets are shifted and the entries copied now. If
        // the first batch has 4 entries, an offset of 2 in the second becomes 6.
        if (!s.batchPlaced[b])
        {
            if (before != 0)
                for (int32_t r = s.batchStart[b]; r < s.batchStart[b] + s.batchSize[b]; ++r)
                    out.offsets[size_t(r)] += before;
            std::copy(entries.begin(), entries.end(), out.lights.begin() + before);
        }
        before += uint32_t(entries.size());
        s.batchEntries[b].clear_dealloc();
    }
    // The extra last offset closes the last renderer's range and carries no offscreen flag.
    out.offsets.back() = uint32_t(total);
}

// Tells whether a material cannot be drawn by the deferred pass whose light mode is deferredSlot.
// A null material needs nothing; a missing shader, or one without subshaders, counts as forward.
bool MaterialNeedsForward(const Material* material, int32_t deferredSlot)
{
    if (material == nullptr)
        return false;
    if (material->GetRenderQueue() > 2500)
        return true;
    const Shader* shader = material->GetShader();
    const Tintwork::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return true;
    const int active = shader->GetActiveSubShaderIndex();
    // A negative active index falls back to the first subshader.
    const Tintwork::SubShader* sub = runtime->GetSubShader(size_t(std::max(active, 0)));
    for (int i = 0; i < sub->GetPassCount(); ++i)
        if (sub->GetPass(i)->m_LightMode == deferredSlot)
            return false;
    return true;
}
} // namespace

// Copies what the jobs need out of the Renderer objects, so the jobs read only these records. The
// output gets exactly one record per renderer, in order; a negative count gives an empty array.
void FillLightListRenderers(const VisibleRenderer* renderers, int32_t count, bool deferredPath,
                            dynamic_array<LightListRenderer>& out)
{
    out.resize_uninitialized(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
    {
        Renderer* renderer = renderers[i].renderer;
        LightListRenderer& r = out[size_t(i)];
        // The array was resized without initialization, and forwardMaterials is only ever OR-ed
        // into below, so it has to start from the defaults.
        r = LightListRenderer();
        const TransformInfo& info = renderer->GetCachedTransformInfo();
        r.worldBounds = info.worldAABB;
        r.localBounds = info.localAABB;
        r.localToWorld = info.worldMatrix;
        r.layer = int32_t(renderer->GetLayer());
        r.lightmapIndex = renderer->GetLightmapIndex();
        r.lightProbeUsage = renderer->GetLightProbeUsage();
        // Bit 1 answers for slot 3 and bit 2 for slot 4; RendererNeedsLightList picks one by
        // rendering path. Without deferredPath both stay clear.
        for (int32_t m = 0; deferredPath && m < renderer->GetMaterialCount(); ++m)
        {
            const Material* material = renderer->GetMaterial(m);
            if (MaterialNeedsForward(material, 3))
                r.forwardMaterials |= 1u;
            if (MaterialNeedsForward(material, 4))
                r.forwardMaterials |= 2u;
        }
    }
}

// The fence comes first because running jobs still use the schedule. Setting pending to null keeps
// a second call from deleting it again.
void RendererLightLists::WaitForJobs()
{
    ::WaitForJobs(fence);
    if (pending != nullptr)
    {
        CORVA_DELETE(pending, kMemTempJobAlloc);
        pending = nullptr;
    }
}

// Waits before clearing, as the jobs write straight into these arrays.
void RendererLightLists::Release()
{
    WaitForJobs();
    lights.clear();
    offsets.clear();
    batchCount = 0;
}

// On paths other than 2 and 3 every renderer gets a list. On those two a list is built only when
// one of the conditions below holds, which saves the culling for the rest.
bool RendererNeedsLightList(const LightListInputs& inputs, const ActiveLights& lights,
                            const LightListRenderer& renderer)
{
    const int32_t path = inputs.renderingPath;
    if (path != 2 && path != 3)
        return true;
    if (inputs.capabilityLevel <= 4 && renderer.lightmapIndex != kLightmapIndexNone)
        return true;
    // The main light, when there is one, is expected at index 0.
    if (lights.hasMainLight && !lights.empty() && lights[0].lightmappingMode == 1 &&
        renderer.lightmapIndex < kLightmapIndexRealtimeOnly)
        return true;
    if (renderer.lightProbeUsage != 0)
        return true;
    return (renderer.forwardMaterials & (path == 2 ? 1u : 2u)) != 0;
}

// Appends a single light without any culling or sorting. The importance must follow the same
// formula as ScheduleRendererLightLists and BuildList together, or entries from the two routes
// would not compare.
void AddLightToRendererList(const ActiveLights& lights, const Vector3f& centre, int32_t lightIndex,
                            dynamic_array<LightListEntry>& entries)
{
    const ActiveLight& light = lights[size_t(lightIndex)];
    float importance = light.baseImportance;
    if (light.type == kLightDirectional)
    {
        // A directional light with shadows and a base of 0.5 gets 8 before the bias.
        if (light.lightData != nullptr && light.lightData->shadows.type != kShadowNone)
            importance *= 16.0f;
    }
    else
    {
        const float d2 = SqrMagnitude(centre - light.worldPosition);
        importance *= LightAttenuation1(d2, light.range * light.range);
    }
    importance += LightImportanceBias(light.renderMode);
    entries.push_back(LightListEntry{lightIndex, importance});
}

// The mask checks of BuildList and the spot test for one light; layerBit is the renderer's layer
// as a single set bit. True means the light can be skipped.
bool SpotLightMissesRenderer(const ActiveLight& light, uint32_t layerBit, bool lightmapped, const AABB& worldBounds,
                             const AABB& localBounds, const Matrix4x4f& localToWorld)
{
    if (lightmapped && light.lightmappingMode != 0)
        return true;
    if ((light.cullingMask & layerBit) == 0)
        return true;
    return SpotLightMissesBounds(light, worldBounds, localBounds, localToWorld);
}

namespace
{
// Compares the boxes first, then tests the renderer's local box against the light's frustum
// brought into the renderer's local space, so a rotated renderer is not judged by its larger world
// box. The light must have lightData, which is read without a check.
bool SpotLightMissesBounds(const ActiveLight& light, const AABB& worldBounds, const AABB& localBounds,
                           const Matrix4x4f& localToWorld)
{
    if (!IntersectAABBAABB(worldBounds, light.bounds))
        return true;
    const SharedLightData& data = *light.lightData;
    // Keeps the near plane above zero and the far plane beyond it. A range of 50 gives 0.0005 and
    // 50; a range of 0 gives 0.0001 and 0.0002.
    const float nearPlane = std::max(light.range * 1e-5f, 1e-4f);
    const float farPlane = std::max(light.range, nearPlane + 1e-4f);
    Matrix4x4f m;
    m.SetPerspectiveCotan(data.spotCotangent, nearPlane, farPlane);
    // Mirrors z between the light's local space and the projection.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    m.Multiply(flip).Multiply(data.worldToLocal).Multiply(localToWorld);
    Plane planes[6];
    // When no planes can be extracted the light is kept: an extra light costs time, a missing one
    // would show.
    if (!ExtractCullingPlanes(m, planes))
        return false;
    return !IntersectAABBPlanes(localBounds, planes, 6);
}
} // namespace

void ScheduleRendererLightLists(const LightListInputs& inputs, const LightListRenderer* renderers, int32_t count,
                                const ActiveLights& lights, RendererLightLists& output)
{
    // Ends any earlier schedule on the same output before its arrays are reused.
    output.Release();
    // Leaves offsets empty rather than filled with zeros, so callers must check for that before
    // indexing by renderer.
    if (count <= 0 || lights.empty())
        return;
    LightListSchedule* s = CORVA_NEW(LightListSchedule, kMemTempJobAlloc)();
    s->inputs = inputs;
    s->renderers = renderers;
    s->lights = &lights;
    s->output = &output;
    int32_t listed = 0;
    for (int32_t g = 0; g < kActiveLightGroupCount; ++g)
        listed += lights.counts[g];
    // The group counts decide how many lights are listed, held to the size of the light array so
    // that no index runs past it.
    s->prepared.resize_uninitialized(std::min(size_t(std::max(listed, 0)), lights.size()));
    int32_t group = 0;
    int32_t groupEnd = lights.counts[0];
    for (size_t i = 0; i < s->prepared.size(); ++i)
    {
        // A loop, because groups can be empty: with counts 1, 0, 3 the light at index 1 steps over
        // group 1 into group 2.
        while (int32_t(i) >= groupEnd && group + 1 < kActiveLightGroupCount)
            groupEnd += lights.counts[++group];
        const ActiveLight& light = lights[i];
        LightListLight& p = s->prepared[i];
        p = LightListLight();
        p.sphere = light.boundingSphere;
        p.position = light.worldPosition;
        p.squaredRange = light.range * light.range;
        p.importance = light.baseImportance;
        p.bias = LightImportanceBias(light.renderMode);
        p.cullingMask = light.cullingMask;
        p.group = group;
        p.realtime = light.lightmappingMode == 0;
        p.directional = light.type == kLightDirectional;
        if (p.directional)
        {
            if (light.lightData != nullptr && light.lightData->shadows.type != kShadowNone)
                p.importance *= 16.0f;
            p.importance += p.bias;
        }
    }

    // Computed in 64 bits since the product can exceed 32. For 1000 renderers and 10 lights there
    // are 10000 pairs, so 20 batches and a minimum of 50 renderers each.
    const int64_t pairs = int64_t(count) * int64_t(lights.size());
    const int64_t b = (pairs + kPairsPerBatch - 1) / kPairsPerBatch;
    const int32_t minimum = int32_t(std::max<int64_t>(int64_t(count) / std::max<int64_t>(b, 1), 1));
    JobBatchRange ranges[kMaxJobBatchCount];
    s->batchCount = SplitJobBatches(ranges, count, minimum);
    for (int32_t i = 0; i < s->batchCount; ++i)
    {
        s->batchStart[i] = int32_t(ranges[i].start);
        s->batchSize[i] = int32_t(ranges[i].count);
        s->batchEntries[i].set_memory_label(kMemTempJobAlloc);
        s->batchEntries[i].reserve(size_t(s->batchSize[i]) * kInitialLightsPerRenderer);
    }
    output.offsets.resize_uninitialized(size_t(count) + 1);
    // Must happen before the pointer is taken; the array may not grow again until the combine, as
    // batches write through that pointer.
    output.lights.reserve(size_t(count) * kInitialLightsPerRenderer);
    s->reserved = output.lights.data();
    s->reservedCount = output.lights.capacity();
    output.batchCount = s->batchCount;
    // Set before anything is scheduled, so the output already owns the schedule when the jobs
    // start.
    output.pending = s;
    // Without a queue the batches run here in order, each finding its predecessors done, and the
    // combine follows as it would after the jobs.
    if (GetJobQueue() != nullptr)
        ScheduleJobForEachDepends(output.fence, &LightListJob, s, uint32_t(s->batchCount), inputs.dependency,
                                  &LightListCombine);
    else
    {
        for (int32_t i = 0; i < s->batchCount; ++i)
            LightListJob(s, uint32_t(i));
        LightListCombine(s);
    }
}

// Checks layer, scene and exclusion flags, then the level of detail. A caster without LOD flags,
// or a context without lodMasks, passes the last part.
bool IsCasterVisible(const ShadowCasterContext& context, const ShadowCasterRecord& caster)
{
    if ((context.layerMask & (1u << (caster.layer & 31))) == 0 || (caster.sceneMask & context.sceneMask) == 0 ||
        !caster.hasSceneRecord || (caster.cullFlags & kCasterExcluded) != 0)
        return false;
    if ((caster.cullFlags & kCasterLODMask) != 0 && context.lodMasks != nullptr)
    {
        // The low 16 bits select the group and the high 16 hold the levels: 0x00020003 is group 3
        // with mask 2. lodMasks must reach up to that group.
        const uint32_t group = caster.lodGroup & 0xFFFFu;
        const uint32_t mask = caster.lodGroup >> 16;
        return (context.lodMasks[group] & mask) != 0;
    }
    return true;
}

// A layer distance of 0 means no limit. Point lights measure to the centre of the box and ignore
// its extent, directional lights use a plane, and other types are not limited.
bool CasterWithinLayerDistance(const ShadowCasterContext& context, const ShadowCasterRecord& caster, const AABB& bounds)
{
    const float d = context.lightLayerCullDistances[caster.layer & 31];
    if (d == 0.0f)
        return true;
    if (context.lightType == kLightPoint)
        return SqrMagnitude(bounds.m_Center - context.lightPosition) <= d * d;
    if (context.lightType == kLightDirectional)
    {
        const Vector3f& n = context.direction;
        const Plane plane(n.x, n.y, n.z, d);
        return IntersectAABBPlanes(bounds, &plane, 1);
    }
    return true;
}

// Applies the camera's layer distances to a caster. One whose mode bits are all zero is rejected
// at once, and with onlyUngrouped so is any caster with a group other than -1.
bool CasterInShadowCullDistance(const ShadowCasterContext& context, const ShadowCasterRecord& caster,
                                const AABB& bounds)
{
    if ((caster.cullFlags >> kCasterModeShift) == 0)
        return false;
    if (context.onlyUngrouped && caster.group != -1)
        return false;
    if ((context.layerMask & (1u << (caster.layer & 31))) == 0)
        return false;
    const float d = context.cameraLayerCullDistances[caster.layer & 31];
    if (d == 0.0f)
        return true;
    if (context.sphericalLayerCulling)
        return SqrMagnitude(bounds.m_Center - context.cameraPosition) <= d * d;
    // Beyond the plane along the view at the camera's offset plus d.
    const Vector3f n = -context.cameraViewDirection;
    const Plane plane(n.x, n.y, n.z, context.cameraPlaneOffset + d);
    return IntersectAABBPlanes(bounds, &plane, 1);
}

// Appends the passing indices in ascending order without clearing out, so ranges can be gathered
// one after another. At most 16 planes are used, the number the four blocks are prepared for.
void CullBoundsAgainstPlanes(const AABB* bounds, int32_t begin, int32_t end, const Plane* planes, int32_t planeCount,
                             dynamic_array<int32_t>& out)
{
    OptimizedPlaneBlock blocks[4];
    const int32_t count = std::min(planeCount, 16);
    const int padded = PrepareOptimizedPlanes(planes, count, blocks);
    for (int32_t i = begin; i < end; ++i)
        if (IntersectAABBOptimizedPlanes(bounds[i], blocks, padded))
            out.push_back(i);
}

// Filters the index list in place and keeps its order. The write position never passes the read
// position, so no index is overwritten before it has been tested.
void CullBoundsAgainstPlanes(const AABB* bounds, const Plane* planes, int32_t planeCount,
                             dynamic_array<int32_t>& indices)
{
    OptimizedPlaneBlock blocks[4];
    const int padded = PrepareOptimizedPlanes(planes, std::min(planeCount, 16), blocks);
    size_t kept = 0;
    for (size_t i = 0; i < indices.size(); ++i)
        if (IntersectAABBOptimizedPlanes(bounds[indices[i]], blocks, padded))
            indices[kept++] = indices[i];
    indices.resize_uninitialized(kept);
}

// Each box spans centre minus extent to centre plus extent: centre 2 and extent 1 cover 1 to 3.
// With a count of 0 the result stays inverted, minimum at plus infinity and maximum at minus
// infinity, which callers must expect.
void UnionOfBounds(const AABB* bounds, const int32_t* indices, int32_t count, Vector3f& outMin, Vector3f& outMax)
{
    const float inf = std::numeric_limits<float>::infinity();
    outMin = Vector3f(inf, inf, inf);
    outMax = Vector3f(-inf, -inf, -inf);
    for (int32_t i = 0; i < count; ++i)
    {
        const AABB& b = bounds[indices[i]];
        outMin = Min(outMin, b.m_Center - b.m_Extent);
        outMax = Max(outMax, b.m_Center + b.m_Extent);
    }
}
